// What the menu says of this title: its name, the ABOUT page's texts and its two links.
#pragma once

constexpr const char* kMenuGameName = "GLIMMERFEN";
constexpr const char* kMenuRepositoryUrl = "https://github.com/glimmerfen-port/GlimmerfenKorvath";
constexpr const char* kMenuSupportUrl = "https://ko-fi.com/glimmerfenport";
constexpr const char* kMenuSupportLabel = "SUPPORT THE PORT";
constexpr const char* kMenuAboutParagraph =
    "A NATIVE PC PORT, BUILT ON YOUR PC FROM YOUR OWN CARTRIDGE. NO GAME DATA COMES WITH IT: "
    "THE GAME IS TURNED INTO C CODE AND COMPILED, THEN PLAYS WITHOUT AN EMULATOR.";
constexpr const char* kMenuCreditLine = "MADE WITH THE KORVATH RECOMPILER.";
constexpr const char* kMenuSupportDescription =
    "IF YOU LIKE THE PORT, A TIP HELPS THE MAKER'S NEXT PORTS.";
// Orrin's executable: the setup build in the install folder, the built game in build/.
constexpr const char* kMenuOrrinExecutable = "orrin";
// The release repository the update check asks for its latest release.
constexpr const char* kMenuReleaseApi = "https://api.github.com";
constexpr const char* kMenuReleaseRepository = "glimmerfen-port/GlimmerfenKorvath";
