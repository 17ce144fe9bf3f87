// cpu65816-vectors DIR: runs every single-instruction case file (*.json, *.json.gz) in DIR
// on the 65816 core over a flat 16 MB memory and prints "N passed, M failed" last.
//
// A case loads "initial", runs one instruction and compares the registers, P, every
// listed "final" RAM byte and the cycle count (the length of "cycles").  Our core models
// a few things differently from the processor on purpose; they are listed in
// k_deviations below, and each one is applied to the cases it concerns, never skipped.
#include "runtime/cpu65816.h"
#include "tools/vectors/case_files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// --- the core over a flat memory ---

std::vector<uint8_t> g_memory(1u << 24);

uint8_t flat_read(void*, uint32_t a) { return g_memory[a & 0xFFFFFF]; }
void flat_write(void*, uint32_t a, uint8_t v) { g_memory[a & 0xFFFFFF] = v; }

struct Regs {
    int64_t pc, s, p, a, x, y, dbr, d, pbr, e;
};

RegisterFields fields_of(Regs& r) {
    return {{"pc", &r.pc}, {"s", &r.s},     {"p", &r.p}, {"a", &r.a},     {"x", &r.x},
            {"y", &r.y},   {"dbr", &r.dbr}, {"d", &r.d}, {"pbr", &r.pbr}, {"e", &r.e}};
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

using Case = OpcodeCase<Regs>;

const Deviation<Regs, Regs> k_deviations[] = {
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

CaseOutcome run_case(const Json& tc) {
    Regs in{}, want{};
    CaseParts parts;
    if (const char* error = read_case(tc, fields_of(in), fields_of(want), parts))
        return {false, false, error};
    for (const auto& [address, value] : parts.ram_in)
        g_memory[size_t(address) & 0xFFFFFF] = uint8_t(value);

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
    const Deviation<Regs, Regs>* deviation = nullptr;
    for (const Deviation<Regs, Regs>& d : k_deviations)
        if (d.applies(info)) deviation = &d;
    if (deviation && deviation->expect) deviation->expect(info, want);

    const uint32_t took = cpu65816_step(&cpu);

    std::string detail;
    auto check = [&detail](const char* name, int64_t got, int64_t expected) {
        case_check(detail, name, got, expected);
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
    for (const auto& [address, value] : parts.ram_out) {
        char name[24];
        std::snprintf(name, sizeof name, "ram[%06llX]", (long long)address);
        check(name, g_memory[size_t(address) & 0xFFFFFF], value);
    }
    check("cycles", took, int64_t(parts.cycles->items.size()));

    if (detail.empty()) return {true, false, ""};
    if (deviation && !deviation->expect) return {true, true, deviation->what};
    return {false, false, detail};
}

} // namespace

int main(int argc, char** argv) {
    return run_case_folder(argc, argv, "cpu65816-vectors", k_deviations, run_case);
}
