/*
 * Checks that the machine lock counts nested takes per thread, shutting a second thread out until
 * the last release, and that a fatal error prints its message twice and ends the process with
 * status 1.
 */
#include "runtime/host_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(MachineLock, NestsPerThreadAndExcludesOtherThreads) {
    host_lock_machine();
    host_lock_machine(); // the same thread may take it again
    std::atomic<bool> taken{false};
    std::thread other([&] {
        host_lock_machine();
        taken = true;
        host_unlock_machine();
    });
    host_unlock_machine();
    // Gives the other thread time to block; a lock dropped at the first unlock would let it set
    // taken here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken) << "still held once by this thread";
    host_unlock_machine();
    other.join();
    EXPECT_TRUE(taken);
}

TEST(FatalError, PrintsTheMessageAndExitsWithOne) {
    EXPECT_EXIT(host_fatal_error("the cartridge is gone"), ::testing::ExitedWithCode(1),
                "^\\[host \\+[0-9]+\\.[0-9][0-9][0-9]s\\] FATAL: the cartridge is gone\nError: the "
                "cartridge is gone\n$");
}

} // namespace
