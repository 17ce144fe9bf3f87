/*
 * Collects report text in the writer's 4096-byte buffer and sends it to the descriptor when the
 * buffer is full or report_flush is called. The string, printf and JSON helpers all end in
 * report_write, the one place that fills the buffer. A failed write sets a flag that stays until
 * the writer is opened again, and later flushes then drop their text. The last text needs a
 * closing report_flush to reach the descriptor.
 */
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
        // Zero counts as a failure too, since repeating a write that makes no progress could loop
        // for ever.
        if (n <= 0) {
            w->failed = true;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // Emptied after a failure as well, so report_write always finds room and its loop ends.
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

namespace {
// The bytes of the UTF-8 character that begins at p: a lead byte with all its continuation
// bytes, else the byte alone.
size_t utf8_character_length(const unsigned char* p) {
    const size_t length = p[0] >= 0xF0 && p[0] < 0xF8 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
    // The terminating zero is no continuation byte, so a sequence cut off by the end of the text
    // returns 1 before anything beyond it is read.
    for (size_t k = 1; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80) return 1;
    return length;
}
} // namespace

void report_json_text(ReportWriter* w, const char* text, size_t limit) {
    char out[1100];
    if (limit > sizeof out) limit = sizeof out;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p;) {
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
            // A character is copied whole or not at all, so a cut never splits one.
            const size_t length = utf8_character_length(p);
            std::memcpy(out + n, p, length);
            n += length;
            p += length;
            continue;
        }
        ++p;
    }
    report_write(w, out, n);
}
