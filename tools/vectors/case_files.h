// What the single-instruction vector tools share: a small JSON reader for the case files,
// reading plain and gzip-compressed files, and the run over a folder that prints the
// failures and, last, "N passed, M failed".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Json {
    enum Kind { Null, Number, String, Array, Object } kind = Null;
    int64_t number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json* get(const char* key) const;
};

// False with a message naming the byte where the text stops being JSON.
bool json_parse(const std::string& text, Json& out, std::string& error);

// Reads a case file; names ending in ".gz" are decompressed.
bool read_case_file(const std::string& path, std::string& out, std::string& error);

// Reads each [address, byte] pair of a "ram" list; false when one is malformed.
bool read_ram_pairs(const Json* list, std::vector<std::pair<int64_t, int64_t>>& out);

struct CaseOutcome {
    bool passed;
    bool deviated; // differed from the vector in a way a listed deviation allows
    std::string detail;
};

// A deliberate difference between a core and the processor, printed before the run.
struct DeviationNote {
    const char* what;
    const char* reason;
};

// Appends " name=got (want expected)" when the two differ.
void case_check(std::string& detail, const char* name, int64_t got, int64_t expected);

// The whole program: "<tool> DIR" runs every *.json and *.json.gz case file in DIR
// through run_case.  Exit status 0 only when every case passed and there was one.
int run_case_folder(int argc, char** argv, const char* tool,
                    const std::vector<DeviationNote>& deviations,
                    CaseOutcome (*run_case)(const Json& tc));
