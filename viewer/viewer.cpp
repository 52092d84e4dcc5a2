// viewer.cpp - BrakmarModelViewer's main: reads the command line, finds the
// game root, then prints the usage line, runs a headless export, or opens
// the window (run_window_road: the window module, or run_windowed).
//
// Usage: BrakmarModelViewer [GAME_FOLDER] [options]
//   --game DIR          game folder to try first (a bare word does the same)
//   --model NAME        model by relative path or file stem
//   --seq N|NAME        starting sequence               (window only)
//   --frame F           starting frame                  (window only)
//   --yaw DEG           camera yaw, when above -999      (window only)
//   --pitch DEG         camera pitch, when above -999    (window only)
//   --skin N            skin family
//   --body A,B,...      submodel per body part          (window only)
//   --parts random|A,B  gear parts: a random outfit or part names
//   --gear N            colour set from 1 (applied when 2 or more)
//   --wire, --skeleton, --notex                         (window only)
//   --root-motion       show and export root motion
//   --size WxH          window size (default 1400x860)
//   --shot FILE.png     render one frame to a PNG file and quit
//   --export FILE.glb   export the model; headless unless --shot is given
//   --export-all DIR    export every model under DIR, headless
//   --help, -h          print the usage line
// The game root is game/brakmar2/linux: under the game folder (also the
// folder itself, or its brakmar2/linux), beside or up to two levels above
// the program, or in the current folder; it must hold tarnhold/models.
// Headless exports end with 1 when no game root is found; --export-all
// otherwise always ends with 0.
//
// The words are read by read_command_line (options.cpp).
//
// Index
// - Game root
// - Headless exports
// - main

#include "batch_heap.h"
#include "catalog.h"
#include "exe_folder.h"
#include "gear.h"
#include "options.h"
#include "viewer_state.h"
#include "window_module.h"

#include "model/budget.h"
#include "model/gltf.h"
#include "model/materials.h"
#include "model/merge.h"
#include "base/files.h"
#include "base/game_root.h"
#include "model/studio_reader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// Game root
//-----------------------------------------------------------------------------

static bool holds_models(const fs::path& candidate)
{
    std::error_code ec;
    return fs::is_directory(candidate / "tarnhold" / "models", ec);
}

// The first candidate holding tarnhold/models, weakly canonical; empty when
// none does.
static fs::path find_game_root(const std::string& game)
{
    const fs::path given = game.empty() ? fs::path() : path_from_narrow(game);
    const fs::path exe   = get_exe_folder();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd.clear();  // a failed query still gives a candidate, under an empty base
    for (const fs::path& c : game_root_candidates(given, exe, {cwd})) {
        if (!holds_models(c)) continue;
        fs::path root = fs::weakly_canonical(c, ec);
        return ec || root.empty() ? c : root;  // the folder exists: keep it as given if resolving fails
    }
    return fs::path();
}

//-----------------------------------------------------------------------------
// Headless exports
//-----------------------------------------------------------------------------

// One number per slot with candidates: slot 0 always takes a part, later
// slots may take none (k == count).
static void collect_random_parts(ViewerState& state, std::vector<const StudioModel*>& parts)
{
    std::srand(7);
    for (size_t slot = 0; slot < state.gear.gear_parts.size(); ++slot) {
        const std::vector<int32_t> candidates = fitting_parts(state, slot);
        if (candidates.empty()) continue;
        const unsigned r   = static_cast<unsigned>(std::rand());
        const size_t count = candidates.size();
        const size_t k     = slot == 0 ? r % count : r % (count + 1);
        if (k == count) continue;
        if (const StudioModel* m =
                get_part_model(state, state.gear.gear_parts[slot][static_cast<size_t>(candidates[k])]))
            parts.push_back(m);
    }
}

// Comma-separated stems, any letter case: every listed part of that stem,
// from every slot; a repeated name adds its parts again.
static void collect_named_parts(ViewerState& state, const std::string& names, std::vector<const StudioModel*>& parts)
{
    for (const std::string& name : split_part_names(names))
        for (const std::vector<std::string>& slot : state.gear.gear_parts)
            for (const std::string& path : slot)
                if (lower_copy(part_stem(path)) == name)
                    if (const StudioModel* m = get_part_model(state, path)) parts.push_back(m);
}

static int export_one_model(ViewerState& state, const ViewerOptions& o)
{
    const int index = find_catalog_entry(state.library.catalog, o.model);
    if (index < 0) {
        std::fprintf(stderr, "model %s not found\n", o.model.c_str());
        return 1;
    }
    StudioModel model;
    if (!load_studio_model(model, state.library.catalog[index].full_path, WITH_TEXTURES)) {
        std::fprintf(stderr, "%s\n", model.error.c_str());
        return 1;
    }
    if (!o.parts.empty()) {
        state.library.selected_index = index;
        build_gear_lists(state);
        std::vector<const StudioModel*> parts;
        if (o.parts == "random") collect_random_parts(state, parts);
        else collect_named_parts(state, o.parts, parts);
        uint64_t held = studio_model_bytes(model);
        for (const StudioModel* part : parts) held += studio_model_bytes(*part);
        if (!merge_part_models(model, model, parts, held)) {
            std::fprintf(stderr, "gear parts too large to merge (%llu MiB)\n",
                         static_cast<unsigned long long>(whole_mib(held + merged_model_bytes(model, parts))));
            return 1;
        }
    }
    if (o.gear >= 2) apply_colour_set(model, o.gear - 1);
    ExportOptions export_options;  // the first submodel of every body part
    export_options.skin     = o.skin;
    export_options.in_place = state.in_place;
    std::string error, detail;
    if (!export_glb(model, export_options, o.export_path, &error, &detail)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
        return 1;
    }
    std::printf("exported %s\n", o.export_path.c_str());
    return 0;
}

static int run_headless(const ViewerOptions& o, const fs::path& root)
{
    if (root.empty()) {
        std::fprintf(stderr, "game files not found (run build.bat first, or pass --game DIR)\n");
        return 1;
    }
    prepare_batch_heap(static_cast<size_t>(64) << 20);
    ViewerState state;
    state.in_place          = !o.root_motion;
    state.library.game_root = root;
    state.library.catalog   = build_catalog(root);
    if (!o.export_all.empty()) {
        const int n = export_all_models(state, o.export_all, true);
        std::printf("exported %d of %zu models to %s\n", n, state.library.catalog.size(), o.export_all.c_str());
        return 0;
    }
    return export_one_model(state, o);
}

//-----------------------------------------------------------------------------
// main
//-----------------------------------------------------------------------------

int main(int argc, char** argv)
{
    ViewerOptions options;
    if (!read_command_line(argc, argv, options)) {
        std::puts("see the top of viewer / README for options");
        return 0;
    }
    const fs::path root = find_game_root(options.game);
    if (!options.export_all.empty() || (!options.export_path.empty() && options.shot.empty()))
        return run_headless(options, root);
    return run_window_road(options, root);
}
