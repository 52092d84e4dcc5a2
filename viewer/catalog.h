// catalog.h - the model catalog and the export of all models.
#pragma once

#include "base/text.h"
#include "viewer_state.h"

#include <filesystem>
#include <string>
#include <vector>

extern const char* const GAME_FOLDERS[3];
extern const char* const CATALOG_CATEGORIES[8];  // label of each CatalogCategory but None

// The category's label; "" for None.
const char* category_label(CatalogCategory category);

std::vector<CatalogEntry> build_catalog(const std::filesystem::path& root);
bool is_companion_mdl(const std::filesystem::path& file);
bool catalog_entry_less(const CatalogEntry& a, const CatalogEntry& b);
void set_game_root(ViewerState& state, const std::filesystem::path& root);
// With EXPORT_WORKERS models in flight (one at a time while QVX_LOG is set).
int export_all_models(ViewerState& state, const std::string& out_folder, bool verbose);
// The same with `workers` threads (1 or less: on the calling thread alone);
// the same files, progress lines and count whatever the number.
int export_all_models_with(ViewerState& state, const std::string& out_folder, bool verbose, int workers);

// Models exported at once by export_all_models, each reserving its memory
// from one pool of MEMORY_BUDGET bytes.
const int EXPORT_WORKERS = 4;

// Index of the first entry whose relative_path or stem equals name exactly; -1 when none does.
int find_catalog_entry(const std::vector<CatalogEntry>& catalog, const std::string& name);
// The entry that selected_index names, or null when it names none.
const CatalogEntry* selected_entry(const ViewerState& state);
