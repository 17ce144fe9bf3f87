// Pellam: the setup and settings menu that the user opens first.
#include "menu/app.h"

int main(int argc, char** argv) { return menu_main(argc, argv); }
