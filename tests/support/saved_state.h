// The bytes one component's state function saves: the size is measured first, then the
// block is written into a buffer of exactly that size.
#pragma once

#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <vector>

template <typename Sync> std::vector<u8> saved_state(Sync&& sync) {
    StateStream measure = state_stream_memory(nullptr, 0, true);
    sync(&measure);
    std::vector<u8> out(measure.position);
    StateStream s = state_stream_memory(out.data(), out.size(), true);
    sync(&s);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.position, out.size());
    return out;
}
