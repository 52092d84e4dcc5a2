// catalog_reference.h - the catalog built the plain way, as the tests'
// reference for build_catalog: one recursive directory iterator per models
// folder, a status query (links followed) and a canonical-path query per
// file, a fresh listing of the folder for every companion test, and a sort
// that lower-cases both keys on every comparison.
//
// Entry point: build_catalog_plain.
#pragma once

#include "viewer/catalog.h"
#include "tests/viewer/category_names.h"

#include "base/files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace catalog_reference {

namespace fs = std::filesystem;

// Lists the models below a game root by the simplest route, so that another walk can be compared
// with it. build_catalog_plain visits each game's models folder and keeps the .mdl files that are
// no companions. For each one relative_to_root resolves links and stays_inside rejects a result
// that is empty, rooted or has a ".." part; category_of_plain then classifies what is left. The
// entries are sorted only once all folders have been walked.
inline bool stays_inside(const fs::path& relative)
{
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
    for (const fs::path& part : relative)
        if (part == "..") return false;
    return true;
}

inline std::string relative_to_root(const fs::path& file, const fs::path& canonical_root)
{
    std::error_code ec;
    const fs::path canonical_file = fs::weakly_canonical(file, ec);
    if (ec || canonical_root.empty()) return std::string();
    std::string text = canonical_file.lexically_relative(canonical_root).string();
    // Backslashes become separators before the check, so a single file name such as
    // "..\..\escape.mdl" is seen as climbing and gets an empty path.
    std::replace(text.begin(), text.end(), '\\', '/');
    return stays_inside(path_from_narrow(text)) ? text : std::string();
}

inline std::string category_of_plain(const std::string& relative_path)
{
    const std::string l = lower_copy(relative_path);
    const size_t slash  = l.rfind('/');
    const std::string n = slash == std::string::npos ? l : l.substr(slash + 1);
    auto starts         = [](const std::string& t, const char* p) { return t.rfind(p, 0) == 0; };
    auto has            = [](const std::string& t, const char* p) { return t.find(p) != std::string::npos; };
    // The first match wins, so the order matters: quellmark/models/v_gun.mdl is a first-person
    // weapon and only names that no earlier rule takes reach "Quellmark". An empty path falls
    // through to the last line.
    if (starts(l, "ferrowind/")) return "Ferrowind";
    if (has(l, "/models/player/")) return "Characters";
    if (has(l, "/models/attachment/")) return "Character parts";
    if (has(l, "/models/npc/")) return "NPCs and hostages";
    if (starts(n, "hostage")) return "NPCs and hostages";
    if (starts(n, "np_")) return "NPCs and hostages";
    if (starts(n, "v_")) return "First-person weapons";
    if (starts(n, "p_")) return "Weapons (held / dropped)";
    if (starts(n, "w_")) return "Weapons (held / dropped)";
    if (starts(l, "quellmark/")) return "Quellmark";
    return "Props and effects";
}

inline std::vector<CatalogEntry> build_catalog_plain(const fs::path& root)
{
    std::vector<CatalogEntry> catalog;
    std::error_code ec;
    const fs::path canonical_root = fs::weakly_canonical(root, ec);
    for (const char* game_folder : GAME_FOLDERS) {
        const fs::path folder = root / game_folder / "models";
        // The query follows links, so a models folder that is itself a link is walked, unlike
        // links to folders met further down.
        if (!fs::is_directory(folder, ec)) continue;
        fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
        if (ec) continue;
        for (const fs::recursive_directory_iterator end; it != end;) {
            const fs::path file = it->path();
            std::error_code query;
            if (fs::is_regular_file(file, query) && lower_copy(file.extension().string()) == ".mdl" &&
                !is_companion_mdl(file)) {
                CatalogEntry e;
                e.full_path     = file.string();
                e.relative_path = relative_to_root(file, canonical_root);
                e.stem          = file.stem().string();
                // The category comes from the resolved path, so a link is classed by its target's
                // folder and name, while its stem stays its own.
                e.category      = category_named(category_of_plain(e.relative_path));
                catalog.push_back(e);
            }
            it.increment(ec);
            // A failed step ends the walk of this game folder; entries found so far stay and the
            // next game folder still gets its turn.
            if (ec) break;
        }
    }
    std::sort(catalog.begin(), catalog.end(), catalog_entry_less);
    return catalog;
}

}  // namespace catalog_reference
