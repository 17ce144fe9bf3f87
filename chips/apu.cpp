#include "chips/apu.h"

#include "runtime/save_state.h"

void apu_reset(Apu* apu) { *apu = Apu{}; }

// No sound program runs yet; the clock still moves so the CPU side's accounting holds.
void apu_run_clocks(Apu* apu, u32 clocks) { apu->clock += clocks; }

void apu_serialize(Apu* apu, StateStream* s) {
    state_bytes(s, apu->input, sizeof apu->input);
    state_bytes(s, apu->output, sizeof apu->output);
    state_value(s, apu->clock);
}
