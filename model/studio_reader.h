// studio_reader.h - reads an IDST version 10 studio model with its texture
// (<name>T.mdl) and sequence-group (<name>NN.mdl) companions.
//
// Entry points: load_studio_model, studio_model_load_cost,
// load_planned_studio_model, read_whole_file, strip_extension,
// resolve_skin_texture, looks_like_sphere.
// The Euler conversion of every decoded rotation, angles_to_quaternion, is
// in pose.h.
#pragma once

#include "studio_model.h"

#include <memory>
#include <string>
#include <vector>

// Process-wide: read by the loader's last step; the viewer's checkbox writes it.
extern bool use_game_materials;

// Fills a freshly constructed model. False with model.error set on failure.
bool load_studio_model(StudioModel& model, const std::string& path, bool with_textures);
// Values for with_textures: decode the textures too, or read the model alone.
const bool WITH_TEXTURES    = true;
const bool WITHOUT_TEXTURES = false;

// The loader's first steps, kept by studio_model_load_cost when they pass:
// the files read, the header checks and the decoded size.
struct LoadPlan;
struct StudioLoadPlan {
    std::string path;
    bool with_textures = true;
    std::shared_ptr<LoadPlan> steps;  // null: nothing kept
};

// The loader's own first steps, without decoding: `bytes` = the model file
// and texture file bytes plus the decoded size that the loader checks
// against the budget (DDS replacements and the material step may add to
// it). False when load_studio_model would fail in those steps: the file
// cannot be read, is no studio model, has another version, too many bones,
// or a decoded size beyond the budget.
bool studio_model_load_cost(const std::string& path, bool with_textures, uint64_t& bytes,
                            StudioLoadPlan* keep = nullptr);

// Goes on from the steps studio_model_load_cost kept, with the bytes it read
// (the files are not read again), to the same model load_studio_model
// gives; without kept steps, load_studio_model itself. The steps are used up.
bool load_planned_studio_model(StudioModel& model, StudioLoadPlan& plan);

// The path without its last extension (only when the '.' is in the file name).
std::string strip_extension(const std::string& path);

// Texture index of a mesh's skin reference under skin family `skin`;
// negative = no texture.
int resolve_skin_texture(const StudioModel& model, int skin_ref, int skin);

// True when the model's vertices lie on a sphere (unfinished test parts).
bool looks_like_sphere(const StudioModel& model);
