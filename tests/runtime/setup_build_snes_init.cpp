// Linked against the setup build's SnesInit: it must stop with its message, whatever the ROM.
#include "machine_fixture.h"

#include "runtime/frame.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupBuild, SnesInitStopsWithTheSetupBuildMessage) {
    const std::vector<u8> image = load_test_rom("minimal_lorom.sfc");
    // The message is recorded as the fatal breadcrumb first, then the error line follows.
    const std::string message =
        "This is a setup build with no recompiled game code\\.\nStart it with --launcher and "
        "use \"Generate & rebuild\" with your own ROM; the rebuilt executable in build/ is "
        "the playable one\\.";
    EXPECT_EXIT(SnesInit(image.data(), image.size()), ::testing::ExitedWithCode(1),
                "^\\[host \\+[0-9]+\\.[0-9][0-9][0-9]s\\] FATAL: " + message +
                    "\nError: " + message + "\n$");
}

} // namespace
