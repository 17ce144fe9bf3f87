// A launcher model for the binding tests: built for a console by its system name, with the
// host's description adjustable before the build.
#pragma once

#include "launcher/lumo_model.h"

#include <functional>
#include <memory>

inline std::unique_ptr<LumoModel> binds_model(const char* system_name, int max_players = 2,
                                              const std::function<void(LumoHostDesc&)>& tweak = {}) {
    LumoHostDesc desc{};
    desc.system_name = system_name;
    desc.max_players = max_players;
    if (tweak) tweak(desc);
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    return model;
}
