// catalog.cpp - the model catalog: every main studio model under the models
// folders of the game root, with its category, sorted case-insensitively;
// and the export of the whole catalog as .glb files.
//
// The walk reads each folder once: the listing's own kinds decide what is a
// folder or a file (only links and unknown kinds are asked about), the same
// listing answers the companion test, and only links ask for a canonical
// path; the sort lower-cases each key once.
//
// Entry points: build_catalog, is_companion_mdl, catalog_entry_less,
// find_catalog_entry, selected_entry, set_game_root, export_all_models,
// export_all_models_with.
//
// Index
// - Text helpers
// - Companion files
// - Categories and order
// - Catalog walk
// - Game root
// - Export of all models

#include "catalog.h"

#include "model/budget.h"
#include "model/gltf.h"
#include "base/files.h"
#include "model/studio_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <dirent.h>
#include <limits.h>
#endif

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

const char* category_label(CatalogCategory category)
{
    const int32_t i = static_cast<int32_t>(category);
    return i >= 0 && i < 8 ? CATALOG_CATEGORIES[i] : "";
}

//-----------------------------------------------------------------------------
// Text helpers
//-----------------------------------------------------------------------------

static bool starts_with(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

static bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

static bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// Byte-wise comparison as unsigned values; a prefix comes first.
static int compare_bytes(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

//-----------------------------------------------------------------------------
// Companion files
//-----------------------------------------------------------------------------

// Lower-cased names of every entry of a folder (any kind); as far as the
// listing got when it cannot be read.
static std::set<std::string> list_lower_names(const fs::path& folder)
{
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
static bool companion_stem(const std::string& stem, MainExists main_exists)
{
    const size_t n = stem.size();
    if (n >= 2 && (stem[n - 1] == 't' || stem[n - 1] == 'T') && main_exists(stem.substr(0, n - 1) + ".mdl"))
        return true;  // NAMET.mdl, the texture file
    if (n >= 3 && is_digit_char(stem[n - 1]) && is_digit_char(stem[n - 2]) &&
        main_exists(stem.substr(0, n - 2) + ".mdl"))
        return true;  // NAMENN.mdl, a sequence-group file
    return false;
}

bool is_companion_mdl(const fs::path& file)
{
    const fs::path parent = file.parent_path();
    return companion_stem(file.stem().string(), [&](const std::string& name) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(parent / path_from_narrow(name), ec))) return true;
        return list_lower_names(parent).count(lower_copy(name)) != 0;
    });
}

//-----------------------------------------------------------------------------
// Categories and order
//-----------------------------------------------------------------------------

static CatalogCategory category_of(const std::string& relative_path)
{
    const std::string l = lower_copy(relative_path);
    const size_t slash  = l.rfind('/');
    const std::string n = slash == std::string::npos ? l : l.substr(slash + 1);
    if (starts_with(l, "ferrowind/")) return CatalogCategory::Ferrowind;
    if (contains(l, "/models/player/")) return CatalogCategory::Characters;
    if (contains(l, "/models/attachment/")) return CatalogCategory::CharacterParts;
    if (contains(l, "/models/npc/")) return CatalogCategory::NpcsAndHostages;
    if (starts_with(n, "hostage")) return CatalogCategory::NpcsAndHostages;
    if (starts_with(n, "np_")) return CatalogCategory::NpcsAndHostages;
    if (starts_with(n, "v_")) return CatalogCategory::FirstPersonWeapons;
    if (starts_with(n, "p_")) return CatalogCategory::Weapons;
    if (starts_with(n, "w_")) return CatalogCategory::Weapons;
    if (starts_with(l, "quellmark/")) return CatalogCategory::Quellmark;
    return CatalogCategory::PropsAndEffects;
}

// The catalog order on entries whose relative paths are already lower-cased
// into the keys: the key, then the raw relative path (same name in another
// letter case, or two without one), then the full path.
static int compare_entries(const std::string& key_a, const CatalogEntry& a, const std::string& key_b,
                           const CatalogEntry& b)
{
    int c = compare_bytes(key_a, key_b);
    if (c == 0) c = compare_bytes(a.relative_path, b.relative_path);
    if (c == 0) c = compare_bytes(a.full_path, b.full_path);
    return c;
}

bool catalog_entry_less(const CatalogEntry& a, const CatalogEntry& b)
{
    return compare_entries(lower_copy(a.relative_path), a, lower_copy(b.relative_path), b) < 0;
}

//-----------------------------------------------------------------------------
// Catalog walk
//-----------------------------------------------------------------------------

// The file name's last extension, lower-cased, is ".mdl"; a name whose only
// dot is its first character has none (as path::extension says).
static bool has_mdl_extension(const std::string& file_name)
{
    const size_t dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0 || file_name.size() - dot != 4) return false;
    return lower_copy(file_name.substr(dot)) == ".mdl";
}

// True when a relative path stays below its base: not empty, not rooted,
// no ".." component.
static bool stays_inside(const fs::path& relative)
{
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
    for (const fs::path& part : relative)
        if (part == "..") return false;
    return true;
}

// A relative path as catalog text: '/' separators, and empty when it leaves
// its base. Checked after the backslashes are replaced, so a name such as
// "..\..\x.mdl" (one name where '\' is no separator) cannot climb out.
static std::string inside_text(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return stays_inside(path_from_narrow(text)) ? text : std::string();
}

// The file's path below the (canonical) root, from the file's canonical
// form; empty when it cannot be formed or when the file (through a link)
// lies outside the root.
static std::string relative_to_root(const fs::path& file, const fs::path& canonical_root)
{
    std::error_code ec;
    const fs::path canonical_file = fs::weakly_canonical(file, ec);
    if (ec || canonical_root.empty()) return std::string();
    return inside_text(canonical_file.lexically_relative(canonical_root).string());
}

// One name of a folder listing with the kind the listing reports (the
// entry itself, links not followed); UNKNOWN when the listing does not say.
enum class ItemKind { FILE, FOLDER, LINK, OTHER, UNKNOWN };

struct FolderItem {
    std::string name;
    ItemKind kind = ItemKind::UNKNOWN;
};

// Every name of a folder but "." and "..", in the order the system lists
// them. False when the folder cannot be opened or the listing fails part
// way; `items` then holds the names read before the failure.
static bool list_folder(const std::string& folder, std::vector<FolderItem>& items)
{
#if defined(_WIN32)
    std::error_code ec;
    fs::directory_iterator it(path_from_narrow(folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        FolderItem item;
        item.name = it->path().filename().string();
        std::error_code query;
        const fs::file_type type = it->symlink_status(query).type();
        item.kind                = query                              ? ItemKind::UNKNOWN
                                   : type == fs::file_type::regular   ? ItemKind::FILE
                                   : type == fs::file_type::directory ? ItemKind::FOLDER
                                   : type == fs::file_type::symlink   ? ItemKind::LINK
                                                                      : ItemKind::OTHER;
        items.push_back(std::move(item));
    }
    return !ec;
#else
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    for (;;) {
        errno           = 0;
        const dirent* d = readdir(dir);
        if (!d) break;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        FolderItem item;
        item.name = d->d_name;
        item.kind = d->d_type == DT_REG       ? ItemKind::FILE
                    : d->d_type == DT_DIR     ? ItemKind::FOLDER
                    : d->d_type == DT_LNK     ? ItemKind::LINK
                    : d->d_type == DT_UNKNOWN ? ItemKind::UNKNOWN
                                              : ItemKind::OTHER;
        items.push_back(std::move(item));
    }
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
#endif
}

// The entry's own kind by a status query that does not follow links.
static ItemKind query_own_kind(const std::string& path)
{
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path_from_narrow(path), ec).type();
    if (ec) return ItemKind::OTHER;
    return type == fs::file_type::regular     ? ItemKind::FILE
           : type == fs::file_type::directory ? ItemKind::FOLDER
           : type == fs::file_type::symlink   ? ItemKind::LINK
                                              : ItemKind::OTHER;
}

// A regular file once links are followed; a failed query is not.
static bool is_regular_following_links(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path_from_narrow(path), ec) && !ec;
}

// A path the system refuses by its length alone. The walk still lists
// such folders (it opens them from their parent), but no status query
// about them or what lies below them succeeds.
static bool path_too_long(const std::string& path)
{
#if !defined(_WIN32) && defined(PATH_MAX)  // the Windows listing asks about every entry itself
    return path.size() >= PATH_MAX;
#else
    (void)path;
    return false;
#endif
}

#if defined(_WIN32)
static const char NAME_SEPARATOR = '\\';  // as path's operator/ joins
#else
static const char NAME_SEPARATOR = '/';
#endif

// What every file of one models folder shares. A file that is not a link,
// found by a walk that follows no links to folders, is canonical as the
// folder's canonical form joined with its names below the folder, so only
// links ask for their canonical form.
struct ModelsWalk {
    fs::path canonical_root;                 // empty: no relative paths
    std::string folder_relative;             // the folder's canonical form relative to the root ("." for the root)
    bool folder_known              = false;  // false: every file asks for its canonical form
    std::vector<CatalogEntry>* out = nullptr;
};

// Lower-cased names of one listing, sorted, made on the first companion test.
struct FolderNamesLower {
    std::vector<std::string> names;
    bool made = false;
};

static bool listing_has_lower(const std::vector<FolderItem>& items, FolderNamesLower& lower, const std::string& name)
{
    if (!lower.made) {
        for (const FolderItem& item : items) lower.names.push_back(lower_copy(item.name));
        std::sort(lower.names.begin(), lower.names.end());
        lower.made = true;
    }
    return std::binary_search(lower.names.begin(), lower.names.end(), lower_copy(name));
}

static std::string stem_of_name(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

static void add_model_file(const ModelsWalk& walk, const std::string& full, const std::string& below,
                           const std::string& name, bool is_link)
{
    CatalogEntry e;
    e.full_path = full;
    if (is_link || !walk.folder_known) e.relative_path = relative_to_root(path_from_narrow(full), walk.canonical_root);
    else if (!walk.folder_relative.empty())  // empty: the folder has another root name
        e.relative_path = inside_text(walk.folder_relative == "." ? below : walk.folder_relative + "/" + below);
    e.stem     = stem_of_name(name);
    e.category = category_of(e.relative_path);
    walk.out->push_back(std::move(e));
}

// One folder of the walk: a pending listing and where the walk stands in it.
struct WalkLevel {
    std::string folder;  // path text of the folder
    std::string below;   // its names below the models folder, '/' between ("" at the top)
    std::vector<FolderItem> items;
    size_t next   = 0;
    bool complete = true;  // false: the listing failed after `items`; the walk ends after them
    FolderNamesLower lower;
};

// Depth first in listing order, each folder entered where the listing
// names it, as a recursive directory iterator goes: the walk ends at the
// first folder that cannot be opened or read, after what came before it.
static void walk_models_folder(const fs::path& folder, const fs::path& canonical_root, std::vector<CatalogEntry>& out)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    ModelsWalk walk;
    walk.canonical_root             = canonical_root;
    walk.out                        = &out;
    const fs::path canonical_folder = fs::weakly_canonical(folder, ec);
    if (!ec && !canonical_root.empty()) {
        walk.folder_relative = canonical_folder.lexically_relative(canonical_root).string();
        walk.folder_known    = true;
    }

    std::vector<WalkLevel> levels(1);
    levels[0].folder = folder.string();
    if (!list_folder(levels[0].folder, levels[0].items)) {
        if (levels[0].items.empty()) return;  // cannot be opened
        levels[0].complete = false;
    }
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        if (level.next == level.items.size()) {
            if (!level.complete) return;
            levels.pop_back();
            continue;
        }
        const FolderItem& item  = level.items[level.next++];
        const std::string full  = level.folder + NAME_SEPARATOR + item.name;
        const std::string below = level.below.empty() ? item.name : level.below + "/" + item.name;
        if (path_too_long(full))
            continue;  // every query about it fails: a folder that yields no model, a file that is none
        const ItemKind kind = item.kind == ItemKind::UNKNOWN ? query_own_kind(full) : item.kind;
        if (kind == ItemKind::FOLDER) {
            WalkLevel sub;
            sub.folder = full;
            sub.below  = below;
            if (!list_folder(sub.folder, sub.items)) {
                if (sub.items.empty()) return;  // a folder that cannot be read ends this walk
                sub.complete = false;
            }
            levels.push_back(std::move(sub));
            continue;
        }
        if (!has_mdl_extension(item.name)) continue;
        if (kind != ItemKind::FILE && !(kind == ItemKind::LINK && is_regular_following_links(full))) continue;
        const std::vector<FolderItem>& items = level.items;
        FolderNamesLower& lower              = level.lower;
        if (companion_stem(stem_of_name(item.name),
                           [&](const std::string& main) { return listing_has_lower(items, lower, main); }))
            continue;
        add_model_file(walk, full, below, item.name, kind == ItemKind::LINK);
    }
}

// The catalog order with each lower-cased key made once, not per comparison.
static void sort_catalog(std::vector<CatalogEntry>& catalog)
{
    struct Keyed {
        std::string key;
        size_t index;
    };
    std::vector<Keyed> keyed(catalog.size());
    for (size_t i = 0; i < catalog.size(); ++i) keyed[i] = Keyed{lower_copy(catalog[i].relative_path), i};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return compare_entries(a.key, catalog[a.index], b.key, catalog[b.index]) < 0;
    });
    std::vector<CatalogEntry> sorted;
    sorted.reserve(catalog.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(catalog[k.index]));
    catalog.swap(sorted);
}

std::vector<CatalogEntry> build_catalog(const fs::path& root)
{
    std::vector<CatalogEntry> catalog;
    std::error_code ec;
    const fs::path canonical_root = fs::weakly_canonical(root, ec);  // empty on failure: no relative paths
    for (const char* folder : GAME_FOLDERS) walk_models_folder(root / folder / "models", canonical_root, catalog);
    sort_catalog(catalog);
    return catalog;
}

int find_catalog_entry(const std::vector<CatalogEntry>& catalog, const std::string& name)
{
    for (size_t i = 0; i < catalog.size(); ++i)
        if (catalog[i].relative_path == name || catalog[i].stem == name) return static_cast<int>(i);
    return -1;
}

const CatalogEntry* selected_entry(const ViewerState& state)
{
    const CatalogState& library = state.library;
    if (library.selected_index < 0 || static_cast<size_t>(library.selected_index) >= library.catalog.size())
        return nullptr;
    return &library.catalog[static_cast<size_t>(library.selected_index)];
}

//-----------------------------------------------------------------------------
// Game root
//-----------------------------------------------------------------------------

void set_game_root(ViewerState& state, const fs::path& root)
{
    state.library.game_root = root;
    state.library.catalog   = root.empty() ? std::vector<CatalogEntry>() : build_catalog(root);
    if (root.empty())
        state.status_text = "Game files not found: run build.bat first (it extracts them to game\\brakmar2\\linux)";
    else state.status_text = std::to_string(state.library.catalog.size()) + " models in " + root.string();
}

//-----------------------------------------------------------------------------
// Export of all models
//-----------------------------------------------------------------------------

// The .glb file of one entry below out_folder, or empty when the entry's
// names would lead outside it.
static fs::path export_target(const fs::path& out_folder, const CatalogEntry& entry, const std::string& model_name)
{
    const fs::path folder = path_from_narrow(entry.relative_path).parent_path();
    const fs::path file   = path_from_narrow(model_name + ".glb");
    if (!folder.empty() && !stays_inside(folder)) return fs::path();
    if (!stays_inside(file) || file.has_parent_path()) return fs::path();
    return out_folder / folder / file;
}

// What became of one catalog entry.
enum class ExportOutcome : uint8_t { PENDING, NOT_LOADED, NOT_WRITTEN, WRITTEN };

// Loads (going on from `plan` when one is given), exports and releases one
// model; `loaded` hears of the model between the two.
template <class Loaded>
static ExportOutcome export_entry(const CatalogEntry& entry, const fs::path& out, bool in_place, Loaded loaded,
                                  StudioLoadPlan* plan = nullptr)
{
    StudioModel model;
    const bool ok_load =
        plan ? load_planned_studio_model(model, *plan) : load_studio_model(model, entry.full_path, WITH_TEXTURES);
    if (!ok_load) return ExportOutcome::NOT_LOADED;
    loaded(model);
    const fs::path target = export_target(out, entry, model.name);
    if (target.empty()) return ExportOutcome::NOT_WRITTEN;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    ExportOptions options;  // the first submodel of every body part, skin 0
    options.in_place = in_place;
    std::string error;  // thrown away: the count tells
    const bool ok = export_glb(model, options, target.string(), &error);
    return ok ? ExportOutcome::WRITTEN : ExportOutcome::NOT_WRITTEN;
}

// The progress line comes after the attempt, only for a model that loaded.
static void report_progress(bool verbose, size_t j, size_t total, ExportOutcome outcome)
{
    if (verbose && j % 25 == 0 && outcome != ExportOutcome::NOT_LOADED)
        std::fprintf(stderr, "[export] %zu / %zu\n", j, total);
}

// Memory that one model costs while it is exported, as a multiple of what
// its load holds: the model, then the export's own lists and the images it
// streams out. The large bench model peaks at about 1.2 times its load
// cost; the rest leaves room for DDS and material textures that the model
// file does not show.
static const uint64_t EXPORT_COST_FACTOR = 3;

// The workers share one pool of MEMORY_BUDGET bytes. Models are handed out
// and reserved in catalog order: the next model works out its cost (the
// files it reads for that are the only memory outside the pool, one model
// at a time, and its load decodes those same bytes) and waits until the
// models in flight leave room for it; one that alone
// exceeds the pool waits until it is alone. A model that will not load
// reserves nothing and is not loaded again. Once loaded, a model that holds
// more than its file said (DDS textures larger than its own) raises its
// reservation without waiting, so the models after it wait longer.
struct ExportPool {
    const std::vector<CatalogEntry>* catalog = nullptr;
    fs::path out;
    bool in_place = true;
    std::mutex lock;
    std::condition_variable changed;
    size_t next_job   = 0;  // next catalog index a worker takes
    size_t next_grant = 0;  // the index whose reservation comes next
    uint64_t reserved = 0;  // bytes reserved by the models in flight
    size_t running    = 0;  // models in flight
    std::vector<ExportOutcome> outcomes;
};

static void export_worker(ExportPool& pool)
{
    const size_t total = pool.catalog->size();
    for (;;) {
        size_t j = 0;
        {
            std::unique_lock<std::mutex> hold(pool.lock);
            if (pool.next_job >= total) return;
            j = pool.next_job++;
            pool.changed.wait(hold, [&] { return pool.next_grant == j; });
        }
        const CatalogEntry& entry = (*pool.catalog)[j];
        uint64_t bytes            = 0;
        StudioLoadPlan plan;  // the files read here are the ones the load decodes
        const bool loads    = studio_model_load_cost(entry.full_path, WITH_TEXTURES, bytes, &plan);
        const uint64_t cost = bytes * EXPORT_COST_FACTOR;  // bytes stay within the budget when the model loads
        if (loads) {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.changed.wait(hold, [&] { return pool.running == 0 || fits_budget(pool.reserved, cost); });
            pool.reserved += cost;
            pool.running += 1;
        }
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.next_grant += 1;
        }
        pool.changed.notify_all();
        uint64_t reservation   = cost;
        auto raise_reservation = [&](const StudioModel& model) {
            const uint64_t held = studio_model_bytes(model) * EXPORT_COST_FACTOR;
            if (held <= reservation) return;
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.reserved += held - reservation;
            reservation = held;
        };
        const ExportOutcome outcome =
            loads ? export_entry(entry, pool.out, pool.in_place, raise_reservation, &plan) : ExportOutcome::NOT_LOADED;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (loads) {
                pool.reserved -= reservation;
                pool.running -= 1;
            }
            pool.outcomes[j] = outcome;
        }
        pool.changed.notify_all();
    }
}

int export_all_models_with(ViewerState& state, const std::string& out_folder, bool verbose, int workers)
{
    std::error_code ec;
    const fs::path out = path_from_narrow(out_folder);
    fs::create_directories(out, ec);
    const size_t total = state.library.catalog.size();
    int count          = 0;
    if (workers <= 1 || total <= 1) {
        for (size_t j = 0; j < total; ++j) {
            const ExportOutcome outcome =
                export_entry(state.library.catalog[j], out, state.in_place, [](const StudioModel&) {});
            report_progress(verbose, j, total, outcome);
            if (outcome == ExportOutcome::WRITTEN) ++count;
        }
        return count;
    }

    ExportPool pool;
    pool.catalog  = &state.library.catalog;
    pool.out      = out;
    pool.in_place = state.in_place;
    pool.outcomes.assign(total, ExportOutcome::PENDING);
    std::vector<std::thread> threads;
    for (int k = 0; k < workers && static_cast<size_t>(k) < total; ++k)
        threads.emplace_back(export_worker, std::ref(pool));
    // Progress and count in catalog order, as each model's outcome arrives.
    for (size_t j = 0; j < total; ++j) {
        ExportOutcome outcome;
        {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.changed.wait(hold, [&] { return pool.outcomes[j] != ExportOutcome::PENDING; });
            outcome = pool.outcomes[j];
        }
        report_progress(verbose, j, total, outcome);
        if (outcome == ExportOutcome::WRITTEN) ++count;
    }
    for (std::thread& t : threads) t.join();
    return count;
}

int export_all_models(ViewerState& state, const std::string& out_folder, bool verbose)
{
    // The material step's log lines come from inside a load: they keep their
    // place among the progress lines only when the models go one at a time.
    const int workers = std::getenv("QVX_LOG") ? 1 : EXPORT_WORKERS;
    return export_all_models_with(state, out_folder, verbose, workers);
}
