// Until config.ini writing lands the file is left as it is.
#include "host/config_write.h"

bool WriteConfigFile(const char*) { return true; }
