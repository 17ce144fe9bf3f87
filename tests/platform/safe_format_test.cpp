// The signal-safe formatter against the C library's snprintf: every conversion with its
// flags, widths, precisions and lengths, exact floating point, positions, and what a short
// buffer keeps.
#include "platform/safe_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"

// Both formatters on the same format and arguments; "" when they agree, else the difference.
template <typename... A> std::string differs(const std::string& format, A... args) {
    char want[1024], got[1024];
    // n is the length of the whole text even when it was cut: 1e4000L in %Lf needs over 4000
    // characters, of which both buffers keep 1023. Hence the smaller of the two is compared with
    // m.
    const int n = std::snprintf(want, sizeof want, format.c_str(), args...);
    const size_t m = safe_format(got, sizeof got, format.c_str(), args...);
    // safe_format counts what it wrote, snprintf what it would have.
    if (std::strcmp(want, got) == 0 && m == std::min(size_t(n), sizeof got - 1)) return "";
    return "\"" + format + "\": snprintf [" + want + "], safe_format [" + got + "]";
}

// Comparing with "" makes a failure print the format together with both results.
#define EXPECT_SAME(...) EXPECT_EQ(differs(__VA_ARGS__), "")

// Every combination of flags, widths and precisions around a conversion with its length
// (fewer of them for values whose digits take long to reach).
std::vector<std::string> formats(const std::string& length_and_conversion, bool few = false) {
    // The full lists give 11 * 4 * 7 = 308 formats for one conversion, the short ones 3 * 2 * 3 =
    // 18.
    std::vector<std::string> out;
    std::vector<const char*> flags = {"", "-", "+", " ", "#", "0", "-#", "+0", " 0", "#0", "-+ #0"};
    std::vector<const char*> widths = {"", "1", "7", "24"};
    std::vector<const char*> precisions = {"", ".", ".0", ".1", ".3", ".17", ".30"};
    if (few) {
        flags = {"", "#", "-+ #0"};
        widths = {"", "24"};
        precisions = {"", ".0", ".17"};
    }
    // Flags, width, precision and length have to stand in this order. The brackets make padding
    // blanks visible in a failure message.
    for (const char* f : flags)
        for (const char* w : widths)
            for (const char* p : precisions)
                out.push_back(std::string("[%") + f + w + p + length_and_conversion + "]");
    return out;
}

TEST(SafeFormat, IntegersInEveryLengthFlagWidthAndPrecision) {
    // The values lie on and beyond the limits of the shorter types. The smallest long long is
    // written as a subtraction because its digits alone do not fit the signed type.
    const long long values[] = {0, 1, -1, 7, 42, -300, 65535, 70000, 2147483647, -2147483648LL,
                                4294967295LL, 9223372036854775807LL, -9223372036854775807LL - 1};
    for (const char* conversion : {"d", "i", "o", "u", "x", "X"})
        for (long long v : values) {
            // Each length with the argument type it reads.
            const auto each = [&](const char* length, auto typed) {
                for (const std::string& f : formats(std::string(length) + conversion))
                    EXPECT_SAME(f, typed);
            };
            each("", int(v));
            // Variadic arguments narrower than int arrive as int, so the formatter has to cut the
            // value down itself: -300 prints as -44 with hhd, and 70000 as 4464 with hd.
            each("hh", int(v));
            each("h", int(v));
            // From here on the argument's type must match the length, or the formatter would read
            // the wrong bytes.
            each("l", long(v));
            each("ll", v);
            each("j", intmax_t(v));
            each("z", size_t(v));
            each("t", ptrdiff_t(v));
        }
}

TEST(SafeFormat, CharactersStringsPointersAndTheRest) {
    for (const std::string& f : formats("c"))
        EXPECT_SAME(f, 'q');
    for (const char* text : {"", "a", "hello, world", "(nil)"})
        for (const std::string& f : formats("s"))
            EXPECT_SAME(f, text);
    // For a null string, what snprintf prints is the expectation, precisions included.
    for (const std::string& f : formats("s"))
        EXPECT_SAME(f, static_cast<const char*>(nullptr));
    for (const std::string& f : formats("ls"))
        EXPECT_SAME(f, L"wide text");
    for (const std::string& f : formats("lc"))
        EXPECT_SAME(f, wint_t(L'W'));
    for (const void* p : {static_cast<const void*>(nullptr), reinterpret_cast<const void*>(16),
                          reinterpret_cast<const void*>(0x7FFF12345678)})
        for (const std::string& f : formats("p"))
            EXPECT_SAME(f, p);
    EXPECT_SAME("100%% sure, %5% and %-3%");
    EXPECT_SAME("%'d %Id", 1234567, 89);
    for (int e : {0, ENOENT, EACCES, 9999}) {
        errno = e;
        char want[128], got[128];
        std::snprintf(want, sizeof want, "[%m] [%30m] [%-30m] [%.5m]");
        // %m prints the message for errno, which the first call may have changed, so it is set
        // again.
        errno = e;
        safe_format(got, sizeof got, "[%m] [%30m] [%-30m] [%.5m]");
        EXPECT_STREQ(got, want);
    }
    int a = 0, c = 0;
    short b = 0;
    long long d = 0;
    char text[64];
    // Each %n stores the number of characters so far: 3 after "abc", 8 after "12345", 11 after
    // "xyz", 12 after the bar. The targets are int, short, long long and int, so a store of the
    // wrong size would show.
    safe_format(text, sizeof text, "abc%n%d%hn%s%lln|%n", &a, 12345, &b, "xyz", &d, &c);
    EXPECT_STREQ(text, "abc12345xyz|");
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(d, 11);
    EXPECT_EQ(c, 12);
}

TEST(SafeFormat, ArgumentsAfterEveryConversionArriveInPlace) {
    // A conversion read with the wrong width would shift every later argument.
    EXPECT_SAME("%hu %hhu %g %e %#x %+d %s %Lf %zu %s", 65535, 255, 1.5, 2.5, 255u, 7, "mid",
                3.25L, size_t(9), "end");
    // A star takes its int ahead of the value: 2 and 3.14159 print "3.14", and 12 and 3 are the
    // width and precision for 2.5e10.
    EXPECT_SAME("%*d|%-*d|%.*f|%*.*e|%s", 6, 42, 6, 42, 2, 3.14159, 12, 3, 2.5e10, "end");
    // A negative width means left-aligned, here in 6 columns. A negative precision counts as none
    // given, so the default of six digits applies.
    EXPECT_SAME("%*d|%.*f|", -6, 42, -2, 3.14159);
    // Arguments picked by position may come in any order and more than once: this prints "x 5
    // 2.718 x", with the precision 3 from the fourth argument. The line below takes its width of 4
    // from the second.
    EXPECT_SAME("%2$s %1$d %3$.*4$f %2$s", 5, "x", 2.71828, 3);
    EXPECT_SAME("%1$*2$d|%1$-*2$d|", 5, 4);
}

TEST(SafeFormat, FloatingPointIsExactAndRoundsTiesToEven) {
    // 0.5, 1.5 and 2.5 are exact ties at precision 0 and become 0, 2 and 2. 9.9996 with three
    // digits carries through to 10.000. 0x1.08p0 and 0x1.18p0 are ties for one hexadecimal digit,
    // and 5e-324 is the smallest double above zero.
    const double values[] = {0.0,     -0.0,     1.0,      -1.0,         0.1,     0.5,
                             1.5,     2.5,      0.25,     0.35,         9.9996,  9.995,
                             99.5,    1e-5,     1e-4,     123456.789,   1e6,     1e15,
                             1e16,    1e17,     1e21,     1e22,         1e23,    -1.0 / 3,
                             2.0 / 3, 5e-324,   1e-310,   DBL_MIN,      DBL_MAX, 1e300,
                             0x1.08p0, 0x1.18p0, 0x1.f8p0, 0x1.fffffffffffffp0, INFINITY, -INFINITY,
                             NAN,     -NAN};
    for (const char* conversion : {"f", "F", "e", "E", "g", "G", "a", "A"})
        for (double v : values)
            for (const std::string& f : formats(conversion))
                EXPECT_SAME(f, v);
    const long double long_values[] = {0.0L,   1.0L,  0.1L, -2.5L, 1e4000L, 1e-4940L, LDBL_MAX,
                                       LDBL_MIN, 0xf.8p0L, 0xf.f8p0L, 1.0L / 3, INFINITY};
    // Values beyond 1e300 or below 1e-300 take the short list of formats, as their digits can run
    // into the thousands. Zero and infinity fall under the same test.
    for (const char* conversion : {"Lf", "Le", "Lg", "La", "LA"})
        for (long double v : long_values)
            for (const std::string& f : formats(conversion, std::fabs(v) > 1e300L ||
                                                                 std::fabs(v) < 1e-300L))
                EXPECT_SAME(f, v);
}

TEST(SafeFormat, RandomBitPatternsMatchInEveryForm) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(17);
    for (int i = 0; i < 3000; ++i) {
        // Any 64 bits form some double, so infinities, NaNs and subnormals can turn up as well.
        const unsigned long long bits = random();
        double v;
        std::memcpy(&v, &bits, 8);
        const int p = int(random() % 40);
        for (const char* conversion : {"f", "e", "g", "a"})
            EXPECT_SAME("%." + std::to_string(p) + conversion, v);
        EXPECT_SAME("%.17g %a %.0f", v, v, v);
        if (i % 10) continue; // long doubles reach far: fewer of them
        long double w = 0;
        // An x87 number fills ten bytes: eight for the significand, then two for sign and
        // exponent, low byte first.
        unsigned char bytes[16] = {};
        for (int k = 0; k < 8; ++k)
            bytes[k] = (unsigned char)(random());
        bytes[7] |= 0x80; // a normal x87 number has its integer bit
        // The remainder is at most 0x7FFE, so the exponent is never all ones, which would mean
        // infinity or NaN, and the sign bit stays clear.
        const unsigned se = unsigned(random() % 0x7FFF);
        bytes[8] = (unsigned char)(se);
        bytes[9] = (unsigned char)(se >> 8);
        std::memcpy(&w, bytes, 10);
        EXPECT_SAME("%." + std::to_string(p) + "Le|%.21Lg|%La", w, w, w);
    }
}

TEST(SafeFormat, AShortBufferKeepsTheStartAndIsAlwaysEnded) {
    char small[8];
    // The whole text would be 12 characters. Seven fit beside the terminator, and the result is
    // those 7, where snprintf would return 12.
    EXPECT_EQ(safe_format(small, sizeof small, "%s-%d", "abcdef", 12345), 7u);
    EXPECT_STREQ(small, "abcdef-");
    // One byte has room for the terminator alone.
    EXPECT_EQ(safe_format(small, 1, "%d", 5), 0u);
    EXPECT_STREQ(small, "");
    char big[4096];
    char want[4096];
    // "0." and 3000 digits make 3002 characters, so nothing is cut and each digit is compared.
    std::snprintf(want, sizeof want, "%.3000f", 1e-300);
    safe_format(big, sizeof big, "%.3000f", 1e-300);
    EXPECT_STREQ(big, want);
}

TEST(SafeFormat, AConversionItDoesNotKnowIsShownAsWritten) {
    char text[64];
    // "%y" is copied and takes no argument, so the 5 is still there for %d. A % at the very end is
    // copied too.
    safe_format(text, sizeof text, "%y %d %", 5);
    EXPECT_STREQ(text, "%y 5 %");
}

} // namespace
