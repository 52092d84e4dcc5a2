// catalog.cpp - the model catalog: every main studio model under the models
// folders of the game root, with its category, sorted case-insensitively;
// and the export of the whole catalog as .glb files.
//
// Entry points: build_catalog, is_companion_mdl, catalog_entry_less,
// find_catalog_entry, selected_entry, set_game_root, export_all_models.
//
// Index
// - Text helpers
// - Companion files
// - Categories and order
// - Catalog walk
// - Game root
// - Export of all models

#include "catalog.h"

#include "model/gltf.h"
#include "model/platform.h"
#include "model/studio_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

const char* const GAME_FOLDERS[3] = {"tarnhold", "quellmark", "ferrowind"};

const char* const CATALOG_CATEGORIES[8] = {
    "Characters",
    "Character parts",
    "First-person weapons",
    "Weapons (held / dropped)",
    "NPCs and hostages",
    "Props and effects",
    "Quellmark",
    "Ferrowind",
};

//-----------------------------------------------------------------------------
// Text helpers
//-----------------------------------------------------------------------------

std::string lower_copy(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // never a negative argument
    return out;
}

static bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

static bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

static bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// Byte-wise comparison as unsigned values; a prefix comes first.
static int compare_bytes(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

//-----------------------------------------------------------------------------
// Companion files
//-----------------------------------------------------------------------------

// Lower-cased names of every entry of a folder (any kind); as far as the
// listing got when it cannot be read.
static std::set<std::string> list_lower_names(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        names.insert(lower_copy(it->path().filename().string()));
    return names;
}

// The companion rules on a stem; main_exists(name) answers whether the
// folder holds an entry called name, letter case ignored (the game data
// comes from a case-insensitive file system).
template <class MainExists>
static bool companion_stem(const std::string& stem, MainExists main_exists) {
    const size_t n = stem.size();
    if (n >= 2 && (stem[n - 1] == 't' || stem[n - 1] == 'T') && main_exists(stem.substr(0, n - 1) + ".mdl"))
        return true;  // NAMET.mdl, the texture file
    if (n >= 3 && is_digit_char(stem[n - 1]) && is_digit_char(stem[n - 2]) &&
        main_exists(stem.substr(0, n - 2) + ".mdl"))
        return true;  // NAMENN.mdl, a sequence-group file
    return false;
}

bool is_companion_mdl(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return companion_stem(file.stem().string(), [&](const std::string& name) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(parent / path_from_narrow(name), ec)))
            return true;
        return list_lower_names(parent).count(lower_copy(name)) != 0;
    });
}

//-----------------------------------------------------------------------------
// Categories and order
//-----------------------------------------------------------------------------

static const char* category_of(const std::string& relative_path) {
    const std::string l = lower_copy(relative_path);
    const size_t slash = l.rfind('/');
    const std::string n = slash == std::string::npos ? l : l.substr(slash + 1);
    if (starts_with(l, "ferrowind/"))           return "Ferrowind";
    if (contains(l, "/models/player/"))         return "Characters";
    if (contains(l, "/models/attachment/"))     return "Character parts";
    if (contains(l, "/models/npc/"))            return "NPCs and hostages";
    if (starts_with(n, "hostage"))              return "NPCs and hostages";
    if (starts_with(n, "np_"))                  return "NPCs and hostages";
    if (starts_with(n, "v_"))                   return "First-person weapons";
    if (starts_with(n, "p_"))                   return "Weapons (held / dropped)";
    if (starts_with(n, "w_"))                   return "Weapons (held / dropped)";
    if (starts_with(l, "quellmark/"))           return "Quellmark";
    return "Props and effects";
}

bool catalog_entry_less(const CatalogEntry& a, const CatalogEntry& b) {
    int c = compare_bytes(lower_copy(a.relative_path), lower_copy(b.relative_path));
    if (c == 0)  // same name in another letter case, or two without a relative path
        c = compare_bytes(a.relative_path, b.relative_path);
    if (c == 0)
        c = compare_bytes(a.full_path, b.full_path);
    return c < 0;
}

//-----------------------------------------------------------------------------
// Catalog walk
//-----------------------------------------------------------------------------

static bool has_mdl_extension(const fs::path& file) {
    return lower_copy(file.extension().string()) == ".mdl";
}

// True when a relative path stays below its base: not empty, not rooted,
// no ".." component.
static bool stays_inside(const fs::path& relative) {
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return false;
    for (const fs::path& part : relative)
        if (part == "..")
            return false;
    return true;
}

// The file's path below the (canonical) root, from the file's canonical
// form, with '/' separators; empty when it cannot be formed or when the file
// (through a link) lies outside the root.
static std::string relative_to_root(const fs::path& file, const fs::path& canonical_root) {
    std::error_code ec;
    const fs::path canonical_file = fs::weakly_canonical(file, ec);
    if (ec || canonical_root.empty())
        return std::string();
    const fs::path rel = canonical_file.lexically_relative(canonical_root);
    if (!stays_inside(rel))
        return std::string();
    std::string text = rel.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

static CatalogEntry make_entry(const fs::path& file, const fs::path& canonical_root) {
    CatalogEntry e;
    e.full_path = file.string();
    e.relative_path = relative_to_root(file, canonical_root);
    e.stem = file.stem().string();
    e.category = category_of(e.relative_path);
    return e;
}

// One walk's listing of each folder it met, for the companion test
// (is_companion_mdl would list a folder once per candidate file).
using FolderNames = std::map<std::string, std::set<std::string>>;

static bool is_companion_in_walk(const fs::path& file, FolderNames& folders) {
    const fs::path parent = file.parent_path();
    return companion_stem(file.stem().string(), [&](const std::string& name) {
        auto found = folders.find(parent.string());
        if (found == folders.end())
            found = folders.emplace(parent.string(), list_lower_names(parent)).first;
        return found->second.count(lower_copy(name)) != 0;
    });
}

static void walk_models_folder(const fs::path& folder, const fs::path& canonical_root,
                               std::vector<CatalogEntry>& out) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec)
        return;
    FolderNames folders;
    for (const fs::recursive_directory_iterator end; it != end;) {
        const fs::path file = it->path();
        std::error_code query;
        if (fs::is_regular_file(file, query) && has_mdl_extension(file) && !is_companion_in_walk(file, folders))
            out.push_back(make_entry(file, canonical_root));
        it.increment(ec);
        if (ec)
            break;  // an unreadable folder ends this walk; what was found stays
    }
}

std::vector<CatalogEntry> build_catalog(const fs::path& root) {
    std::vector<CatalogEntry> catalog;
    std::error_code ec;
    const fs::path canonical_root = fs::weakly_canonical(root, ec);  // empty on failure: no relative paths
    for (const char* folder : GAME_FOLDERS)
        walk_models_folder(root / folder / "models", canonical_root, catalog);
    std::sort(catalog.begin(), catalog.end(), catalog_entry_less);
    return catalog;
}

int find_catalog_entry(const std::vector<CatalogEntry>& catalog, const std::string& name) {
    for (size_t i = 0; i < catalog.size(); ++i)
        if (catalog[i].relative_path == name || catalog[i].stem == name)
            return static_cast<int>(i);
    return -1;
}

const CatalogEntry* selected_entry(const ViewerState& state) {
    if (state.selected_index < 0 || static_cast<size_t>(state.selected_index) >= state.catalog.size())
        return nullptr;
    return &state.catalog[static_cast<size_t>(state.selected_index)];
}

//-----------------------------------------------------------------------------
// Game root
//-----------------------------------------------------------------------------

void set_game_root(ViewerState& state, const fs::path& root) {
    state.game_root = root;
    state.catalog = root.empty() ? std::vector<CatalogEntry>() : build_catalog(root);
    if (root.empty())
        state.status_text = "Game files not found: run build.bat first (it extracts them to game\\brakmar2\\linux)";
    else
        state.status_text = std::to_string(state.catalog.size()) + " models in " + root.string();
}

//-----------------------------------------------------------------------------
// Export of all models
//-----------------------------------------------------------------------------

// The .glb file of one entry below out_folder, or empty when the entry's
// names would lead outside it.
static fs::path export_target(const fs::path& out_folder, const CatalogEntry& entry,
                              const std::string& model_name) {
    const fs::path folder = path_from_narrow(entry.relative_path).parent_path();
    const fs::path file = path_from_narrow(model_name + ".glb");
    if (!folder.empty() && !stays_inside(folder))
        return fs::path();
    if (!stays_inside(file) || file.has_parent_path())
        return fs::path();
    return out_folder / folder / file;
}

int export_all_models(ViewerState& state, const std::string& out_folder, bool verbose) {
    std::error_code ec;
    const fs::path out = path_from_narrow(out_folder);
    fs::create_directories(out, ec);
    const size_t total = state.catalog.size();
    int count = 0;
    for (size_t j = 0; j < total; ++j) {
        const CatalogEntry& entry = state.catalog[j];
        StudioModel model;
        if (!load_studio_model(model, entry.full_path, true))
            continue;
        bool ok = false;
        const fs::path target = export_target(out, entry, model.name);
        if (!target.empty()) {
            fs::create_directories(target.parent_path(), ec);
            std::string error;
            ok = export_glb(model, std::vector<int32_t>(), 0, target.string(), &error, state.in_place);
        }
        if (verbose && j % 25 == 0)
            std::fprintf(stderr, "[export] %zu / %zu\n", j, total);
        if (ok)
            ++count;
    }
    return count;
}
