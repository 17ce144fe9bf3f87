// Runs a report-section writer and returns what it wrote.
#pragma once

#include "services/report_writer.h"

#include <cstdio>
#include <string>
#include <unistd.h>

// Gives the callback a ReportWriter on a temporary file's descriptor, flushes it, then rewinds the
// stream and reads everything back into a string; closing the stream also deletes the file.
template <typename Fn> std::string capture_report(Fn&& write_sections) {
    std::FILE* scratch = std::tmpfile();
    ReportWriter w;
    report_writer_open(&w, fileno(scratch));
    write_sections(&w);
    report_flush(&w);
    std::string text;
    std::rewind(scratch);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0;)
        text.append(buffer, n);
    std::fclose(scratch);
    return text;
}
