// The SNES rows of one player's section of keybinds.ini as every writer of the file has them
// by default: the game host and the launcher alike.
#pragma once

inline constexpr const char* kSnesDefaultKeyRows = "a       = X\n"
                                                   "b       = Z\n"
                                                   "x       = S\n"
                                                   "y       = A\n"
                                                   "l       = C\n"
                                                   "r       = V\n"
                                                   "start   = Return\n"
                                                   "select  = Right Shift\n"
                                                   "up      = Up\n"
                                                   "down    = Down\n"
                                                   "left    = Left\n"
                                                   "right   = Right\n";
