#include "coprocessors/msu1.h"

// Off until a data pack is found when a title is attached; no track ever plays.
void msu1_init() {}
bool msu1_active() { return false; }
u8 msu1_read(u16) { return 0; }
void msu1_write(u16, u8) {}
void msu1_mix(i16*, int) {}
