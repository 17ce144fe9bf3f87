/*
 * Packs the runtime's own state into a fixed-layout block for save states and puts it back: CPU
 * registers, APU port queue, clocks, interpreter bridge, refresh account and PPU latches. Reading
 * a state does not apply the block: rt_read_host_block checks it, brings older layouts up to date
 * and leaves it pending, and rt_apply_pending_host_block later writes it into the machine. Build
 * and apply share one offset table, so a field added to one must be added to the other.
 */
#include "runtime/host_block.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_frame.h"
#include "runtime/save_state.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// Offsets of the version-9 block.
constexpr u32 kCpuAt = 8, kQueueAt = 64, kMasterClockAt = 16504, kApuPortCountAt = 16512,
              kLastPortCountAt = 16520, kLastTouchAt = 16528, kFrameStartAt = 16536,
              kIoCountAt = 16544, kFrameCounterAt = 16552, kInFrameAt = 16556,
              kInterruptStateAt = 16557, kBridgeAt = 16560, kMemselAt = 17584, kHdmaenAt = 17585,
              kBridgeRunningAt = 17586, kDramAccAt = 17592, kDramMarkAt = 17600, kDmaFlagAt = 17608,
              kLatchesAt = 17616, kCpuBaseAt = 18576, kApuBaseAt = 18584, kFrameEndAt = 18592,
              kLastGrantAt = 18600, kApuBaseRestAt = 18608, kFrameEndRestAt = 18616;
// The block's length tells its version. Version 6 stops at kCpuBaseAt (18576) and version 8 at
// kApuBaseRestAt (18608), so both are plain prefixes of the present layout; version 7 is laid out
// differently and needs converting.
constexpr u32 kVersion6Size = 18576, kVersion7Size = 18568, kVersion8Size = 18608;

static_assert(sizeof(CpuState) == 56 && offsetof(CpuState, wram) == 24,
              "CpuState is stored byte for byte");
// The queue must fill its gap exactly: 16504 - 64 = 16440 bytes. A change in its size would move
// every later field.
static_assert(sizeof(ApuPortQueueSnapshot) == kMasterClockAt - kQueueAt);
static_assert(sizeof(InterpBridgeBlock) <= kMemselAt - kBridgeAt);
// The latch record ends 4 bytes before the next field: 17616 + 956 + 4 = 18576.
static_assert(sizeof(PpuLatchState) == 956 && kLatchesAt + 956 + 4 == kCpuBaseAt);

// Copies bytes instead of casting, so an offset needs no alignment. The type sets the width, so
// put and get must name the same one for a field; values are stored in the host's byte order.
template <typename T> void put(HostStateBlock* b, u32 at, const T& v) {
    std::memcpy(b->bytes + at, &v, sizeof v);
}
template <typename T> T get(const HostStateBlock* b, u32 at) {
    T v;
    std::memcpy(&v, b->bytes + at, sizeof v);
    return v;
}

// Holds the block between reading and applying. It is static and not on the stack because the
// block is over 18 KB.
struct Pending {
    HostStateBlock block;
    bool valid = false;
    bool old = false; // a version-6 block: no frame APU clocks of its own
};
Pending& pending() {
    static Pending p;
    return p;
}

void stream_chip_clocks(StateStream* s) {
    Cartridge* cart = g_machine ? g_machine->cart : nullptr;
    if (!cart) return;
    if (cart->cx4) cx4_stream_clock(cart->cx4, s);
    // Writing always stores this clock, but reading takes it from state version 11 alone. Reading
    // it from a state that lacks it would swallow bytes belonging to whatever comes next.
    if (cart->dsp1 && (s->writing || rt_state_version() == 11)) dsp1_stream_clock(cart->dsp1, s);
}

// The bytes must hold at least 8: the four letters and a 32-bit version, compared exactly.
bool has_magic(const u8* bytes, u32 version) {
    u32 v;
    std::memcpy(&v, bytes + 4, 4);
    return std::memcmp(bytes, "KVHB", 4) == 0 && v == version;
}

// A version-7 block as version 8: the interrupt state did not exist yet and the PPU latch
// record was shorter; its pieces land where version 8 keeps them.
void convert_version7(const u8* old, HostStateBlock* out) {
    std::memset(out->bytes, 0, sizeof out->bytes);
    // These 16557 bytes are all the fields before the interrupt state, which stays 0;
    // rt_host_block_apply takes that as not waiting.
    std::memcpy(out->bytes, old, 16557);
    put<u32>(out, 4, kHostBlockVersion);
    std::memcpy(out->bytes + kBridgeAt, old + kBridgeAt, 1024);
    std::memcpy(out->bytes + kMemselAt, old + kMemselAt, 3);
    // Two 64-bit refresh values and the DMA flag byte: 8 + 8 + 1.
    std::memcpy(out->bytes + kDramAccAt, old + kDramAccAt, 17);
    PpuLatchState live;
    // The live latches go in first, so the parts the shorter record lacks keep the running PPU's
    // values and the pieces below overwrite the rest.
    ppu_export_latches(g_ppu, &live);
    std::memcpy(out->bytes + kLatchesAt, &live, sizeof live);
    struct Piece {
        u32 to, from, size;
    };
    // The latch pieces move up by 36 bytes (17616 to 17652) and the clocks by 40 (18536 to 18576).
    // The last piece ends at 18552 + 16 = 18568, the size of version 7.
    for (const Piece& p : {Piece{17652, 17616, 4}, Piece{17656, 17620, 2}, Piece{17658, 17622, 256},
                           Piece{17916, 17880, 512}, Piece{18428, 18392, 144},
                           Piece{kCpuBaseAt, 18536, 16}, Piece{kFrameEndAt, 18552, 16}})
        std::memcpy(out->bytes + p.to, old + p.from, p.size);
}

} // namespace

void rt_host_block_build(HostStateBlock* b) {
    // Zeroing first gives the gaps, and the queue area when there is no APU, a fixed content, so
    // equal states give equal blocks.
    std::memset(b->bytes, 0, sizeof b->bytes);
    std::memcpy(b->bytes, "KVHB", 4);
    put<u32>(b, 4, kHostBlockVersion);
    CpuState cpu = g_cpu;
    // The pointer is a host address that means nothing in another run, so a copy of the registers
    // is stored with it cleared.
    cpu.wram = nullptr;
    std::memcpy(b->bytes + kCpuAt, &cpu, sizeof cpu);
    if (g_machine && g_machine->apu) {
        auto queue = std::make_unique<ApuPortQueueSnapshot>();
        apu_port_queue_save(g_machine->apu, queue.get());
        std::memcpy(b->bytes + kQueueAt, queue.get(), sizeof *queue);
    }
    put<u64>(b, kMasterClockAt, g_machine ? g_machine->master_clock : 0);
    put<u64>(b, kApuPortCountAt, g_apu_port_access_count);
    put<u64>(b, kLastPortCountAt, g_apu_clocks.last_port_count);
    put<u64>(b, kLastTouchAt, g_apu_clocks.last_touch);
    put<u64>(b, kFrameStartAt, g_apu_clocks.frame_start);
    put<u64>(b, kIoCountAt, g_io_access_count);
    put<u32>(b, kFrameCounterAt, g_frame_counter);
    put<u8>(b, kInFrameAt, rt_in_frame() ? 1 : 0);
    u32 resume = 0;
    u8 waiting = 0;
    rt_interp_resume_get(&resume, &waiting);
    // 3 stands for a waiting CPU and 1 for any other; the reader tests for 3 only.
    put<u8>(b, kInterruptStateAt, waiting ? 3 : 1);
    InterpBridgeBlock bridge;
    interp_state_save(&bridge);
    std::memcpy(b->bytes + kBridgeAt, &bridge, sizeof bridge);
    put<u8>(b, kMemselAt, g_memsel);
    put<u8>(b, kHdmaenAt, hdmaen_last);
    put<u8>(b, kBridgeRunningAt, interp_bridge_running() ? 1 : 0);
    u64 acc = 0, mark = 0;
    rt_dram_refresh_get(&acc, &mark);
    put<u64>(b, kDramAccAt, acc);
    put<u64>(b, kDramMarkAt, mark);
    put<u8>(b, kDmaFlagAt, g_dma ? dma_flag(g_dma) : 0);
    PpuLatchState latches;
    ppu_export_latches(g_ppu, &latches);
    std::memcpy(b->bytes + kLatchesAt, &latches, sizeof latches);
    put<u64>(b, kCpuBaseAt, g_apu_clocks.cpu_base);
    put<u64>(b, kApuBaseAt, g_apu_clocks.apu_base);
    put<u64>(b, kFrameEndAt, g_apu_clocks.apu_frame_end);
    put<u64>(b, kLastGrantAt, g_apu_clocks.last_grant);
    put<u64>(b, kApuBaseRestAt, g_apu_clocks.apu_base_rest);
    put<u64>(b, kFrameEndRestAt, g_apu_clocks.frame_end_rest);
}

// Overwrites the live state under the machine lock and checks nothing, so the block must be in the
// present layout already.
void rt_host_block_apply(const HostStateBlock* b) {
    MachineLockGuard lock;
    // The stored pointer is null, so the live one is saved here and put back after the copy;
    // without it the next work-RAM access would go through null.
    u8* const wram = g_cpu.wram;
    std::memcpy(&g_cpu, b->bytes + kCpuAt, sizeof g_cpu);
    g_cpu.wram = wram;
    if (g_machine && g_machine->apu) {
        auto queue = std::make_unique<ApuPortQueueSnapshot>();
        std::memcpy(queue.get(), b->bytes + kQueueAt, sizeof *queue);
        apu_port_queue_restore(g_machine->apu, queue.get());
    }
    if (g_machine) g_machine->master_clock = get<u64>(b, kMasterClockAt);
    g_frame_counter = get<u32>(b, kFrameCounterAt);
    g_apu_port_access_count = get<u64>(b, kApuPortCountAt);
    g_apu_clocks.last_port_count = get<u64>(b, kLastPortCountAt);
    g_apu_clocks.last_touch = get<u64>(b, kLastTouchAt);
    g_apu_clocks.frame_start = get<u64>(b, kFrameStartAt);
    g_io_access_count = get<u64>(b, kIoCountAt);
    rt_set_in_frame(get<u8>(b, kInFrameAt) != 0);
    // Only bit 0 is taken, whatever else the stored byte holds.
    g_memsel = get<u8>(b, kMemselAt) & 1;
    hdmaen_last = get<u8>(b, kHdmaenAt);
    interp_set_bridge_running(get<u8>(b, kBridgeRunningAt) != 0);
    rt_dram_refresh_set(get<u64>(b, kDramAccAt), get<u64>(b, kDramMarkAt));
    InterpBridgeBlock bridge;
    std::memcpy(&bridge, b->bytes + kBridgeAt, sizeof bridge);
    interp_state_apply(&bridge);
    if (g_dma) dma_set_flag(g_dma, get<u8>(b, kDmaFlagAt));
    PpuLatchState latches;
    std::memcpy(&latches, b->bytes + kLatchesAt, sizeof latches);
    ppu_import_latches(g_ppu, &latches);
    g_apu_clocks.cpu_base = get<u64>(b, kCpuBaseAt);
    g_apu_clocks.apu_base = get<u64>(b, kApuBaseAt);
    g_apu_clocks.apu_frame_end = get<u64>(b, kFrameEndAt);
    g_apu_clocks.last_grant = get<u64>(b, kLastGrantAt);
    g_apu_clocks.apu_base_rest = get<u64>(b, kApuBaseRestAt);
    g_apu_clocks.frame_end_rest = get<u64>(b, kFrameEndRestAt);
    u32 resume = 0;
    u8 waiting = 0;
    // The resume address is read back and passed on unchanged; only the waiting flag comes from
    // this byte of the block.
    rt_interp_resume_get(&resume, &waiting);
    rt_interp_resume_set(resume, get<u8>(b, kInterruptStateAt) == 3 ? 1 : 0);
}

void rt_write_host_block(StateStream* s) {
    auto block = std::make_unique<HostStateBlock>();
    rt_host_block_build(block.get());
    // The size goes ahead of the block because the reader picks the layout by it. The chip clocks
    // follow, and the reader must take all three in this order.
    u32 size = kHostBlockSize;
    state_value(s, size);
    state_bytes(s, block->bytes, kHostBlockSize);
    stream_chip_clocks(s);
}

bool rt_read_host_block(StateStream* s, u32) {
    Pending& p = pending();
    // Cleared before anything is read, so a failed read leaves no earlier block to be applied by
    // mistake.
    p.valid = false;
    u32 size = 0;
    state_scratch(s, &size, sizeof size);
    if (s->error) return false;
    if (size == kHostBlockSize || size == kVersion8Size || size == kVersion6Size) {
        // Older blocks end early; what they lack stays 0.
        auto block = std::make_unique<HostStateBlock>();
        state_scratch(s, block->bytes, size);
        stream_chip_clocks(s);
        const u32 version = size == kHostBlockSize  ? kHostBlockVersion
                            : size == kVersion8Size ? 8
                                                    : 6;
        if (s->error || !has_magic(block->bytes, version)) return false;
        // A checking pass ends here: the data was read and found valid, but nothing is left
        // pending.
        if (s->checking) return true;
        p.block = *block;
        p.valid = true;
        // Version 8 lacks only the two rests, for which 0 will do, so version 6 alone needs its
        // clocks filled in later.
        p.old = size == kVersion6Size;
        return true;
    }
    if (size == kVersion7Size) {
        auto old = std::make_unique<u8[]>(kVersion7Size);
        state_scratch(s, old.get(), kVersion7Size);
        stream_chip_clocks(s);
        if (s->error || !has_magic(old.get(), 7)) return false;
        if (s->checking) return true;
        convert_version7(old.get(), &p.block);
        p.valid = true;
        p.old = false;
        return true;
    }
    return false;
}

void rt_apply_pending_host_block() {
    Pending& p = pending();
    if (!p.valid) return;
    if (p.old) {
        // The oldest blocks end before the frame APU clocks: the live ones carry on in frame
        // mode.  Without it they are only the floor the APU's time may not fall below, which
        // becomes the loaded frames' own time: the live session's may lie far ahead of it.
        const u64 frames = u64(get<u32>(&p.block, kFrameCounterAt)) * kApuClocksPerFrame;
        // In the other case the floor comes from the loaded frame counter: a state at frame 600
        // gets 600 * kApuClocksPerFrame, multiplied in 64 bits so that a long session does not
        // overflow.
        const bool live = rt_frame_mode();
        put<u64>(&p.block, kCpuBaseAt,
                 live ? g_apu_clocks.cpu_base : get<u64>(&p.block, kFrameStartAt));
        put<u64>(&p.block, kApuBaseAt, live ? g_apu_clocks.apu_base : frames);
        put<u64>(&p.block, kFrameEndAt, live ? g_apu_clocks.apu_frame_end : frames);
        put<u64>(&p.block, kLastGrantAt, g_apu_clocks.last_grant);
        put<u64>(&p.block, kApuBaseRestAt, live ? g_apu_clocks.apu_base_rest : 0);
        put<u64>(&p.block, kFrameEndRestAt, live ? g_apu_clocks.frame_end_rest : 0);
    }
    rt_host_block_apply(&p.block);
    // A pending block is applied once; another call does nothing until a new one has been read.
    p.valid = false;
}
