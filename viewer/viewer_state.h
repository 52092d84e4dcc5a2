// viewer_state.h - ViewerState, the viewer's whole working state, and the
// records it holds: CatalogCategory, CatalogEntry, DrawBatch and the
// sub-records that group its fields (CatalogState, GearState, ViewSettings,
// OrbitCamera, GpuObjects, FrameScratch).
//
// One ViewerState lives in main for the whole run and is passed by reference
// to every viewer operation; it is never copied. The shown model, its choices
// and its animation sit in ViewerState itself; everything else is in the
// sub-record of its concern.
#pragma once

#include "model/studio_model.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The catalog's groups, in the "Models" list's order; CATALOG_CATEGORIES
// holds their display texts at the same indices. None: an entry made
// without a category, listed in no group.
enum class CatalogCategory : int32_t {
    Characters,
    CharacterParts,
    FirstPersonWeapons,
    Weapons,
    NpcsAndHostages,
    PropsAndEffects,
    Quellmark,
    Ferrowind,
    None,
};

struct CatalogEntry {
    std::string relative_path;  // relative to the game root, '/' separators
    std::string full_path;      // as the directory walk produced it
    std::string stem;           // file name without its last extension
    CatalogCategory category = CatalogCategory::None;
};

struct DrawBatch {
    int32_t texture_index = -1;  // negative = untextured
    int32_t first_vertex  = 0;
    int32_t vertex_count  = 0;
};

// The game data: the root, its catalog and which entry is shown.
struct CatalogState {
    std::filesystem::path game_root;
    std::vector<CatalogEntry> catalog;
    int32_t selected_index   = -1;
    char search_text[128]    = {};     // the "Models" search box
    bool reveal_selected_row = false;  // Up/Down chose the model: the list opens its group and scrolls to it
};

// Character gear of the selected body model and the caches of its parts.
struct GearState {
    bool has_gear        = false;
    char body_letters[2] = {0, 0};
    std::vector<std::vector<std::string>> gear_parts;
    std::vector<int32_t> gear_choices;
    bool show_test_parts = false;
    std::map<std::string, bool> test_part_cache;
    std::map<std::string, StudioModel> part_model_cache;
};

// How the scene is drawn: the display switches.
struct ViewSettings {
    bool show_textures     = true;
    bool shading           = true;
    bool wireframe         = false;
    bool show_skeleton     = false;
    bool show_bone_names   = false;
    bool show_attachments  = false;
    bool show_hit_boxes    = false;
    bool show_grid         = true;
    bool show_bounding_box = false;
    bool pixelated         = false;
    bool hide_panels       = false;
    bool backface_culling  = true;
    Float3 background_colour{0.20f, 0.22f, 0.25f};
};

// The orbit camera: angles in degrees, the distance from the target in model units.
struct OrbitCamera {
    float yaw      = 30.0f;
    float pitch    = 15.0f;
    float distance = 100.0f;
    Float3 target;
};

// OpenGL objects: made by init_renderer, the textures replaced by each upload.
struct GpuObjects {
    std::vector<uint32_t> gl_textures;
    bool textures_dirty   = false;  // display model's textures changed: upload before the next drawn frame
    uint32_t mesh_program = 0;
    uint32_t line_program = 0;
    uint32_t mesh_vao     = 0;
    uint32_t mesh_vbo     = 0;
    uint32_t line_vao     = 0;
    uint32_t line_vbo     = 0;
};

// Rebuilt by every drawn frame; the panels read what the last frame left.
struct FrameScratch {
    std::vector<Matrix4> bone_matrices;
    std::vector<float> draw_vertices;  // DrawVertex records, 8 floats each
    std::vector<DrawBatch> draw_batches;
    std::vector<float> line_vertices;       // LineVertex records, 6 floats each
    std::vector<Float3> skinned_positions;  // scratch of build_draw_vertices: one submodel
    std::vector<Float3> skinned_normals;    // skinned at a time, storage kept between frames
    Matrix4 view_projection;
    int32_t viewport_width  = 1280;
    int32_t viewport_height = 800;
};

struct ViewerState {
    CatalogState library;
    // The shown model, its choices and its animation.
    StudioModel display_model;
    StudioModel base_model;
    std::string load_error;
    std::vector<int32_t> body_choices;
    int32_t colour_set = 1;
    int32_t skin       = 0;
    int32_t sequence   = 0;
    float frame        = 0.0f;
    float speed        = 1.0f;
    bool playing       = true;
    bool loop          = true;
    bool in_place      = true;
    std::string status_text;

    GearState gear;
    ViewSettings view;
    OrbitCamera camera;
    GpuObjects gpu;
    FrameScratch scratch;
};
