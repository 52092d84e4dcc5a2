// selection.cpp - the viewer's verbs on the one ViewerState: choosing the shown
// model, screenshots of the 3D view and the export of the shown model.
//
// Entry points: select_model, make_screenshot_path, save_screenshot,
// get_exports_folder, view_export_options, export_current_model.
//
// Screenshots go to "screenshots" and single exports to "exports", both in
// the program's folder; the folders are created on demand.
#include "selection.h"

#include "catalog.h"
#include "exe_folder.h"
#include "gear.h"
#include "gl_api.h"
#include "renderer.h"

#include "model/budget.h"
#include "model/gltf.h"
#include "model/materials.h"
#include "base/files.h"
#include "model/png.h"
#include "model/studio_reader.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates folder and its parents; a failure shows later as a failed write.
void create_folder_quietly(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
}

// Index of the first sequence whose lower-cased name contains "idle", else 0.
int32_t find_idle_sequence(const StudioModel& model)
{
    for (size_t k = 0; k < model.sequences.size(); ++k)
        if (lower_copy(model.sequences[k].name).find("idle") != std::string::npos) return static_cast<int32_t>(k);
    return 0;
}

// The window holds the model twice (base and display) and the GL textures
// hold its pixels once more.
bool fits_shown_model(const StudioModel& model)
{
    const uint64_t bytes = studio_model_bytes(model);
    uint64_t pixels      = 0;
    for (const Texture& t : model.textures) pixels += t.rgba.size();
    return fits_budget(bytes, bytes) && fits_budget(2 * bytes, pixels);
}

// Keeps what a failed load keeps (path, name, eye, hull) and says why.
void refuse_shown_model(ViewerState& state)
{
    uint64_t need = 2 * studio_model_bytes(state.base_model);
    StudioModel empty;
    empty.path             = state.base_model.path;
    empty.name             = state.base_model.name;
    empty.eye_position     = state.base_model.eye_position;
    empty.hull_min         = state.base_model.hull_min;
    empty.hull_max         = state.base_model.hull_max;
    state.base_model       = std::move(empty);
    state.load_error       = "model too large to show (" + std::to_string(whole_mib(need)) + " MiB)";
    state.base_model.error = state.load_error;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------
void select_model(ViewerState& state, int index)
{
    if (state.library.catalog.empty()) return;
    const int count = static_cast<int>(state.library.catalog.size());
    if (index < 0) index = count - 1;
    else if (index >= count) index = 0;
    state.library.selected_index = index;

    state.base_model = StudioModel();
    state.load_error.clear();
    if (!load_studio_model(state.base_model, state.library.catalog[static_cast<size_t>(index)].full_path,
                           WITH_TEXTURES))
        state.load_error = state.base_model.error;  // the model is shown anyway
    else if (!fits_shown_model(state.base_model)) refuse_shown_model(state);

    state.display_model = state.base_model;
    if (state.colour_set > 1)
        apply_colour_set(state.display_model, state.colour_set - 1, studio_model_bytes(state.base_model));
    build_gear_lists(state);

    state.body_choices.assign(state.display_model.body_parts.size(), 0);
    state.skin     = 0;
    state.frame    = 0.0f;
    state.sequence = find_idle_sequence(state.display_model);

    mark_textures_dirty(state);
    frame_model(state);
}

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------
std::string make_screenshot_path(const ViewerState& state)
{
    const fs::path folder = get_exe_folder() / "screenshots";
    create_folder_quietly(folder);

    char time_text[32]    = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(time_text, sizeof(time_text), "%Y%m%d-%H%M%S", local);

    const std::string base = state.library.selected_index < 0 ? std::string("viewer") : state.display_model.name;
    return (folder / path_from_narrow(base + "-" + time_text + ".png")).string();
}

bool save_screenshot(const ViewerState& state, const std::string& path)
{
    const int32_t width  = state.scratch.viewport_width;  // of the frame just drawn
    const int32_t height = state.scratch.viewport_height;
    // An empty view has nothing to save: no read, no file.
    if (width <= 0 || height <= 0) return false;
    if (!GlApi.glPixelStorei || !GlApi.glReadPixels) return false;  // no context

    const uint64_t pixel_count =
        static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint64_t>(static_cast<uint32_t>(height));
    if (pixel_count > SIZE_MAX / 3) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(pixel_count * 3), 0);

    GlApi.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GlApi.glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    const std::vector<uint8_t> png = encode_png(pixels.data(), width, height, 3, true);
    if (png.empty()) return false;  // the encoder refused the image
    return write_whole_file(path, png);
}

// ---------------------------------------------------------------------------
// Export of the shown model
// ---------------------------------------------------------------------------
std::string get_exports_folder()
{
    const fs::path folder = get_exe_folder() / "exports";
    create_folder_quietly(folder);
    return folder.string();
}

ExportOptions view_export_options(const ViewerState& state)
{
    ExportOptions options;
    options.body_choices = state.body_choices;
    options.skin         = state.skin;
    options.in_place     = state.in_place;
    options.held         = viewer_held_bytes(state);
    return options;
}

void export_current_model(ViewerState& state)
{
    if (state.library.selected_index < 0 || !state.load_error.empty()) return;

    const std::string path =
        (path_from_narrow(get_exports_folder()) / path_from_narrow(state.display_model.name + ".glb")).string();
    std::string error, detail;
    const bool ok     = export_glb(state.display_model, view_export_options(state), path, &error, &detail);
    state.status_text = ok ? "Exported " + path : "Export failed: " + error;
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());  // what the status line cannot hold
}
