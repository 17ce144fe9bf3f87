#include "platform/safe_format.h"

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <cwchar>

namespace {

static_assert(LDBL_MANT_DIG == 64 || LDBL_MANT_DIG == 53,
              "long double is taken apart as the x87 or the IEEE double format");

struct Out {
    char* p;
    size_t cap;
    size_t len;
    void put(char c) {
        if (len + 1 < cap) p[len] = c;
        ++len;
    }
    void put(char c, size_t n) {
        while (n-- > 0)
            put(c);
    }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i)
            put(s[i]);
    }
};

// --- one directive: flags, width, precision, length, conversion ---

enum ArgKind : unsigned char {
    kNoArg,
    kInt,
    kLong,
    kLongLong,
    kIntMax,
    kSize,
    kPtrDiff,
    kDouble,
    kLongDouble,
    kPointer,
};

union ArgValue {
    long long i;
    double d;
    long double ld;
    void* p;
};

struct Spec {
    bool left, plus, space, alt, zero;
    int width;     // 0: none
    int precision; // -1: none
    int arg;       // position of the value (from 1), 0 in order
    int width_arg; // -1: the width is written; 0 in order; else a position
    int precision_arg;
    char length; // 0, 'H' (hh), 'h', 'l', 'q' (ll), 'j', 'z', 't', 'L'
    char conv;
};

constexpr int kMaxPositions = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int read_number(const char*& f) {
    int n = 0;
    while (is_digit(*f)) {
        if (n < 100000000) n = n * 10 + (*f - '0');
        ++f;
    }
    return n;
}

// "n$" after a '%' or a '*'; 0 when there is none (f is left where it was).
int read_position(const char*& f) {
    const char* p = f;
    if (!is_digit(*p) || *p == '0') return 0;
    const int n = read_number(p);
    if (*p != '$') return 0;
    f = p + 1;
    return n;
}

// Parses what follows a '%'; false for a conversion this formatter does not know.
bool parse_spec(const char*& f, Spec& s) {
    s = Spec{};
    s.precision = -1;
    s.width_arg = s.precision_arg = -1;
    s.arg = read_position(f);
    for (;; ++f) {
        if (*f == '-')
            s.left = true;
        else if (*f == '+')
            s.plus = true;
        else if (*f == ' ')
            s.space = true;
        else if (*f == '#')
            s.alt = true;
        else if (*f == '0')
            s.zero = true;
        else if (*f != '\'' && *f != 'I') // grouping and locale digits: nothing in "C"
            break;
    }
    if (*f == '*') {
        ++f;
        s.width_arg = read_position(f);
    } else {
        s.width = read_number(f);
    }
    if (*f == '.') {
        ++f;
        if (*f == '*') {
            ++f;
            s.precision_arg = read_position(f);
        } else {
            s.precision = read_number(f);
        }
    }
    switch (*f) {
    case 'h':
        s.length = f[1] == 'h' ? (++f, 'H') : 'h';
        ++f;
        break;
    case 'l':
        s.length = f[1] == 'l' ? (++f, 'q') : 'l';
        ++f;
        break;
    case 'q':
    case 'j':
    case 'z':
    case 'Z':
    case 't':
    case 'L':
        s.length = *f == 'Z' ? 'z' : *f;
        ++f;
        break;
    default: break;
    }
    s.conv = *f;
    if (!s.conv || !std::strchr("diouxXcsCSpnfFeEgGaAm%", s.conv)) return false;
    if (s.conv == 'C') s.conv = 'c', s.length = 'l';
    if (s.conv == 'S') s.conv = 's', s.length = 'l';
    ++f;
    return true;
}

ArgKind integer_kind(char length) {
    switch (length) {
    case 'l': return kLong;
    case 'q': return kLongLong;
    case 'L': return kLongLong;
    case 'j': return kIntMax;
    case 'z': return kSize;
    case 't': return kPtrDiff;
    default: return kInt;
    }
}

ArgKind value_kind(const Spec& s) {
    switch (s.conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': return integer_kind(s.length);
    case 'c': return kInt;
    case 's':
    case 'p':
    case 'n': return kPointer;
    case 'm':
    case '%': return kNoArg;
    default: return s.length == 'L' ? kLongDouble : kDouble;
    }
}

// Arguments in order from the va_list, or by position from a table fetched beforehand.
struct Args {
    va_list* list;
    const ArgValue* table;
    int next;
};

ArgValue fetch(Args& a, ArgKind kind, int position) {
    if (a.table) return a.table[(position ? position : ++a.next) - 1];
    ArgValue v{};
    switch (kind) {
    case kInt: v.i = va_arg(*a.list, int); break;
    case kLong: v.i = va_arg(*a.list, long); break;
    case kLongLong: v.i = va_arg(*a.list, long long); break;
    case kIntMax: v.i = (long long)va_arg(*a.list, intmax_t); break;
    case kSize: v.i = (long long)va_arg(*a.list, size_t); break;
    case kPtrDiff: v.i = (long long)va_arg(*a.list, ptrdiff_t); break;
    case kDouble: v.d = va_arg(*a.list, double); break;
    case kLongDouble: v.ld = va_arg(*a.list, long double); break;
    case kPointer: v.p = va_arg(*a.list, void*); break;
    case kNoArg: break;
    }
    return v;
}

// --- padding around a field ---

// Writes prefix, zeros and body right- or left-justified in the width.  Zero padding (when
// asked and allowed) goes between the prefix and the body.
struct Field {
    const Spec& s;
    size_t length; // prefix + zeros + body, as written
    bool zero_pad;
};

void begin_field(Out& o, const Field& f, const char* prefix, size_t prefix_len) {
    const size_t w = size_t(f.s.width);
    const size_t pad = f.length < w ? w - f.length : 0;
    if (!f.s.left && !f.zero_pad) o.put(' ', pad);
    o.put(prefix, prefix_len);
    if (!f.s.left && f.zero_pad) o.put('0', pad);
}

void end_field(Out& o, const Field& f) {
    const size_t w = size_t(f.s.width);
    if (f.s.left && f.length < w) o.put(' ', w - f.length);
}

void text_field(Out& o, const Spec& s, const char* text, size_t n) {
    const Field f{s, n, false};
    begin_field(o, f, "", 0);
    o.put(text, n);
    end_field(o, f);
}

// --- integers ---

size_t digits_of(char* buf, unsigned long long v, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    size_t n = 0;
    do {
        tmp[n++] = digits[v % base];
        v /= base;
    } while (v);
    for (size_t i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    return n;
}

unsigned long long narrow_unsigned(long long v, char length) {
    switch (length) {
    case 'H': return (unsigned char)v;
    case 'h': return (unsigned short)v;
    case 0: return (unsigned int)v;
    default: return (unsigned long long)v;
    }
}

long long narrow_signed(long long v, char length) {
    switch (length) {
    case 'H': return (signed char)v;
    case 'h': return (short)v;
    case 0: return (int)v;
    default: return v;
    }
}

void integer_field(Out& o, const Spec& s, unsigned long long magnitude, const char* sign,
                   const char* base_prefix) {
    const unsigned base = s.conv == 'o' ? 8 : (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
    char digits[24];
    const size_t n = (s.precision == 0 && magnitude == 0)
                         ? 0
                         : digits_of(digits, magnitude, base, s.conv == 'X');
    size_t zeros = s.precision > int(n) ? size_t(s.precision) - n : 0;
    // '#' with 'o' makes the first digit a 0.
    if (s.alt && s.conv == 'o' && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;
    char prefix[4];
    size_t prefix_len = 0;
    for (const char* p = sign; *p; ++p)
        prefix[prefix_len++] = *p;
    for (const char* p = base_prefix; *p; ++p)
        prefix[prefix_len++] = *p;
    const Field f{s, prefix_len + zeros + n, s.zero && !s.left && s.precision < 0};
    begin_field(o, f, prefix, prefix_len);
    o.put('0', zeros);
    o.put(digits, n);
    end_field(o, f);
}

const char* sign_of(const Spec& s, bool negative) {
    return negative ? "-" : s.plus ? "+" : s.space ? " " : "";
}

void format_integer(Out& o, const Spec& s, long long raw) {
    if (s.conv == 'd' || s.conv == 'i') {
        const long long v = narrow_signed(raw, s.length);
        const unsigned long long magnitude =
            v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        integer_field(o, s, magnitude, sign_of(s, v < 0), "");
        return;
    }
    const unsigned long long v = narrow_unsigned(raw, s.length);
    const char* prefix = (s.alt && v != 0) ? (s.conv == 'x' ? "0x" : s.conv == 'X' ? "0X" : "") : "";
    integer_field(o, s, v, "", prefix);
}

// --- characters and strings ---

// UTF-8, the program's narrow encoding; false for a code that is not a character.
size_t utf8_of(char* out, unsigned long c) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | (c >> 6 & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    if (c < 0x110000) {
        out[0] = char(0xF0 | c >> 18);
        out[1] = char(0x80 | (c >> 12 & 0x3F));
        out[2] = char(0x80 | (c >> 6 & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        return 4;
    }
    out[0] = '?';
    return 1;
}

void format_wide_string(Out& o, const Spec& s, const wchar_t* w) {
    // The bytes that fit the precision, whole characters only; counted first for the width.
    size_t n = 0;
    char buf[4];
    for (const wchar_t* p = w; *p; ++p) {
        const size_t k = utf8_of(buf, (unsigned long)*p);
        if (s.precision >= 0 && n + k > size_t(s.precision)) break;
        n += k;
    }
    const Field f{s, n, false};
    begin_field(o, f, "", 0);
    for (size_t done = 0; done < n; ++w) {
        const size_t k = utf8_of(buf, (unsigned long)*w);
        o.put(buf, k);
        done += k;
    }
    end_field(o, f);
}

void format_string(Out& o, const Spec& s, const void* p) {
    if (!p) {
        // As the C library does: "(null)" unless the precision cuts it, then nothing.
        const bool shown = s.precision < 0 || s.precision >= 6;
        text_field(o, s, "(null)", shown ? 6 : 0);
        return;
    }
    if (s.length == 'l') {
        format_wide_string(o, s, static_cast<const wchar_t*>(p));
        return;
    }
    const char* text = static_cast<const char*>(p);
    size_t n = 0;
    while ((s.precision < 0 || n < size_t(s.precision)) && text[n])
        ++n;
    text_field(o, s, text, n);
}

void format_char(Out& o, const Spec& s, long long v) {
    char buf[4];
    const size_t n = s.length == 'l' ? utf8_of(buf, (unsigned long)(wint_t)v)
                                     : (buf[0] = char((unsigned char)v), 1);
    text_field(o, s, buf, n);
}

void format_pointer(Out& o, const Spec& s, const void* p) {
    if (!p) {
        text_field(o, s, "(nil)", 5);
        return;
    }
    Spec hex = s;
    hex.conv = 'x';
    hex.length = 'q';
    integer_field(o, hex, (unsigned long long)(uintptr_t)p, sign_of(s, false), "0x");
}

void store_count(const Spec& s, void* p, size_t count) {
    if (!p) return;
    switch (s.length) {
    case 'H': *static_cast<signed char*>(p) = (signed char)count; break;
    case 'h': *static_cast<short*>(p) = (short)count; break;
    case 'l': *static_cast<long*>(p) = (long)count; break;
    case 'q':
    case 'L': *static_cast<long long*>(p) = (long long)count; break;
    case 'j': *static_cast<intmax_t*>(p) = (intmax_t)count; break;
    case 'z': *static_cast<size_t*>(p) = count; break;
    case 't': *static_cast<ptrdiff_t*>(p) = (ptrdiff_t)count; break;
    default: *static_cast<int*>(p) = (int)count; break;
    }
}

// --- floating point ---

// A binary floating value taken apart: magnitude = mantissa x 2^exponent.
struct Binary {
    bool negative, inf, nan;
    unsigned long long mantissa;
    int exponent;
    // For the hexadecimal form: the leading digit, the fraction digits left-aligned in 64
    // bits, how many of them the format has, and the power of two of the leading digit.
    unsigned lead;
    unsigned long long fraction;
    int fraction_digits;
    int hex_exponent;
};

Binary from_double(double v) {
    unsigned long long bits;
    std::memcpy(&bits, &v, 8);
    Binary b{};
    b.negative = bits >> 63;
    const int e = int(bits >> 52 & 0x7FF);
    const unsigned long long f = bits & ((1ull << 52) - 1);
    if (e == 0x7FF) {
        b.inf = f == 0;
        b.nan = f != 0;
        return b;
    }
    b.mantissa = e ? f | 1ull << 52 : f;
    b.exponent = e ? e - 1075 : -1074;
    b.lead = e ? 1 : 0;
    b.fraction = f << 12;
    b.fraction_digits = 13;
    b.hex_exponent = b.mantissa == 0 ? 0 : e ? e - 1023 : -1022;
    return b;
}

Binary from_long_double(long double v) {
    if constexpr (LDBL_MANT_DIG == 53) {
        return from_double(double(v));
    } else {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        unsigned long long m;
        std::memcpy(&m, bytes, 8);
        const unsigned se = unsigned(bytes[8] | bytes[9] << 8);
        Binary b{};
        b.negative = se >> 15;
        const int e = int(se & 0x7FFF);
        if (e == 0x7FFF) {
            b.inf = (m << 1) == 0;
            b.nan = !b.inf;
            return b;
        }
        b.mantissa = m;
        b.exponent = (e ? e - 16383 : -16382) - 63;
        b.lead = unsigned(m >> 60);
        b.fraction = m << 4;
        b.fraction_digits = 15;
        b.hex_exponent = m == 0 ? 0 : (e ? e - 16383 : -16382) - 3;
        return b;
    }
}

// A big unsigned number in 32-bit words, least significant first, wide enough for the
// largest long double and for the fraction of its smallest, times ten.
constexpr int kBigWords = 520;
constexpr int kLimbs = 560; // base-10^9 limbs of the largest integer part (4933 digits)

struct Big {
    unsigned w[kBigWords];
    int n;
};

void big_set(Big& b, unsigned long long m, int shift) {
    const int words = shift / 32, bits = shift % 32;
    b.n = words + 3;
    std::memset(b.w, 0, sizeof(unsigned) * size_t(b.n));
    const unsigned long long low = m << bits;
    const unsigned long long high = bits ? m >> (64 - bits) : 0;
    b.w[words] = unsigned(low);
    b.w[words + 1] = unsigned(low >> 32);
    b.w[words + 2] = unsigned(high);
    while (b.n > 0 && b.w[b.n - 1] == 0)
        --b.n;
}

unsigned big_divide(Big& b, unsigned d) {
    unsigned long long r = 0;
    for (int i = b.n - 1; i >= 0; --i) {
        const unsigned long long cur = r << 32 | b.w[i];
        b.w[i] = unsigned(cur / d);
        r = cur % d;
    }
    while (b.n > 0 && b.w[b.n - 1] == 0)
        --b.n;
    return unsigned(r);
}

const unsigned kPow10[10] = {1,      10,      100,      1000,      10000,
                             100000, 1000000, 10000000, 100000000, 1000000000};

// The exact decimal digits of a value, most significant first: the integer part's, then
// as many of the fraction's as are asked for.
struct Digits {
    unsigned limbs[kLimbs]; // the integer part in base 10^9, least significant first
    int limb_count;
    int int_len; // digits of the integer part; 0 when it is 0
    Big frac;    // the fraction is frac / 2^k
    int k;
    int pos;
    Big marked_frac; // where rewind() returns to
    int marked_pos;

    void mark() {
        marked_frac.n = frac.n;
        std::memcpy(marked_frac.w, frac.w, sizeof(unsigned) * size_t(frac.n));
        marked_pos = pos;
    }
    void rewind() {
        frac.n = marked_frac.n;
        std::memcpy(frac.w, marked_frac.w, sizeof(unsigned) * size_t(frac.n));
        pos = marked_pos;
    }

    void start(const Binary& b) {
        pos = 0;
        Big whole{};
        whole.n = 0;
        frac.n = 0;
        k = 0;
        if (b.exponent >= 0) {
            big_set(whole, b.mantissa, b.exponent);
        } else if (b.exponent > -64) {
            const int s = -b.exponent;
            big_set(whole, b.mantissa >> s, 0);
            big_set(frac, b.mantissa & ((1ull << s) - 1), 0);
            k = s;
        } else {
            big_set(frac, b.mantissa, 0);
            k = -b.exponent;
        }
        limb_count = 0;
        while (whole.n > 0)
            limbs[limb_count++] = big_divide(whole, 1000000000u);
        int_len = 0;
        if (limb_count > 0) {
            int top = 1;
            while (top < 9 && limbs[limb_count - 1] >= kPow10[top])
                ++top;
            int_len = (limb_count - 1) * 9 + top;
        }
        mark();
    }

    int int_digit(int place) const { // place 0 = units
        return int(limbs[place / 9] / kPow10[place % 9] % 10);
    }

    void multiply(unsigned m) {
        unsigned long long carry = 0;
        for (int i = 0; i < frac.n; ++i) {
            const unsigned long long cur = (unsigned long long)frac.w[i] * m + carry;
            frac.w[i] = unsigned(cur);
            carry = cur >> 32;
        }
        if (carry) frac.w[frac.n++] = unsigned(carry);
    }

    int frac_bits() const {
        if (frac.n == 0) return 0;
        int top = 32;
        while (!(frac.w[frac.n - 1] >> (top - 1)))
            --top;
        return (frac.n - 1) * 32 + top;
    }

    int next() {
        if (pos < int_len) return int_digit(int_len - 1 - pos++);
        ++pos;
        // frac x 10: the new digit is what rises above 2^k.
        multiply(10);
        const int word = k / 32, bit = k % 32;
        if (word >= frac.n) return 0;
        unsigned long long top = frac.w[word] >> bit;
        if (word + 1 < frac.n) top |= (unsigned long long)frac.w[word + 1] << (32 - bit);
        frac.w[word] &= bit ? (1u << bit) - 1 : 0;
        for (int i = word + 1; i < frac.n; ++i)
            frac.w[i] = 0;
        frac.n = word + 1;
        while (frac.n > 0 && frac.w[frac.n - 1] == 0)
            --frac.n;
        return int(top);
    }

    // Whether anything after the digits delivered so far is not zero.
    bool rest_nonzero() const {
        if (frac.n > 0) return true;
        for (int place = int_len - 1 - pos; place >= 0; --place)
            if (int_digit(place)) return true;
        return false;
    }
};

// What rounding to a number of kept digits does, found by one pass over them from the mark.
struct Rounding {
    bool up;
    bool carry_out;    // every kept digit was 9: the number gains a leading 1
    int last_non9;     // index of the last kept digit that is not 9, -1 for none
    int last_non_zero; // of the result after rounding, -1 for none
};

Rounding plan_rounding(Digits& d, int keep) {
    d.rewind();
    Rounding r{false, false, -1, -1};
    int last = 0;
    for (int i = 0; i < keep; ++i) {
        last = d.next();
        if (last != 9) r.last_non9 = i;
        if (last != 0) r.last_non_zero = i;
    }
    const int first_dropped = d.next();
    // Ties go to the even digit, as the C library's default rounding does.
    r.up = first_dropped > 5 || (first_dropped == 5 && (d.rest_nonzero() || (last & 1)));
    if (r.up) {
        r.carry_out = r.last_non9 < 0;
        r.last_non_zero = r.last_non9;
    }
    return r;
}

// Writes the first `count` kept digits from the mark with the rounding applied (the carried
// leading 1 is the caller's); a '.' goes before digit point_at, or after the last when
// point_at = count.
void put_digits(Out& o, Digits& d, const Rounding& r, int count, int point_at) {
    d.rewind();
    for (int i = 0; i < count; ++i) {
        if (i == point_at) o.put('.');
        int digit = d.next();
        if (r.up) digit = i == r.last_non9 ? digit + 1 : i > r.last_non9 ? 0 : digit;
        o.put(char('0' + digit));
    }
    if (point_at == count) o.put('.');
}

size_t exponent_text(char* out, char letter, int x) {
    size_t n = 0;
    out[n++] = letter;
    out[n++] = x < 0 ? '-' : '+';
    const unsigned m = unsigned(x < 0 ? -x : x);
    if (m < 10) out[n++] = '0';
    return n + digits_of(out + n, m, 10, false);
}

// The sign (and "0x") and the padding before a number's body of body_len characters.
Field begin_number(Out& o, const Spec& s, const Binary& b, size_t body_len, const char* prefix) {
    char head[4];
    size_t head_len = 0;
    for (const char* p = sign_of(s, b.negative); *p; ++p)
        head[head_len++] = *p;
    for (const char* p = prefix; *p; ++p)
        head[head_len++] = *p;
    const Field f{s, head_len + body_len, s.zero && !s.left};
    begin_field(o, f, head, head_len);
    return f;
}

void format_special(Out& o, const Spec& s, const Binary& b) {
    const bool upper = s.conv >= 'A' && s.conv <= 'Z';
    const char* word = b.inf ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
    const char* sign = sign_of(s, b.negative);
    const size_t sign_len = std::strlen(sign);
    const Field f{s, sign_len + 3, false}; // never zero-padded
    begin_field(o, f, sign, sign_len);
    o.put(word, 3);
    end_field(o, f);
}

bool is_zero(const Binary& b) { return b.mantissa == 0; }

// Moves the mark to the first significant digit; the zeros before it (integer part 0).
int mark_first_significant(Digits& d) {
    if (d.int_len > 0) return 0;
    int z = 0;
    // Nine zeros at a time while frac x 10^9 (10^9 < 2^30) stays below 2^k.
    while (d.frac.n > 0 && d.frac_bits() + 30 <= d.k) {
        d.multiply(1000000000u);
        d.pos += 9;
        z += 9;
    }
    d.mark();
    int more = 0;
    while (d.next() == 0)
        ++more;
    d.rewind();
    for (int i = 0; i < more; ++i)
        d.next();
    d.mark();
    return z + more;
}

// The decimal exponent of the value rounded to `significant` digits, and where its first
// significant digit stands in the digit stream.
struct Scientific {
    int skip, exponent;
    Rounding r;
};

Scientific scientific(Digits& d, const Binary& b, int significant) {
    Scientific sc{0, 0, {false, false, -1, -1}};
    if (is_zero(b)) return sc;
    d.start(b);
    sc.skip = mark_first_significant(d);
    sc.exponent = d.int_len > 0 ? d.int_len - 1 : -(sc.skip + 1);
    sc.r = plan_rounding(d, significant);
    if (sc.r.carry_out) ++sc.exponent;
    return sc;
}

// %e (and %g's exponent form): p digits after the point; trailing zeros dropped unless
// keep_zeros.
void format_exponent_form(Out& o, const Spec& s, const Binary& b, Digits& d, int p,
                          bool keep_zeros) {
    const Scientific sc = scientific(d, b, p + 1);
    const int shown = keep_zeros ? p + 1 : (sc.r.last_non_zero > 0 ? sc.r.last_non_zero + 1 : 1);
    const bool point = shown > 1 || s.alt;
    char exponent[8];
    const size_t exponent_len =
        exponent_text(exponent, s.conv == 'E' || s.conv == 'G' ? 'E' : 'e', sc.exponent);
    const Field f = begin_number(o, s, b, size_t(shown) + (point ? 1 : 0) + exponent_len, "");
    if (is_zero(b) || sc.r.carry_out) {
        o.put(is_zero(b) ? '0' : '1');
        if (point) o.put('.');
        o.put('0', size_t(shown - 1));
    } else {
        put_digits(o, d, sc.r, shown, point ? 1 : -1);
    }
    o.put(exponent, exponent_len);
    end_field(o, f);
}

// %f (and %g's plain form): p digits after the point; trailing zeros dropped unless
// keep_zeros.
void format_fixed_form(Out& o, const Spec& s, const Binary& b, Digits& d, int p, bool keep_zeros) {
    d.start(b);
    const int int_len = d.int_len;
    const Rounding r = plan_rounding(d, int_len + p);
    int frac_shown = p;
    if (!keep_zeros) {
        const int last = r.last_non_zero - int_len; // fraction index of the last non-zero
        frac_shown = last >= 0 ? last + 1 : 0;
    }
    const bool point = frac_shown > 0 || s.alt;
    // A value below 1 shows its units digit, 0 or the carried 1; above, the carry adds one.
    const int units = int_len > 0 ? int_len + (r.carry_out ? 1 : 0) : 1;
    const Field f = begin_number(o, s, b, size_t(units + (point ? 1 : 0) + frac_shown), "");
    if (int_len == 0 || r.carry_out) o.put(r.carry_out ? '1' : '0');
    if (int_len == 0) {
        if (point) o.put('.');
        put_digits(o, d, r, frac_shown, -1);
    } else {
        put_digits(o, d, r, int_len + frac_shown, point ? int_len : -1);
    }
    end_field(o, f);
}

void format_general(Out& o, const Spec& s, const Binary& b, Digits& d) {
    const int p = s.precision < 0 ? 6 : s.precision == 0 ? 1 : s.precision;
    const int x = scientific(d, b, p).exponent;
    if (p > x && x >= -4)
        format_fixed_form(o, s, b, d, p - 1 - x, s.alt);
    else
        format_exponent_form(o, s, b, d, p - 1, s.alt);
}

void format_hex_form(Out& o, const Spec& s, const Binary& b) {
    const bool upper = s.conv == 'A';
    unsigned lead = b.lead;
    unsigned long long fraction = b.fraction;
    int exponent = b.hex_exponent;
    int digits = b.fraction_digits;
    if (s.precision < 0) {
        while (digits > 0 && (fraction >> (64 - 4 * digits) & 15) == 0)
            --digits;
    } else if (s.precision < digits) {
        const int keep = s.precision;
        const unsigned long long dropped = keep ? fraction << (4 * keep) : fraction;
        const unsigned long long kept = keep ? fraction >> (64 - 4 * keep) : 0;
        unsigned long long value = (unsigned long long)lead << (4 * keep) | kept;
        // Ties go to the even digit.
        if (dropped > 1ull << 63 || (dropped == 1ull << 63 && (value & 1))) ++value;
        lead = unsigned(value >> (4 * keep));
        fraction = keep ? value << (64 - 4 * keep) : 0;
        if (lead == 16) { // the x87 form's leading digit ran over
            lead = 1;
            exponent += 4;
        }
        digits = keep;
    } else {
        digits = s.precision;
    }
    char lead_text[4], exponent_digits[8];
    const size_t lead_len = digits_of(lead_text, lead, 16, upper);
    const size_t exponent_len =
        digits_of(exponent_digits, unsigned(exponent < 0 ? -exponent : exponent), 10, false);
    const bool point = digits > 0 || s.alt;
    const Field f = begin_number(o, s, b, lead_len + (point ? 1 : 0) + size_t(digits) + 2 + exponent_len,
                                 upper ? "0X" : "0x");
    o.put(lead_text, lead_len);
    if (point) o.put('.');
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = 0; i < digits; ++i)
        o.put(i < 16 ? hex[fraction >> (60 - 4 * i) & 15] : '0');
    o.put(upper ? 'P' : 'p');
    o.put(exponent < 0 ? '-' : '+');
    o.put(exponent_digits, exponent_len);
    end_field(o, f);
}

void format_float(Out& o, const Spec& s, const Binary& b) {
    if (b.inf || b.nan) {
        format_special(o, s, b);
        return;
    }
    if (s.conv == 'a' || s.conv == 'A') {
        format_hex_form(o, s, b);
        return;
    }
    static_assert(sizeof(Digits) < 8192, "stays small enough for a signal stack");
    Digits d;
    const int p = s.precision < 0 ? 6 : s.precision;
    switch (s.conv) {
    case 'f':
    case 'F': format_fixed_form(o, s, b, d, p, true); break;
    case 'e':
    case 'E': format_exponent_form(o, s, b, d, p, true); break;
    default: format_general(o, s, b, d); break;
    }
}

// --- the conversion ---

void format_one(Out& o, Spec& s, Args& a, int saved_errno) {
    if (s.width_arg >= 0) {
        const int w = int(fetch(a, kInt, s.width_arg).i);
        if (w < 0) s.left = true;
        s.width = w < 0 ? (w == (-2147483647 - 1) ? 2147483647 : -w) : w;
    }
    if (s.precision_arg >= 0) {
        const int p = int(fetch(a, kInt, s.precision_arg).i);
        s.precision = p < 0 ? -1 : p;
    }
    const ArgKind kind = value_kind(s);
    const ArgValue v = kind == kNoArg ? ArgValue{} : fetch(a, kind, s.arg);
    switch (s.conv) {
    case '%': o.put('%'); break;
    case 'c': format_char(o, s, v.i); break;
    case 's': format_string(o, s, v.p); break;
    case 'p': format_pointer(o, s, v.p); break;
    case 'n': store_count(s, v.p, o.len); break;
    case 'm': {
        const char* text = strerrordesc_np(saved_errno);
        if (text) {
            format_string(o, s, text);
        } else {
            char unknown[40] = "Unknown error ";
            size_t n = 14;
            if (saved_errno < 0) unknown[n++] = '-';
            n += digits_of(unknown + n, saved_errno < 0 ? 0ull - (unsigned long long)saved_errno
                                                        : (unsigned long long)saved_errno,
                           10, false);
            unknown[n] = '\0';
            format_string(o, s, unknown);
        }
        break;
    }
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': format_integer(o, s, v.i); break;
    default:
        format_float(o, s, kind == kLongDouble ? from_long_double(v.ld) : from_double(v.d));
        break;
    }
}

// With positions ("%2$d"), the arguments are fetched once, in order, by the kinds the
// format gives them.  False when a position is out of range.
bool fetch_positional(const char* f, va_list* list, ArgValue* table) {
    ArgKind kinds[kMaxPositions] = {};
    int highest = 0;
    auto note = [&](int position, ArgKind kind) {
        if (position < 1 || position > kMaxPositions) return false;
        kinds[position - 1] = kind;
        if (position > highest) highest = position;
        return true;
    };
    while (*f) {
        if (*f++ != '%') continue;
        Spec s;
        if (!parse_spec(f, s)) continue;
        if (s.width_arg > 0 && !note(s.width_arg, kInt)) return false;
        if (s.precision_arg > 0 && !note(s.precision_arg, kInt)) return false;
        const ArgKind kind = value_kind(s);
        if (kind != kNoArg && !note(s.arg, kind)) return false;
    }
    Args in_order{list, nullptr, 0};
    for (int i = 0; i < highest; ++i)
        table[i] = fetch(in_order, kinds[i] == kNoArg ? kInt : kinds[i], 0);
    return true;
}

bool uses_positions(const char* f) {
    while (*f) {
        if (*f++ != '%') continue;
        if (*f == '%') {
            ++f;
            continue;
        }
        const char* p = f;
        return read_position(p) > 0;
    }
    return false;
}

} // namespace

size_t safe_vformat(char* out, size_t capacity, const char* f, va_list args) {
    const int saved_errno = errno;
    Out o{out, capacity, 0};
    va_list list;
    va_copy(list, args);
    ArgValue table[kMaxPositions];
    Args a{&list, nullptr, 0};
    bool ok = true;
    if (uses_positions(f)) {
        ok = fetch_positional(f, &list, table);
        a.table = table;
    }
    while (ok && *f) {
        if (*f != '%') {
            o.put(*f++);
            continue;
        }
        const char* start = f++;
        Spec s;
        if (!parse_spec(f, s)) {
            // Not a conversion: shown as written.
            o.put(start, size_t(f - start) + (*f ? 1 : 0));
            if (*f) ++f;
            continue;
        }
        format_one(o, s, a, saved_errno);
    }
    va_end(list);
    if (capacity == 0) return 0;
    const size_t written = o.len < capacity ? o.len : capacity - 1;
    out[written] = '\0';
    return written;
}

size_t safe_format(char* out, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t n = safe_vformat(out, capacity, format, args);
    va_end(args);
    return n;
}

UtcTime utc_from_seconds(int64_t t) {
    int64_t days = t / 86400, rem = t % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    UtcTime u{};
    u.hour = int(rem / 3600);
    u.minute = int(rem % 3600 / 60);
    u.second = int(rem % 60);
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    u.day = int(doy - (153 * mp + 2) / 5 + 1);
    u.month = int(mp < 10 ? mp + 3 : mp - 9);
    u.year = int(yoe + era * 400 + (u.month <= 2 ? 1 : 0));
    return u;
}
