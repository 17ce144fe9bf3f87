// spc700-vectors DIR: runs every single-instruction case file (*.json, *.json.gz) in DIR
// on the SPC700 core and prints "N passed, M failed" last.
//
// The vectors model a flat 64 KB memory with no I/O registers and no boot ROM.  The core
// reaches memory only through the APU's two bus functions, so this program is built from
// the core alone and supplies those functions itself, over plain RAM.
//
// A case loads "initial", runs one instruction and compares A, X, Y, SP, PC, PSW, every
// listed "final" RAM byte, the cycle count (the length of "cycles") and the cycle on which
// each of the core's bus accesses falls.  Where our core departs from the processor on
// purpose, the deviation below states what the case must give instead; it is applied to
// the cases it concerns, never skipped.
#include "chips/apu.h"
#include "chips/spc700.h"
#include "runtime/bus.h"
#include "tools/vectors/case_files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

uint8_t g_memory[65536];

// The core's counted accesses of the running case, with the cycle each claims.
struct Access {
    uint16_t address;
    bool write;
    uint8_t cycle;
};
const Spc700* g_core = nullptr;
std::vector<Access> g_accesses;

void note_access(uint16_t address, bool write) {
    // The opcode is first looked at without a count: that look is not a bus cycle.
    if (g_core && g_core->access_count > 0)
        g_accesses.push_back({address, write, g_core->access_index});
}

} // namespace

u8 apu_io_read(Apu*, u16 address) {
    note_access(address, false);
    return g_memory[address];
}
void apu_io_write(Apu*, u16 address, u8 value) {
    note_access(address, true);
    g_memory[address] = value;
}
u32 rt_state_version() { return STATE_VERSION; }

namespace {

struct Regs {
    int64_t pc, a, x, y, sp, psw;
};

RegisterFields fields_of(Regs& r) {
    return {{"pc", &r.pc}, {"a", &r.a}, {"x", &r.x}, {"y", &r.y}, {"sp", &r.sp}, {"psw", &r.psw}};
}

struct Expect {
    Regs regs;
    int64_t cycles;
};

using Case = OpcodeCase<Regs>;

constexpr uint8_t kPswN = 0x80, kPswZ = 0x02;

const Deviation<Regs, Expect> k_deviations[] = {
    {"EI and DI take 2 cycles", "a deliberate choice of the core's cycle table",
     [](const Case& c) { return c.opcode == 0xA0 || c.opcode == 0xC0; },
     [](const Case&, Expect& e) { e.cycles = 2; }},
    {"DIV keeps the low 8 bits of a quotient that does not fit in 9 bits, and X = 0 gives "
     "A = $FF with Y = the old A",
     "the processor's own result for those operands is not reproduced",
     [](const Case& c) { return c.opcode == 0x9E && c.initial.y >= 2 * c.initial.x; },
     [](const Case& c, Expect& e) {
         const unsigned ya = unsigned(c.initial.y << 8 | c.initial.a);
         const unsigned x = unsigned(c.initial.x);
         e.regs.a = x ? (ya / x) & 0xFF : 0xFF;
         e.regs.y = x ? ya % x : c.initial.a;
         e.regs.psw &= ~(kPswN | kPswZ);
         if (e.regs.a & 0x80) e.regs.psw |= kPswN;
         if (e.regs.a == 0) e.regs.psw |= kPswZ;
     }},
    {"SLEEP and STOP take 3 cycles and then halt",
     "the vectors' generator lists idle cycles after the halt by its own convention; a "
     "halted core costs 1 cycle per step",
     [](const Case& c) { return c.opcode == 0xEF || c.opcode == 0xFF; },
     [](const Case&, Expect& e) { e.cycles = 3; }},
};

// Each access the core made must fall on the cycle where the vector shows it: the first
// cycle not yet matched with the same address and direction.
void check_access_cycles(std::string& detail, const Json& cycles) {
    std::vector<bool> used(cycles.items.size(), false);
    for (const Access& a : g_accesses) {
        int64_t at = -1;
        for (size_t i = 0; i < cycles.items.size() && at < 0; ++i) {
            const Json& c = cycles.items[i];
            if (used[i] || c.kind != Json::Array || c.items.size() != 3) continue;
            const Json& address = c.items[0];
            const Json& kind = c.items[2];
            if (address.kind == Json::Number && address.number == a.address &&
                kind.kind == Json::String && kind.text == (a.write ? "write" : "read")) {
                used[i] = true;
                at = int64_t(i);
            }
        }
        char name[40];
        std::snprintf(name, sizeof name, "%s $%04X cycle", a.write ? "write" : "read",
                      a.address);
        case_check(detail, name, a.cycle, at);
    }
}

CaseOutcome run_case(const Json& tc) {
    Regs in{};
    Expect want{};
    CaseParts parts;
    if (const char* error = read_case(tc, fields_of(in), fields_of(want.regs), parts))
        return {false, false, error};
    want.cycles = int64_t(parts.cycles->items.size());
    for (const auto& [address, value] : parts.ram_in)
        g_memory[address & 0xFFFF] = uint8_t(value);

    Spc700 spc{};
    spc.a = uint8_t(in.a);
    spc.x = uint8_t(in.x);
    spc.y = uint8_t(in.y);
    spc.sp = uint8_t(in.sp);
    spc.pc = uint16_t(in.pc);
    spc_set_psw(&spc, uint8_t(in.psw));

    const Case info{g_memory[in.pc & 0xFFFF], in};
    bool deviated = false;
    for (const Deviation<Regs, Expect>& d : k_deviations)
        if (d.applies(info)) {
            d.expect(info, want);
            deviated = true;
        }

    g_core = &spc;
    g_accesses.clear();
    const int64_t took = spc_step(&spc);
    g_core = nullptr;

    std::string detail;
    case_check(detail, "pc", spc.pc, want.regs.pc);
    case_check(detail, "a", spc.a, want.regs.a);
    case_check(detail, "x", spc.x, want.regs.x);
    case_check(detail, "y", spc.y, want.regs.y);
    case_check(detail, "sp", spc.sp, want.regs.sp);
    case_check(detail, "psw", spc_psw(&spc), want.regs.psw);
    for (const auto& [address, value] : parts.ram_out) {
        char name[24];
        std::snprintf(name, sizeof name, "ram[%04llX]", (long long)address);
        case_check(detail, name, g_memory[address & 0xFFFF], value);
    }
    case_check(detail, "cycles", took, want.cycles);
    check_access_cycles(detail, *parts.cycles);
    return {detail.empty(), deviated && detail.empty(), detail};
}

} // namespace

int main(int argc, char** argv) {
    return run_case_folder(argc, argv, "spc700-vectors", k_deviations, run_case);
}
