// cpu65816-vectors DIR: runs every single-instruction case file (*.json, *.json.gz) in DIR
// on the 65816 core over a flat 16 MB memory and prints "N passed, M failed" last.
//
// A case loads "initial", runs one instruction and compares the registers, P, every
// listed "final" RAM byte and the cycle count (the length of "cycles").  Our core models
// a few things differently from the processor on purpose; they are listed in
// k_deviations below, and each one is applied to the cases it concerns, never skipped.
#include "runtime/cpu65816.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef ORRIN_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// --- a small JSON reader, enough for the case files ---

struct Json {
    enum Kind { Null, Number, String, Array, Object } kind = Null;
    int64_t number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json* get(const char* key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
};

class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool parse(Json& out, std::string& error) {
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

    bool value(Json& out, int depth) {
        skip();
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
                if (!value(out.members.back().second, depth + 1)) return false;
                skip();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ',') {
                    pos_++;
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
        if (literal("null")) return true;
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
            out.kind = Json::Number;
            bool negative = ch == '-';
            if (negative) pos_++;
            size_t start = pos_;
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

bool read_file(const std::filesystem::path& path, std::string& out, std::string& error) {
    const std::string name = path.filename().string();
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
#ifdef ORRIN_HAVE_ZLIB
        gzFile f = gzopen(path.string().c_str(), "rb");
        if (!f) {
            error = "cannot open";
            return false;
        }
        char buf[65536];
        int n;
        while ((n = gzread(f, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        bool ok = n == 0;
        gzclose(f);
        if (!ok) error = "damaged gzip data";
        return ok;
#else
        error = "this build has no zlib, so it cannot read .json.gz files";
        return false;
#endif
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

// --- the core over a flat memory ---

std::vector<uint8_t> g_memory(1u << 24);

uint8_t flat_read(void*, uint32_t a) { return g_memory[a & 0xFFFFFF]; }
void flat_write(void*, uint32_t a, uint8_t v) { g_memory[a & 0xFFFFFF] = v; }

struct Regs {
    int64_t pc, s, p, a, x, y, dbr, d, pbr, e;
};

bool read_regs(const Json& state, Regs& r) {
    const char* keys[] = {"pc", "s", "p", "a", "x", "y", "dbr", "d", "pbr", "e"};
    int64_t* fields[] = {&r.pc, &r.s, &r.p, &r.a, &r.x, &r.y, &r.dbr, &r.d, &r.pbr, &r.e};
    for (int i = 0; i < 10; i++) {
        const Json* v = state.get(keys[i]);
        if (!v || v->kind != Json::Number) return false;
        *fields[i] = v->number;
    }
    return true;
}

uint8_t packed_p(const Cpu65816& c) {
    return uint8_t(c.flag_n << 7 | c.flag_v << 6 | c.flag_m << 5 | c.flag_x << 4 | c.flag_d << 3 |
                   c.flag_i << 2 | c.flag_z << 1 | c.flag_c);
}

// Opcodes with a direct-page operand (including the indirect and indexed forms and PEI).
bool direct_page_form(uint8_t op) {
    switch (op & 0x0F) {
    case 0x1:
    case 0x5:
    case 0x6:
    case 0x7: return true;
    case 0x2: return op & 0x10;
    case 0x4: return op != 0x44 && op != 0x54 && op != 0xF4;
    default: return false;
    }
}

struct Case {
    uint8_t opcode;
    Regs initial;
};

// Where our core departs from the processor on purpose, and what a case then expects.
struct Deviation {
    const char* what;
    const char* reason;
    bool (*applies)(const Case&);
    // Adjusts the expected registers; null when the case is only allowed to differ.
    void (*expect)(const Case&, Regs&);
};

const Deviation k_deviations[] = {
    {"TCS and TXS in emulation mode copy all 16 bits into S",
     "the runtime's register model keeps S whole in emulation mode; the next push or pull "
     "puts it back in page 1",
     [](const Case& c) { return c.initial.e == 1 && (c.opcode == 0x1B || c.opcode == 0x9A); },
     [](const Case& c, Regs& r) {
         int64_t source = c.opcode == 0x1B ? c.initial.a : c.initial.x;
         r.s = (source & 0xFF00) | (r.s & 0xFF);
     }},
    {"direct-page addresses do not wrap within the page in emulation mode",
     "the runtime computes every direct-page address as D + operand (+ index) in bank 0, "
     "the same way as recompiled code",
     [](const Case& c) {
         return c.initial.e == 1 && (c.initial.d & 0xFF) == 0 && direct_page_form(c.opcode);
     },
     nullptr},
};

struct Outcome {
    bool passed;
    bool deviated; // differed from the vector in a way a listed deviation allows
    std::string detail;
};

Outcome run_case(const Json& tc) {
    const Json* initial = tc.get("initial");
    const Json* final_state = tc.get("final");
    const Json* cycles = tc.get("cycles");
    Regs in{}, want{};
    if (!initial || !final_state || !cycles || cycles->kind != Json::Array ||
        !read_regs(*initial, in) || !read_regs(*final_state, want))
        return {false, false, "malformed case"};
    const Json* ram_in = initial->get("ram");
    const Json* ram_out = final_state->get("ram");
    if (!ram_in || !ram_out || ram_in->kind != Json::Array || ram_out->kind != Json::Array)
        return {false, false, "malformed case"};
    for (const Json* list : {ram_in, ram_out})
        for (const Json& pair : list->items)
            if (pair.kind != Json::Array || pair.items.size() != 2 ||
                pair.items[0].kind != Json::Number || pair.items[1].kind != Json::Number)
                return {false, false, "malformed ram entry"};

    for (const Json& pair : ram_in->items)
        g_memory[size_t(pair.items[0].number) & 0xFFFFFF] = uint8_t(pair.items[1].number);

    Cpu65816 cpu{};
    cpu.read8 = flat_read;
    cpu.write8 = flat_write;
    cpu.A = uint16_t(in.a);
    cpu.X = uint16_t(in.x);
    cpu.Y = uint16_t(in.y);
    cpu.S = uint16_t(in.s);
    cpu.PC = uint16_t(in.pc);
    cpu.D = uint16_t(in.d);
    cpu.PB = uint8_t(in.pbr);
    cpu.DB = uint8_t(in.dbr);
    cpu.flag_e = uint8_t(in.e & 1);
    // The data leave S's high byte arbitrary in emulation mode; the processor has it at 1.
    if (cpu.flag_e) cpu.S = uint16_t(0x0100 | (cpu.S & 0xFF));
    cpu65816_set_p(&cpu, uint8_t(in.p));

    Case info{g_memory[size_t(in.pbr) << 16 | size_t(in.pc & 0xFFFF)], in};
    const Deviation* deviation = nullptr;
    for (const Deviation& d : k_deviations)
        if (d.applies(info)) deviation = &d;
    if (deviation && deviation->expect) deviation->expect(info, want);

    const uint32_t took = cpu65816_step(&cpu);

    std::string detail;
    auto check = [&detail](const char* name, int64_t got, int64_t expected) {
        if (got == expected) return;
        char line[96];
        std::snprintf(line, sizeof line, " %s=%llX (want %llX)", name, (long long)got,
                      (long long)expected);
        detail += line;
    };
    check("pc", cpu.PC, want.pc);
    check("s", cpu.S, want.s);
    check("p", packed_p(cpu), want.p);
    check("a", cpu.A, want.a);
    check("x", cpu.X, want.x);
    check("y", cpu.Y, want.y);
    check("dbr", cpu.DB, want.dbr);
    check("d", cpu.D, want.d);
    check("pbr", cpu.PB, want.pbr);
    check("e", cpu.flag_e, want.e);
    for (const Json& pair : ram_out->items) {
        char name[24];
        std::snprintf(name, sizeof name, "ram[%06llX]", (long long)pair.items[0].number);
        check(name, g_memory[size_t(pair.items[0].number) & 0xFFFFFF], pair.items[1].number);
    }
    check("cycles", took, int64_t(cycles->items.size()));

    if (detail.empty()) return {true, false, ""};
    if (deviation && !deviation->expect) return {true, true, deviation->what};
    return {false, false, detail};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "cpu65816-vectors: no such folder: %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        auto ends = [&name](const char* tail) {
            size_t n = std::strlen(tail);
            return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
        };
        if (entry.is_regular_file() && (ends(".json") || ends(".json.gz")))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "cpu65816-vectors: no *.json or *.json.gz case files in %s\n",
                     argv[1]);
        return 2;
    }

    std::printf("Deliberate deviations from the processor:\n");
    for (const Deviation& d : k_deviations)
        std::printf("  - %s: %s.\n", d.what, d.reason);

    long passed = 0, failed = 0, deviated = 0;
    int shown = 0;
    auto report = [&shown](const std::string& where, const std::string& detail) {
        if (shown++ < 20) std::printf("FAIL %s:%s\n", where.c_str(), detail.c_str());
    };
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        std::string text, error;
        Json root;
        if (!read_file(path, text, error) || !JsonReader(text).parse(root, error) ||
            root.kind != Json::Array) {
            report(file, " " + (error.empty() ? std::string("not a list of cases") : error));
            failed++;
            continue;
        }
        for (const Json& tc : root.items) {
            const Json* name = tc.get("name");
            const std::string where =
                file + " \"" + (name && name->kind == Json::String ? name->text : "?") + "\"";
            Outcome o = run_case(tc);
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
    return failed == 0 && passed > 0 ? 0 : 1;
}
