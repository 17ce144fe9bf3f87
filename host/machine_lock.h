// The host's own side of the machine lock (the machine's side is runtime/host_link.h): the
// frame loop marks the frames it paces, and releasing the lock to depth 0 during one runs
// the runtime's deferred unlock callback.
#pragma once

void host_set_paced_frame(bool paced);
bool host_paced_frame();
