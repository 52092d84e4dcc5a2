// viewer_state.h - ViewerState, the viewer's whole working state, and the
// small records it holds (CatalogCategory, CatalogEntry, DrawBatch).
//
// One ViewerState lives in main for the whole run and is passed by reference
// to every viewer operation; it is never copied.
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
    int32_t texture_index = -1; // negative = untextured
    int32_t first_vertex = 0;
    int32_t vertex_count = 0;
};

struct ViewerState {
    std::filesystem::path game_root;
    std::vector<CatalogEntry> catalog;
    int32_t selected_index = -1;
    StudioModel display_model;
    StudioModel base_model;
    bool has_gear = false;
    char body_letters[2] = {0, 0};
    std::vector<std::vector<std::string>> gear_parts;
    std::vector<int32_t> gear_choices;
    int32_t colour_set = 1;
    bool show_test_parts = false;
    std::map<std::string, bool> test_part_cache;
    std::map<std::string, StudioModel> part_model_cache;
    std::string load_error;
    std::vector<uint32_t> gl_textures;
    bool textures_dirty = false;  // display model's textures changed: upload before the next drawn frame
    std::vector<int32_t> body_choices;
    int32_t skin = 0;
    int32_t sequence = 0;
    float frame = 0.0f;
    float speed = 1.0f;
    bool playing = true;
    bool loop = true;
    bool in_place = true;
    bool show_textures = true;
    bool shading = true;
    bool wireframe = false;
    bool show_skeleton = false;
    bool show_bone_names = false;
    bool show_attachments = false;
    bool show_hit_boxes = false;
    bool show_grid = true;
    bool show_bounding_box = false;
    bool pixelated = false;
    bool hide_panels = false;
    bool reveal_selected_row = false;  // Up/Down chose the model: the list opens its group and scrolls to it
    bool backface_culling = true;
    float yaw = 30.0f;
    float pitch = 15.0f;
    float distance = 100.0f;
    Float3 target;
    Float3 background_colour{0.20f, 0.22f, 0.25f};
    std::string status_text;
    char search_text[128] = {};
    uint32_t mesh_program = 0;
    uint32_t line_program = 0;
    uint32_t mesh_vao = 0;
    uint32_t mesh_vbo = 0;
    uint32_t line_vao = 0;
    uint32_t line_vbo = 0;
    std::vector<Matrix4> bone_matrices;
    std::vector<float> draw_vertices;   // DrawVertex records, 8 floats each
    std::vector<DrawBatch> draw_batches;
    std::vector<float> line_vertices;   // LineVertex records, 6 floats each
    std::vector<Float3> skinned_positions;  // scratch of build_draw_vertices: one submodel
    std::vector<Float3> skinned_normals;    // skinned at a time, storage kept between frames
    Matrix4 view_projection;
    int32_t viewport_width = 1280;
    int32_t viewport_height = 800;
};
