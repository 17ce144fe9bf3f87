// What the single-instruction vector tools share: a small JSON reader for the case files,
// reading plain and gzip-compressed files, and the run over a folder that prints the
// failures and, last, "N passed, M failed".
#pragma once

#include <cstddef>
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

// The registers of a state: each a number under its key.
using RegisterFields = std::vector<std::pair<const char*, int64_t*>>;

// What every case holds beside the registers: the [address, byte] pairs of the two states'
// "ram" lists, and "cycles".
struct CaseParts {
    std::vector<std::pair<int64_t, int64_t>> ram_in, ram_out;
    const Json* cycles = nullptr;
};

// Reads "initial" into `initial` and "final" into `final_state`, then the rest into `parts`;
// null when the case is whole, otherwise what is malformed.
const char* read_case(const Json& tc, const RegisterFields& initial,
                      const RegisterFields& final_state, CaseParts& parts);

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

// A case as a deviation sees it: the opcode and the registers it starts from.
template <typename Regs> struct OpcodeCase {
    uint8_t opcode;
    Regs initial;
};

// Where a core departs from the processor on purpose, and what a case then expects.
template <typename Regs, typename Expect> struct Deviation {
    const char* what;
    const char* reason;
    bool (*applies)(const OpcodeCase<Regs>&);
    // Adjusts the expectation; null when the case is only allowed to differ.
    void (*expect)(const OpcodeCase<Regs>&, Expect&);
};

// Appends " name=got (want expected)" when the two differ.
void case_check(std::string& detail, const char* name, int64_t got, int64_t expected);

// The whole program: "<tool> DIR" runs every *.json and *.json.gz case file in DIR
// through run_case.  Exit status 0 only when every case passed and there was one.
int run_case_folder(int argc, char** argv, const char* tool,
                    const std::vector<DeviationNote>& deviations,
                    CaseOutcome (*run_case)(const Json& tc));

// The same over a core's own list of deviations.
template <typename Regs, typename Expect, size_t N>
int run_case_folder(int argc, char** argv, const char* tool,
                    const Deviation<Regs, Expect> (&deviations)[N],
                    CaseOutcome (*run_case)(const Json& tc)) {
    std::vector<DeviationNote> notes;
    for (const Deviation<Regs, Expect>& d : deviations)
        notes.push_back({d.what, d.reason});
    return run_case_folder(argc, argv, tool, notes, run_case);
}
