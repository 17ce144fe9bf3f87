// Writing the run report: plain text into an open file descriptor through a fixed buffer,
// with formatting that is safe in a crash handler.  Every section writer takes one.
#pragma once

#include <cstddef>

struct ReportWriter {
    int fd;
    size_t used;
    bool failed;
    char buffer[4096];
};

void report_writer_open(ReportWriter* w, int fd);
void report_write(ReportWriter* w, const char* data, size_t size);
void report_puts(ReportWriter* w, const char* text);
void report_printf(ReportWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text as the body of a JSON string, escaped and cut to fit limit bytes (terminator
// included); escaping stops before a character (a UTF-8 sequence counts as one) when fewer
// than seven bytes are left.
void report_json_text(ReportWriter* w, const char* text, size_t limit);
// Writes what is buffered; false when any write failed.
bool report_flush(ReportWriter* w);
