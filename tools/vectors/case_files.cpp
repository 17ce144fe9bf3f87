/*
 * Runs folders of JSON test cases through a callback and tallies the results. run_case_folder
 * gathers the files in name order; each goes through read_case_file into a string and json_parse
 * into a Json tree, whose root must be an array, and each element is handed to run_case. A
 * callback can use read_case to copy a case's registers and RAM pairs out of the tree, and
 * case_check to build the detail text that a failure prints. Failures are counted rather than
 * ending the run.
 */
#include "tools/vectors/case_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <zlib.h>

// A linear search, so the first of duplicate keys wins. On anything but an object members is empty
// and the result is null, which lets callers probe a value without checking its kind first.
const Json* Json::get(const char* key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

namespace {

// Recursive descent over one string, with pos_ as the only cursor. Each step moves pos_ past what
// it accepted, so after a failure pos_ shows about where reading stopped.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool parse(Json& out, std::string& error) {
        // The comma operator skips trailing whitespace before the end test, so "[1] " parses while
        // "[1] x" fails.
        if (!value(out, 0) || (skip(), pos_ != s_.size())) {
            error = "malformed JSON near byte " + std::to_string(pos_);
            return false;
        }
        return true;
    }

  private:
    void skip() {
        while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]))
            pos_++;
    }

    bool literal(const char* word) {
        size_t n = std::strlen(word);
        if (s_.compare(pos_, n, word) != 0) return false;
        pos_ += n;
        return true;
    }

    // Called with pos_ on the opening quote, and leaves it just past the closing one. Text that
    // ends before the closing quote fails.
    bool string(std::string& out) {
        if (s_[pos_] != '"') return false;
        for (pos_++; pos_ < s_.size(); pos_++) {
            char ch = s_[pos_];
            if (ch == '"') {
                pos_++;
                return true;
            }
            if (ch == '\\') {
                if (++pos_ >= s_.size()) return false;
                ch = s_[pos_]; // names and pins never escape anything but plain characters
            }
            out.push_back(ch);
        }
        return false;
    }

    // Fills `out`, which must be a fresh Json because digits, items and members are added to what
    // is there. The literals true and false are not accepted.
    bool value(Json& out, int depth) {
        skip();
        // Bounds the recursion: the root has depth 0, so a value nested 17 levels down is refused.
        if (pos_ >= s_.size() || depth > 16) return false;
        char ch = s_[pos_];
        if (ch == '{') {
            out.kind = Json::Object;
            pos_++;
            skip();
            if (pos_ < s_.size() && s_[pos_] == '}') return pos_++, true;
            for (;;) {
                skip();
                std::string key;
                if (pos_ >= s_.size() || !string(key)) return false;
                skip();
                if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
                out.members.emplace_back(std::move(key), Json{});
                // The new member is parsed in place. Deeper calls grow only that member's own
                // lists, so the reference to back() stays valid throughout.
                if (!value(out.members.back().second, depth + 1)) return false;
                skip();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ',') {
                    pos_++;
                    // After a comma the loop demands another key, so a trailing comma as in
                    // {"a":1,} fails.
                    continue;
                }
                return s_[pos_++] == '}';
            }
        }
        if (ch == '[') {
            out.kind = Json::Array;
            pos_++;
            skip();
            if (pos_ < s_.size() && s_[pos_] == ']') return pos_++, true;
            for (;;) {
                out.items.emplace_back();
                if (!value(out.items.back(), depth + 1)) return false;
                skip();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ',') {
                    pos_++;
                    continue;
                }
                return s_[pos_++] == ']';
            }
        }
        if (ch == '"') {
            out.kind = Json::String;
            return string(out.text);
        }
        // The kind is left as it was, which for a fresh Json is Null.
        if (literal("null")) return true;
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
            out.kind = Json::Number;
            bool negative = ch == '-';
            if (negative) pos_++;
            size_t start = pos_;
            // At most 18 digits are taken, so the total stays below 10^18 and fits int64_t. For
            // "-42" it goes 4, 42, then -42. A 19th digit, a fraction or an exponent stays unread
            // and makes the caller fail, since it finds no comma, bracket or end there.
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 18)
                out.number = out.number * 10 + (s_[pos_++] - '0');
            if (pos_ == start) return false;
            if (negative) out.number = -out.number;
            return true;
        }
        return false;
    }

    const std::string& s_;
    size_t pos_ = 0;
};

} // namespace

bool json_parse(const std::string& text, Json& out, std::string& error) {
    return JsonReader(text).parse(out, error);
}

// The gzip branch appends to `out` while the plain one replaces it, so pass an empty string.
bool read_case_file(const std::string& path, std::string& out, std::string& error) {
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        gzFile f = gzopen(path.c_str(), "rb");
        if (!f) {
            error = "cannot open";
            return false;
        }
        char buf[65536];
        int n;
        while ((n = gzread(f, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        // gzread returns 0 at the end of the data and a negative value on an error, so the last
        // result tells the two apart.
        bool ok = n == 0;
        gzclose(f);
        if (!ok) error = "damaged gzip data";
        return ok;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open";
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

namespace {

// Stores fields as it goes: when a later key is missing or not a number, the earlier ones have
// already been written.
bool read_registers(const Json* state, const RegisterFields& fields) {
    if (!state) return false;
    for (const auto& [key, field] : fields) {
        const Json* v = state->get(key);
        if (!v || v->kind != Json::Number) return false;
        *field = v->number;
    }
    return true;
}

bool read_ram_pairs(const Json* list, std::vector<std::pair<int64_t, int64_t>>& out) {
    if (!list || list->kind != Json::Array) return false;
    for (const Json& pair : list->items) {
        if (pair.kind != Json::Array || pair.items.size() != 2 ||
            pair.items[0].kind != Json::Number || pair.items[1].kind != Json::Number)
            return false;
        out.emplace_back(pair.items[0].number, pair.items[1].number);
    }
    return true;
}

} // namespace

const char* read_case(const Json& tc, const RegisterFields& initial,
                      const RegisterFields& final_state, CaseParts& parts) {
    const Json* in = tc.get("initial");
    const Json* out = tc.get("final");
    // Points into `tc` rather than copying, so `parts` must not outlive the case.
    parts.cycles = tc.get("cycles");
    if (!parts.cycles || parts.cycles->kind != Json::Array || !read_registers(in, initial) ||
        !read_registers(out, final_state))
        return "malformed case";
    // read_registers has already refused a null state, so `in` and `out` can be dereferenced here.
    if (!read_ram_pairs(in->get("ram"), parts.ram_in) ||
        !read_ram_pairs(out->get("ram"), parts.ram_out))
        return "malformed ram entry";
    return nullptr;
}

// Values print in hex: name "a" with got 255 and expected 16 adds " a=FF (want 10)". A negative
// value shows as its 64-bit two's complement. The leading space lets several differences follow
// one another in `detail`.
void case_check(std::string& detail, const char* name, int64_t got, int64_t expected) {
    if (got == expected) return;
    char line[96];
    std::snprintf(line, sizeof line, " %s=%llX (want %llX)", name, (long long)got,
                  (long long)expected);
    detail += line;
}

int run_case_folder(int argc, char** argv, const char* tool,
                    const std::vector<DeviationNote>& deviations,
                    CaseOutcome (*run_case)(const Json& tc)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "%s: no such folder: %s\n", tool, argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    // If the folder cannot be opened, `ec` takes the error and the loop sees no entries, so the
    // run stops at the empty check below.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        auto ends = [&name](const char* tail) {
            size_t n = std::strlen(tail);
            return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
        };
        if (entry.is_regular_file() && (ends(".json") || ends(".json.gz")))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the output, and which failures are shown, the
    // same between runs.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "%s: no *.json or *.json.gz case files in %s\n", tool, argv[1]);
        return 2;
    }

    std::printf("Deliberate deviations from the processor:\n");
    for (const DeviationNote& d : deviations)
        std::printf("  - %s: %s.\n", d.what, d.reason);

    long passed = 0, failed = 0, deviated = 0;
    int shown = 0;
    auto report = [&shown](const std::string& where, const std::string& detail) {
        // `shown` counts past the limit, so 23 failures print 20 lines and then "(3 more failures
        // not shown)".
        if (shown++ < 20) std::printf("FAIL %s:%s\n", where.c_str(), detail.c_str());
    };
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        std::string text, error;
        Json root;
        // Parsing happens only after a successful read. An empty `error` then means valid JSON
        // whose root is not an array.
        if (!read_case_file(path.string(), text, error) || !json_parse(text, root, error) ||
            root.kind != Json::Array) {
            report(file, " " + (error.empty() ? std::string("not a list of cases") : error));
            // An unreadable file counts as one failure, however many cases it may hold, and the
            // run goes on with the next.
            failed++;
            continue;
        }
        for (const Json& tc : root.items) {
            const Json* name = tc.get("name");
            const std::string where =
                file + " \"" + (name && name->kind == Json::String ? name->text : "?") + "\"";
            CaseOutcome o = run_case(tc);
            if (o.passed) {
                passed++;
                deviated += o.deviated;
            } else {
                failed++;
                report(where, o.detail);
            }
        }
    }
    if (shown > 20) std::printf("(%d more failures not shown)\n", shown - 20);
    if (deviated) std::printf("%ld passing cases differ by a listed deviation\n", deviated);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    // Requiring a pass keeps files that hold only empty lists from ending in success. Status 1
    // means the cases ran without full success, 2 that the run never started.
    return failed == 0 && passed > 0 ? 0 : 1;
}
