/*
 * Turns a ROM image into a connected console. It parses the header and makes every refusal first,
 * so a rejected image leaves the running machine as it was. After that one heap block takes its
 * own copy of the ROM, zeroed save RAM and the chips, which are linked by raw pointers into that
 * block. The globals get the new addresses once the parts are linked, and the bus reset comes
 * last, followed only by the clock.
 */
#include "runtime/machine.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "chips/sdsp.h"
#include "chips/spc700.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/gsu.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/frame.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Everything the running machine owns; replaced whole by the next construction.
struct MachineParts {
    Machine machine{};
    MachineCpuRecord record{};
    Apu apu{};
    Spc700 spc{};
    SDsp dsp{};
    Ppu ppu{};
    DmaController dma{};
    Cartridge cart{};
    Sdd1 sdd1{};
    // These three are built only for their own boards; sdd1 and gsu always exist but are attached
    // to the cartridge only for theirs.
    std::unique_ptr<Sa1> sa1;
    std::unique_ptr<Cx4> cx4;
    std::unique_ptr<Dsp1> dsp1;
    std::vector<u8> rom;
    std::vector<u8> sram;
    Gsu gsu{};
};

std::unique_ptr<MachineParts> g_parts;

constexpr u64 kGsuRomLimit = 4u << 20; // beyond what the GSU's banks can reach

// The GSU's RAM is the cartridge RAM: the size the extended header gives ($FFBD) or the
// save-RAM size, whichever is larger; 64 KB when neither names one.
u32 gsu_ram_size(const u8* rom, const CartHeader& header) {
    u32 bytes = header.sram_size;
    const u8 expansion = rom[header.offset - 3]; // $FFBD, read when $FFDA marks the header
    // A value of 5 gives 1024 << 5 = 32 KB. Zero or anything above 7 is ignored, so a stray byte
    // can't ask for a huge block.
    if (rom[header.offset + 0x1A] == 0x33 && expansion >= 1 && expansion <= 7)
        bytes = std::max(bytes, 1024u << expansion);
    return bytes ? bytes : 0x10000;
}

// The boards whose chips this build constructs.
bool board_is_built(u8 chip) {
    switch (chip) {
    case CHIP_LOROM:
    case CHIP_HIROM:
    case CHIP_SDD1:
    case CHIP_SUPERFX:
    case CHIP_SA1:
    case CHIP_CX4:
    case CHIP_DSP1_LOROM:
    case CHIP_DSP1_HIROM: return true;
    default: return false;
    }
}

Machine* refuse(const char* reason) {
    std::fprintf(stderr, "[machine] %s\n", reason);
    return nullptr;
}

} // namespace

Machine* machine_build(const u8* rom, u64 size) {
    if (size % 1024 == 512) { // copier header
        rom += 512;
        size -= 512;
    }
    if (!rom || size == 0) return refuse("the ROM image is empty");
    if (size > 0xFFFFFFFFull) return refuse("the ROM image is too large");
    const CartHeader header = cart_parse_header(rom, u32(size));
    if (header.chip_type == CHIP_NONE) return refuse(header.error.c_str());
    if (!board_is_built(header.chip_type))
        return refuse("the cartridge's coprocessor is not supported by this build");
    const bool superfx = header.chip_type == CHIP_SUPERFX;
    if (superfx && size > kGsuRomLimit) return refuse("the SuperFX ROM is larger than 4 MB");

    // Cleared before the next line frees the old block that it points into.
    g_machine = nullptr;
    g_parts = std::make_unique<MachineParts>();
    MachineParts& p = *g_parts;
    p.rom.assign(rom, rom + size);
    p.sram.assign(superfx ? gsu_ram_size(rom, header) : header.sram_size, 0);
    if (superfx) { // the GSU masks its addresses: give it a whole power of two
        // A 3 MB image grows to 4 MB, its last megabyte repeating the first; a size that is
        // already a power of two adds nothing.
        const u32 whole = std::bit_ceil(u32(size));
        p.rom.resize(whole);
        for (u32 i = u32(size); i < whole; ++i)
            p.rom[i] = p.rom[i % size];
    }

    Cartridge& cart = p.cart;
    cart.chip_type = header.chip_type;
    // Taken after the padding, because resizing the vector can move its storage and would leave
    // this pointer and the chips' copies dangling.
    cart.rom = p.rom.data();
    // The unpadded size, while the GSU below gets the padded one.
    cart.rom_size = u32(size);
    // Null means no save RAM, and the save-file code then does nothing. SuperFX boards never get
    // here empty, since gsu_ram_size falls back to 64 KB.
    cart.sram = p.sram.empty() ? nullptr : p.sram.data();
    cart.sram_size = u32(p.sram.size());
    cart.clock = &g_cpu.master_cycles;
    if (superfx) {
        gsu_attach(&p.gsu, p.rom.data(), u32(p.rom.size()), p.sram.data(), cart.sram_size,
                   g_cpu.master_cycles);
        cart.gsu = &p.gsu;
    }
    const u8 chip = header.chip_type;
    if (chip == CHIP_SDD1) {
        p.sdd1.rom = cart.rom;
        p.sdd1.rom_size = cart.rom_size;
        sdd1_reset(&p.sdd1);
        cart.sdd1 = &p.sdd1;
    } else if (chip == CHIP_CX4) {
        p.cx4 = std::make_unique<Cx4>();
        cx4_init(p.cx4.get(), cart.rom, cart.rom_size, cart.sram, cart.sram_size);
        cart.cx4 = p.cx4.get();
    } else if (chip == CHIP_DSP1_LOROM || chip == CHIP_DSP1_HIROM) {
        p.dsp1 = std::make_unique<Dsp1>();
        dsp1_init(p.dsp1.get(), kDsp1FirmwareBuild);
        cart.dsp1 = p.dsp1.get();
    } else if (chip == CHIP_SA1) { // BW-RAM is the cartridge's save RAM
        p.sa1 = std::make_unique<Sa1>();
        sa1_init(p.sa1.get(), cart.rom, cart.rom_size, cart.sram, cart.sram_size, cart.clock);
        cart.sa1 = p.sa1.get();
    }

    Machine& m = p.machine;
    m.cpu_record = &p.record;
    apu_connect(&p.apu, &p.spc, &p.dsp);
    m.apu = &p.apu;
    m.ppu = &p.ppu;
    m.dma = &p.dma;
    m.cart = &cart;
    p.dma.machine = &m;
    m.wram = g_ram;

    g_machine = &m;
    g_ppu = &p.ppu;
    g_dma = &p.dma;
    g_sram = cart.sram;
    g_sram_size = cart.sram_size;
    g_cpu.wram = g_ram;
    g_rt_cpu = &g_cpu;

    bus_reset(&m, true);
    // Comes after the reset so that this value stands: the machine's clock starts level with the
    // CPU's counter, which is not restarted here.
    m.master_clock = g_cpu.master_cycles;
    return &m;
}
