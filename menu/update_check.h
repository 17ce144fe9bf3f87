// CHECK NOW of the UPDATES page: the latest release's tag, asked of the release repository
// by curl on the "check" thread, against this install's version.
#pragma once

#include "menu/draw.h"

#include <cstddef>
#include <string>

// Curl gives up after 15 s; the wait for it ends after this long.
constexpr int kMenuUpdateWaitMs = 20000;

// From CHECK NOW once the state is checking.
void menu_start_update_check();
// Ends a running curl and joins the thread.
void menu_update_check_stop();
// The wait for curl (tests shorten it).
void menu_update_check_set_wait_ms(int wait_ms);
// The tag of a release description: the text in double quotes after "tag_name" and its
// colon, at most 31 characters; false when there is none.
bool menu_release_tag(const std::string& answer, char* tag, size_t capacity);

// CHECK NOW's value and its colour on the UPDATES page.
void menu_update_check_value(char* out, size_t size, MenuColor* color);
// CHECK NOW's description while a newer version is known, by SkipVersion and CHECK ON START;
// the text is left alone otherwise.
void menu_update_check_description(char* out, size_t size);
