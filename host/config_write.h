// Writing settings back into config.ini, keeping every line the host does not own.
#pragma once

bool WriteConfigFile(const char* path);
