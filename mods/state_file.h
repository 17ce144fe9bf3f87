// state.toml: the user's mod choices, read leniently line by line and written whole in a
// fixed order through "state.toml.tmp".
#pragma once

#include <cstddef>
#include <string>

bool mods_read_state(std::string* error);
// The reader's work over the file's bytes, into the runtime's state maps.
void mods_parse_state_text(const char* text, size_t size);
// The text mods_write_state publishes for the runtime's state maps.
std::string mods_format_state();
bool mods_write_state(std::string* error);
// The text as a quoted basic string that mods_parse_string reads back unchanged.
std::string mods_toml_quote(const std::string& text);
