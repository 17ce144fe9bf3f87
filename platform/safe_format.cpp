#include "platform/safe_format.h"

#include <cstring>

namespace {

struct Out {
    char* p;
    size_t cap;
    size_t len;
    void put(char c) {
        if (len + 1 < cap) p[len] = c;
        ++len;
    }
};

void pad(Out& o, size_t n, char c) {
    while (n-- > 0)
        o.put(c);
}

// One field: its text, padded to the width.
void field(Out& o, const char* text, size_t n, int width, bool left, char pad_char) {
    const size_t w = width > 0 ? size_t(width) : 0;
    if (!left && n < w) {
        // Zero padding goes after a sign.
        if (pad_char == '0' && n > 0 && text[0] == '-') {
            o.put('-');
            ++text;
            --n;
            pad(o, w - n - 1, '0');
        } else {
            pad(o, w - n, pad_char);
        }
    }
    for (size_t i = 0; i < n; ++i)
        o.put(text[i]);
    if (left && n < w) pad(o, w - n, ' ');
}

size_t unsigned_digits(char* buf, unsigned long long v, unsigned base, bool upper) {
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

size_t fixed_digits(char* buf, double v, int precision) {
    size_t n = 0;
    if (v != v) {
        std::memcpy(buf, "nan", 3);
        return 3;
    }
    if (v < 0) {
        buf[n++] = '-';
        v = -v;
    }
    if (precision > 9) precision = 9;
    unsigned long long scale = 1;
    for (int i = 0; i < precision; ++i)
        scale *= 10;
    if (v > 1e18 / double(scale)) {
        std::memcpy(buf + n, "inf", 3);
        return n + 3;
    }
    const unsigned long long scaled = (unsigned long long)(v * double(scale) + 0.5);
    n += unsigned_digits(buf + n, scaled / scale, 10, false);
    if (precision > 0) {
        buf[n++] = '.';
        char frac[24];
        const size_t f = unsigned_digits(frac, scaled % scale, 10, false);
        for (size_t i = f; i < size_t(precision); ++i)
            buf[n++] = '0';
        std::memcpy(buf + n, frac, f);
        n += f;
    }
    return n;
}

} // namespace

size_t safe_vformat(char* out, size_t capacity, const char* f, va_list args) {
    Out o{out, capacity, 0};
    while (*f) {
        if (*f != '%') {
            o.put(*f++);
            continue;
        }
        const char* start = f++;
        bool left = false, zero = false;
        for (;; ++f) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else
                break;
        }
        int width = 0, precision = -1;
        if (*f == '*') {
            width = va_arg(args, int);
            ++f;
        } else {
            while (*f >= '0' && *f <= '9')
                width = width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(args, int);
                ++f;
            } else {
                while (*f >= '0' && *f <= '9')
                    precision = precision * 10 + (*f++ - '0');
            }
        }
        int longs = 0;
        bool size_t_arg = false;
        while (*f == 'l')
            ++longs, ++f;
        if (*f == 'z') size_t_arg = true, ++f;
        char buf[64];
        size_t n = 0;
        const char pad_char = (zero && !left) ? '0' : ' ';
        switch (*f) {
        case 'd':
        case 'i': {
            long long v = size_t_arg   ? (long long)va_arg(args, size_t)
                          : longs >= 2 ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long)
                                       : va_arg(args, int);
            unsigned long long mag = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
            if (v < 0) buf[n++] = '-';
            n += unsigned_digits(buf + n, mag, 10, false);
            field(o, buf, n, width, left, pad_char);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = size_t_arg   ? va_arg(args, size_t)
                                   : longs >= 2 ? va_arg(args, unsigned long long)
                                   : longs == 1 ? va_arg(args, unsigned long)
                                                : va_arg(args, unsigned);
            n = unsigned_digits(buf, v, *f == 'u' ? 10 : 16, *f == 'X');
            field(o, buf, n, width, left, pad_char);
            break;
        }
        case 'p': {
            buf[0] = '0';
            buf[1] = 'x';
            n = 2 + unsigned_digits(buf + 2, (uintptr_t)va_arg(args, void*), 16, false);
            field(o, buf, n, width, left, ' ');
            break;
        }
        case 'f': {
            n = fixed_digits(buf, va_arg(args, double), precision < 0 ? 6 : precision);
            field(o, buf, n, width, left, pad_char);
            break;
        }
        case 'c':
            buf[0] = char(va_arg(args, int));
            field(o, buf, 1, width, left, ' ');
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            size_t len = 0;
            while (s[len] && (precision < 0 || len < size_t(precision)))
                ++len;
            field(o, s, len, width, left, ' ');
            break;
        }
        case '%': o.put('%'); break;
        default: // not understood: shown as written
            for (const char* p = start; p <= f && *p; ++p)
                o.put(*p);
            if (!*f) --f; // the format ended inside the conversion
            break;
        }
        ++f;
    }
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
