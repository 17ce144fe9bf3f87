#include "services/runahead.h"

// Stand-in until run-ahead is built: it never runs.
bool runahead_active() { return false; }
