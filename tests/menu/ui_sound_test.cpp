/*
 * Generates the menu's blips into a buffer and checks their length, falling volume, pitch and the
 * limit set by the buffer's size.
 */
#include "menu/ui_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MenuSound, BlipsAreDecayingSquareWaves) {
    std::vector<float> samples(8000);
    const int n = menu_blip_samples(kMenuSoundMove.f1, kMenuSoundMove.f2, kMenuSoundMove.ms,
                                    samples.data(), static_cast<int>(samples.size()));
    // 800 samples are 25 ms at 32000 Hz. The volume falls in a straight line from 0.12, so sample
    // 400 has 0.06.
    ASSERT_EQ(n, 800);
    EXPECT_FLOAT_EQ(samples[0], 0.12f);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(std::fabs(samples[i]), (1.0 - i / 800.0) * 0.12, 1e-6) << i;
    // 1320 Hz at 32000 Hz: the sign turns after about 12 samples.
    EXPECT_GT(samples[11], 0);
    EXPECT_LT(samples[13], 0);

    // The accept blip changes its pitch half-way: the second half runs faster.
    const int accept = menu_blip_samples(kMenuSoundAccept.f1, kMenuSoundAccept.f2,
                                         kMenuSoundAccept.ms, samples.data(), 8000);
    ASSERT_EQ(accept, 2880);
    auto flips = [&](int from, int to) {
        int count = 0;
        for (int i = from + 1; i < to; ++i)
            count += (samples[i] > 0) != (samples[i - 1] > 0);
        return count;
    };
    EXPECT_LT(flips(0, 1440), flips(1440, 2880));
    // 90 ms would need 2880 samples; the buffer size given cuts it to 100.
    EXPECT_EQ(menu_blip_samples(1000, 1000, 90, samples.data(), 100), 100) << "bounded";
}
