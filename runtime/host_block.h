// The runtime's own part of a save state, "KVHB": the CPU record, the APU port queue, the
// clocks and counters around the machine, the bridge, DMA and PPU latches.  The setup
// build's title streams it after the machine body.
#pragma once

#include "runtime/types.h"

struct StateStream;

constexpr u32 kHostBlockSize = 18624;
constexpr u32 kHostBlockVersion = 9;

struct HostStateBlock {
    u8 bytes[kHostBlockSize];
};

void rt_host_block_build(HostStateBlock* block);
void rt_host_block_apply(const HostStateBlock* block);
void rt_write_host_block(StateStream* stream);
bool rt_read_host_block(StateStream* stream, u32 version);
void rt_apply_pending_host_block();
