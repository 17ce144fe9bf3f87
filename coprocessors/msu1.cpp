#include "coprocessors/msu1.h"

// Off until a data pack is found at start-up.
bool msu1_active() {
    return false;
}
u8 msu1_read(u16) {
    return 0;
}
void msu1_write(u16, u8) {}
