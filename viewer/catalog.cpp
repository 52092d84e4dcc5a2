// Placeholder: replaced by the catalog.
#include "catalog.h"
const char* const GAME_FOLDERS[3] = {"tarnhold", "quellmark", "ferrowind"};
const char* const CATALOG_CATEGORIES[8] = {"Characters", "Character parts", "First-person weapons", "Weapons (held / dropped)", "NPCs and hostages", "Props and effects", "Quellmark", "Ferrowind"};
std::vector<CatalogEntry> build_catalog(const std::filesystem::path&) { return {}; }
bool is_companion_mdl(const std::filesystem::path&) { return false; }
bool catalog_entry_less(const CatalogEntry& a, const CatalogEntry& b) { return a.relative_path < b.relative_path; }
void set_game_root(ViewerState& state, const std::filesystem::path& root) { state.game_root = root; }
int export_all_models(ViewerState&, const std::string&, bool) { return 0; }
