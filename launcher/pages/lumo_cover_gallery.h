// The cover scans of the chosen disc, from a folder named after its serial under the
// artwork folder: paged with arrows, enlarged in a modal, within a pixel budget.
#pragma once

#include <string>
#include <vector>

struct LumoModel;
struct LumoTexture;

// Draws into a box of at most width x height at the cursor; rebuilds when the serial changed.
void lumo_page_cover_gallery(LumoModel* model, float height, float width);
// Deletes the loaded textures and empties the state.
void lumo_cover_release();
std::vector<std::string> lumo_cover_scan_folder(const std::string& base, const std::string& name);
bool lumo_cover_name_valid(const std::string& name);
// 0 front, 1 back, 2 disc, 3 other.
int lumo_cover_classify(const std::string& path);
bool lumo_path_less(const std::string& a, const std::string& b);
// Loads the paths in order and keeps each picture while all kept ones hold at most 32 Mi
// pixels; one over the budget is deleted at once and the next one tried.
std::vector<LumoTexture> lumo_cover_load_within_budget(const std::vector<std::string>& paths,
                                                       LumoTexture (*load)(const char* path),
                                                       void (*release)(LumoTexture* texture));
