// Writing settings back into config.ini: the lines of the settings the host owns are
// replaced, the ones the file lacks go to the end of their section, missing sections are
// appended, and every other line stays as it is.
#pragma once

#include <cstddef>
#include <string>

constexpr int kKvsRowCount = 42;
constexpr size_t kKvsValueSize = 600;

// One setting the writer owns, with its value formatted before the file is read.
struct KvsRow {
    const char* section;
    const char* key;
    char value[kKvsValueSize];
    int written;    // emitted, or suppressed
    int suppressed; // the file keeps whatever line it has for the key
};

// Rewrites the file (null: "config.ini") from g_config; failures are reported on stderr and
// leave the file as it was.
void WriteConfigFile(const char* path);

// The row of the section and key (any case); null when the table has none.
KvsRow* config_find_row(KvsRow* rows, int count, const char* section, const char* key);
// Prints the value into the row of the section and key, cut to fit; a pair the table does not
// hold stops the host.
void config_format_row(KvsRow* rows, int count, const char* section, const char* key,
                       const char* format, ...) __attribute__((format(printf, 5, 6)));
// "key = value" and LF.
void config_append_row(std::string* buffer, const KvsRow& row);
