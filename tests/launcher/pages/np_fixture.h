// A launcher model whose host offers netplay through the tests' fake provider, in a working
// folder of its own (the network settings file lands there), with a headless frame.
#pragma once

#include "launcher/fake_online_provider.h"
#include "launcher/lumo_netplay_glue.h"
#include "tests/launcher/pages/page_fixture.h"

#include "tests/support/held_udp_port.h"

struct NpFixture {
    WorkingTempDir cwd;
    FakeOnlineProvider fake;
    PageFixture page;

    NpFixture() {
        page.desc.netplay_available = 1;
        page.desc.netplay = &fake.table;
        page.build();
    }
    LumoModel* model() { return page.model.get(); }
    std::string draw(void (*page_draw)(LumoModel*, const LumoTheme*)) {
        return page.draw([&] { page_draw(model(), &page.theme); });
    }
};

// A free port with a free one after it, found by binding.
inline int np_free_port_pair() {
    for (int port = 40000; port < 60000; port += 7)
        if (lumo_net_udp_port_free(port) && lumo_net_udp_port_free(port + 1)) return port;
    return -1;
}
