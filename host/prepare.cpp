// Until the build machinery lands this program is no setup pack.
#include "host/prepare.h"

#include <cstdio>

int host_prepare_main(const char*, const char*) {
    std::printf("prepare: this program is not a setup pack\n");
    return 4;
}

void host_rebuild_relaunch(const char*) {}
