#include "services/report_writer.h"

#include "platform/safe_format.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

void report_writer_open(ReportWriter* w, int fd) {
    w->fd = fd;
    w->used = 0;
    w->failed = fd < 0;
}

bool report_flush(ReportWriter* w) {
    const char* p = w->buffer;
    size_t left = w->used;
    while (left > 0 && !w->failed) {
        const ssize_t n = write(w->fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            w->failed = true;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    w->used = 0;
    return !w->failed;
}

void report_write(ReportWriter* w, const char* data, size_t size) {
    while (size > 0) {
        if (w->used == sizeof w->buffer) report_flush(w);
        const size_t room = sizeof w->buffer - w->used;
        const size_t n = size < room ? size : room;
        std::memcpy(w->buffer + w->used, data, n);
        w->used += n;
        data += n;
        size -= n;
    }
}

void report_puts(ReportWriter* w, const char* text) { report_write(w, text, std::strlen(text)); }

void report_printf(ReportWriter* w, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    const size_t n = safe_vformat(line, sizeof line, format, args);
    va_end(args);
    report_write(w, line, n);
}

void report_json_text(ReportWriter* w, const char* text, size_t limit) {
    char out[1100];
    if (limit > sizeof out) limit = sizeof out;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;
         ++p) {
        if (limit - n < 7) break;
        const unsigned char c = *p;
        if (c == '\\' || c == '"') {
            out[n++] = '\\';
            out[n++] = char(c);
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out[n++] = '\\';
            out[n++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c < 0x20) {
            n += safe_format(out + n, limit - n, "\\u%04x", unsigned(c));
        } else {
            out[n++] = char(c);
        }
    }
    report_write(w, out, n);
}
