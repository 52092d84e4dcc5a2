// catalog.h - the model catalog and the export of all models.
#pragma once

#include "viewer_state.h"

#include <filesystem>
#include <string>
#include <vector>

extern const char* const GAME_FOLDERS[3];
extern const char* const CATALOG_CATEGORIES[8];

std::vector<CatalogEntry> build_catalog(const std::filesystem::path& root);
bool is_companion_mdl(const std::filesystem::path& file);
bool catalog_entry_less(const CatalogEntry& a, const CatalogEntry& b);
void set_game_root(ViewerState& state, const std::filesystem::path& root);
int export_all_models(ViewerState& state, const std::string& out_folder, bool verbose);

// Index of the first entry whose relative_path or stem equals name exactly; -1 when none does.
int find_catalog_entry(const std::vector<CatalogEntry>& catalog, const std::string& name);
// The entry that selected_index names, or null when it names none.
const CatalogEntry* selected_entry(const ViewerState& state);

// Copy with every byte passed through tolower as an unsigned char.
std::string lower_copy(const std::string& text);
