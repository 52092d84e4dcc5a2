// materials.cpp - the game's .qvx material files and colour sets.
//
// Entry points:
//   apply_game_materials  last step of a textured load: one DDS texture per
//                         mesh from its material, pointed at through the skin table
//   count_colour_sets     largest number of colour sets of any texture, at least 1
//   apply_colour_set      loads one colour set into every texture that has them
// The .mdl pixel patch (patch_with_mdl_pixels, apply_keep_mdl_mask) is in
// qvx_patch.cpp.
//
// Index:
//   [SECTION] File header and parameter records
//   [SECTION] Material groups and flags
//   [SECTION] Meshes and their current textures
//   [SECTION] apply_game_materials
//   [SECTION] Colour sets

#include "materials.h"

#include "base/files.h"
#include "base/little_endian.h"
#include "budget.h"
#include "dds.h"
#include "studio_reader.h"
#include "studio_size.h"

#include <cstdlib>
#include <cstring>
#include <map>

//-----------------------------------------------------------------------------
// [SECTION] File header and parameter records
//-----------------------------------------------------------------------------

static const uint64_t QVX_MIN_SIZE      = 132;
static const uint32_t QVX_VERSION_FIRST = 1000;
static const uint32_t QVX_VERSION_LAST  = 1004;
static const uint64_t QVX_PARAM_SIZE    = 64;
static const uint64_t QVX_TEXT_SIZE     = 32;

struct QvxHeader {
    uint64_t params_offset = 0;
    uint64_t params_size   = 0;
    uint64_t flags_offset  = 0;
    uint64_t flags_size    = 0;
};

static bool read_qvx_header(const std::vector<uint8_t>& file, QvxHeader& header)
{
    const int64_t size = static_cast<int64_t>(file.size());
    if (static_cast<uint64_t>(size) < QVX_MIN_SIZE) return false;
    uint32_t version = read_u32_le(file, 0);
    if (version < QVX_VERSION_FIRST || version > QVX_VERSION_LAST) return false;
    int64_t params_offset = read_i32_le(file, 20);
    int64_t params_size   = read_i32_le(file, 24);
    int64_t flags_offset  = read_i32_le(file, 28);
    int64_t flags_size    = read_i32_le(file, 32);
    if (params_offset < 0 || params_offset > size) return false;
    if (params_size < 0 || params_size > size - params_offset ||
        params_size % static_cast<int64_t>(QVX_PARAM_SIZE) != 0)
        return false;
    if (flags_offset < 0 || flags_offset > size) return false;
    if (flags_size < 0 || flags_size > size - flags_offset) return false;
    header.params_offset = static_cast<uint64_t>(params_offset);
    header.params_size   = static_cast<uint64_t>(params_size);
    header.flags_offset  = static_cast<uint64_t>(flags_offset);
    header.flags_size    = static_cast<uint64_t>(flags_size);
    return true;
}

// Text of at most 32 bytes, ending at its first NUL or at the end of the file.
static std::string qvx_text(const std::vector<uint8_t>& file, uint64_t at)
{
    std::string out;
    for (uint64_t k = 0; k < QVX_TEXT_SIZE && at + k < file.size(); k++) {
        char c = static_cast<char>(file[at + k]);
        if (c == '\0') break;
        out.push_back(c);
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Material groups and flags
//-----------------------------------------------------------------------------

typedef std::vector<std::string> MaterialGroup;  // base map, then one map per further colour set

static std::vector<MaterialGroup> read_material_groups(const std::vector<uint8_t>& file, const QvxHeader& header)
{
    std::vector<MaterialGroup> groups;
    const uint64_t count = header.params_size / QVX_PARAM_SIZE;
    for (uint64_t r = 0; r < count; r++) {
        const uint64_t at = header.params_offset + r * QVX_PARAM_SIZE;
        std::string key   = qvx_text(file, at);
        size_t p          = key.find("diffuseMap");
        if (p == std::string::npos) continue;
        std::string value = qvx_text(file, at + QVX_TEXT_SIZE);
        if (p > 0) {
            int n = std::atoi(key.substr(0, p).c_str());
            if (n != 0 && !groups.empty()) {
                groups.back().push_back(value);
                continue;
            }
        }
        groups.push_back(MaterialGroup{value});
    }
    return groups;
}

static bool material_alpha_tested(const std::vector<uint8_t>& file, const QvxHeader& header, uint64_t material,
                                  uint64_t material_count)
{
    if (material_count == 0) return false;
    const uint64_t stride = header.flags_size / material_count;
    if (stride < 4 || header.flags_size % material_count != 0) return false;
    const uint64_t at = header.flags_offset + material * stride;
    if (at + 4 > file.size()) return false;
    return read_u32_le(file, static_cast<int64_t>(at)) == 1;
}

//-----------------------------------------------------------------------------
// [SECTION] Meshes and their current textures
//-----------------------------------------------------------------------------

static std::vector<Mesh*> collect_meshes(StudioModel& model)
{
    std::vector<Mesh*> meshes;
    for (BodyPart& part : model.body_parts)
        for (Submodel& sub : part.submodels)
            for (Mesh& mesh : sub.meshes) meshes.push_back(&mesh);
    return meshes;
}

// Texture index a mesh's reference gives through skin family 0 (or the
// reference itself without families); -1 when it names no texture.
static int32_t current_texture_index(const StudioModel& model, const Mesh& mesh)
{
    int64_t index = mesh.skin_ref;
    if (!model.skin_families.empty()) {
        const SkinFamily& family = model.skin_families[0];
        if (mesh.skin_ref < 0 || static_cast<size_t>(mesh.skin_ref) >= family.size()) return -1;
        index = family[static_cast<size_t>(mesh.skin_ref)];
    }
    if (index < 0 || static_cast<uint64_t>(index) >= model.textures.size()) return -1;
    return static_cast<int32_t>(index);
}

static void repoint_mesh(StudioModel& model, Mesh& mesh, int32_t texture_index)
{
    if (model.skin_families.empty()) {
        int32_t n = 0;
        for (BodyPart& part : model.body_parts)
            for (Submodel& sub : part.submodels)
                for (Mesh& m : sub.meshes)
                    if (m.skin_ref >= 0 && m.skin_ref + 1 > n) n = m.skin_ref + 1;
        SkinFamily identity(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; k++) identity[static_cast<size_t>(k)] = k;
        model.skin_families.push_back(identity);
    }
    const int32_t length = static_cast<int32_t>(model.skin_families[0].size());
    for (SkinFamily& family : model.skin_families) family.push_back(texture_index);
    mesh.skin_ref = length;
}

static bool has_alpha_below_128(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] < 128) return true;
    return false;
}

static bool same_aspect(const Texture& old_texture, const Texture& new_texture)
{
    if (old_texture.width == 0) return true;
    return static_cast<int64_t>(old_texture.height) * new_texture.width ==
           static_cast<int64_t>(old_texture.width) * new_texture.height;
}

//-----------------------------------------------------------------------------
// [SECTION] apply_game_materials
//-----------------------------------------------------------------------------

// Builds the texture for one material from the mesh's current texture;
// -1 when there is none to build from, the map does not decode, or the
// model's textures would pass the decode budget (`held` counts their bytes:
// many materials naming one large map must not multiply it without bound).
static int32_t make_material_texture(StudioModel& model, const Mesh& mesh, const std::vector<std::string>& paths,
                                     bool alpha_tested, uint64_t& held)
{
    const int32_t current = current_texture_index(model, mesh);
    if (current < 0 || model.textures[static_cast<size_t>(current)].base_width == 0) return -1;
    const Texture& old_texture = model.textures[static_cast<size_t>(current)];
    Texture texture;
    texture.name        = old_texture.name;
    texture.flags       = old_texture.flags;
    texture.base_width  = old_texture.base_width;
    texture.base_height = old_texture.base_height;
    if (!load_dds_into_texture(paths[0], texture)) return -1;
    if (alpha_tested && has_alpha_below_128(texture.rgba)) texture.flags |= TEXTURE_FLAG_MASKED;
    if (paths.size() >= 2) texture.colour_set_paths = paths;
    patch_with_mdl_pixels(old_texture, texture);
    apply_keep_mdl_mask(texture);
    const uint64_t bytes = studio_file::texture_bytes(texture);
    if (!fits_budget(held, bytes)) return -1;
    held += bytes;
    model.textures.push_back(std::move(texture));  // old_texture is not used past here
    return static_cast<int32_t>(model.textures.size()) - 1;
}

void apply_game_materials(StudioModel& model, const std::string& model_path)
{
    std::vector<uint8_t> file;
    if (!read_whole_file(strip_extension(model_path) + ".qvx", file)) return;
    QvxHeader header;
    if (!read_qvx_header(file, header)) return;
    const std::vector<MaterialGroup> groups = read_material_groups(file, header);
    std::vector<Mesh*> meshes               = collect_meshes(model);
    if (groups.empty() || groups.size() != meshes.size()) return;

    std::map<std::string, int32_t> cache;  // material key -> texture index, -1 = failed
    uint64_t held = studio_file::texture_bytes_held(model);
    for (size_t i = 0; i < meshes.size(); i++) {
        Mesh& mesh              = *meshes[i];
        const bool alpha_tested = material_alpha_tested(file, header, i, groups.size());
        std::vector<std::string> paths;
        for (const std::string& name : groups[i]) paths.push_back(find_dds_for_texture(model_path, name));
        if (paths[0].empty()) continue;
        for (std::string& path : paths)
            if (path.empty()) path = paths[0];

        std::string key = paths[0];
        if (alpha_tested) key += "|a";
        for (const std::string& path : paths) key += "|" + path;

        auto found    = cache.find(key);
        int32_t index = found != cache.end() ? found->second : -1;
        if (found == cache.end()) {
            index      = make_material_texture(model, mesh, paths, alpha_tested, held);
            cache[key] = index;
        }
        if (index < 0) continue;
        // A cache hit comes from another mesh: this one may have no texture.
        const int32_t current = current_texture_index(model, mesh);
        if (current < 0) continue;
        if (!same_aspect(model.textures[static_cast<size_t>(current)], model.textures[static_cast<size_t>(index)]))
            continue;
        repoint_mesh(model, mesh, index);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Colour sets
//-----------------------------------------------------------------------------

size_t count_colour_sets(const StudioModel& model)
{
    size_t most = 1;
    for (const Texture& texture : model.textures)
        if (texture.colour_set_paths.size() > most) most = texture.colour_set_paths.size();
    return most;
}

void apply_colour_set(StudioModel& model, int32_t index, uint64_t held)
{
    uint64_t total = studio_model_bytes(model);
    for (Texture& texture : model.textures) {
        const size_t count = texture.colour_set_paths.size();
        if (count == 0) continue;
        size_t k = index < 0 ? 0 : static_cast<size_t>(index);
        if (k > count - 1) k = count - 1;
        std::vector<uint8_t> file;
        if (!read_whole_file(texture.colour_set_paths[k], file)) continue;
        const uint64_t now = texture.rgba.size(), next = dds_rgba_bytes(file);
        if (next > now && !fits_budget(held, total + (next - now))) continue;
        if (decode_dds_into_texture(file, texture)) {
            apply_keep_mdl_mask(texture);
            total = total - now + next;
        }
    }
}
