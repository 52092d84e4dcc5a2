// model_checks.h - what the model fuzz targets check on a loaded model: the
// record invariants every caller relies on, and an export whose file must
// pass check_glb_bytes. A failure traps.
//
// Entry points: check_model, export_and_check.
#pragma once

#include "fuzz_common.h"
#include "glb_check.h"

#include "model/gltf.h"
#include "model/studio_reader.h"

#include <string>
#include <vector>

namespace fuzz {

// The invariants of the model records, and the queries on whatever loaded.
// A merged model holds the body parts of the base and of every part.
inline void check_model(const StudioModel& m, size_t max_body_parts = 64)
{
    size_t bones = m.bones.size();
    check(bones <= 512 && m.sequences.size() <= 4096 && m.textures.size() <= 1024 + 64 * 4096, "list sizes");
    check(m.skin_families.size() <= 256 && m.body_parts.size() <= max_body_parts, "skin table and body parts");
    check(m.attachments.size() <= 256 && m.hit_boxes.size() <= 512, "attachments and hit boxes");
    for (size_t i = 0; i < bones; i++)
        check(m.bones[i].parent < static_cast<int32_t>(i) && m.bones[i].name.size() <= 32, "bone parent");
    for (const Sequence& s : m.sequences) {
        check(s.num_frames >= 1 && s.num_frames <= 100000 && s.fps > 0 && s.fps <= 1000, "sequence frames and fps");
        check(s.positions.size() == static_cast<size_t>(s.num_frames) * bones &&
                  s.rotations.size() == s.positions.size(),
              "sequence keys");
    }
    for (const Texture& t : m.textures) {
        check(t.rgba.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4, "texture pixels");
        check(t.width == 0 ? t.rgba.empty() : t.width > 0 && t.height > 0, "texture size");
        check(t.keep_mdl_mask.empty() || t.mdl_pixels.size() == t.keep_mdl_mask.size() * 4, "keep mask");
    }
    for (const std::vector<int32_t>& family : m.skin_families)
        check(family.size() == m.skin_families[0].size(), "skin families of one length");
    for (const BodyPart& bp : m.body_parts) {
        check(bp.submodels.size() <= 256, "submodels");
        for (const Submodel& sm : bp.submodels) {
            check(sm.vertex_bones.size() == sm.vertices.size() && sm.normal_bones.size() == sm.normals.size(),
                  "bone bytes");
            for (uint8_t b : sm.vertex_bones) check(b < bones || b == 0, "vertex bone");
            for (uint8_t b : sm.normal_bones) check(b < bones || b == 0, "normal bone");
            for (const Mesh& mesh : sm.meshes) {
                check(mesh.triangles.size() % 3 == 0, "whole triangles");
                for (const TriVertex& v : mesh.triangles) {
                    check(v.vertex_index >= 0 && static_cast<size_t>(v.vertex_index) < sm.vertices.size(),
                          "vertex index");
                    check(v.normal_index >= 0 && static_cast<size_t>(v.normal_index) < sm.normals.size(),
                          "normal index");
                }
            }
        }
    }
    for (const Attachment& a : m.attachments)
        check(a.bone == 0 || (a.bone > 0 && static_cast<size_t>(a.bone) < bones), "attachment bone");
    for (const HitBox& h : m.hit_boxes) check(h.bone >= 0 && static_cast<size_t>(h.bone) < bones, "hit box bone");
    for (int skin = -1; skin < 3; skin++)
        for (int ref = -1; ref < 4; ref++)
            check(resolve_skin_texture(m, ref, skin) < static_cast<int>(m.textures.size()), "skin texture");
    looks_like_sphere(m);
}

// Exports the model to the scratch folder and checks the file. The result
// must agree with the error text; a written file must be a valid glTF.
inline void export_and_check(const StudioModel& m, const std::vector<int32_t>& body_choices, int32_t skin,
                             bool in_place)
{
    const std::string path = fuzz_dir() + "/export.glb";
    std::remove(path.c_str());
    std::string error;
    const bool exported = export_glb(m, body_choices, skin, path, &error, in_place);
    check(exported == error.empty(), "export result and error text agree");
    if (m.bones.empty()) check(!exported && error == "model has no bones", "no bones, no export");
    if (!exported) return;
    std::string problem;
    if (!check_glb_bytes(read_fuzz_file(path), problem)) {
        std::fprintf(stderr, "invalid export: %s\n", problem.c_str());
        check(false, "exported file is a valid glTF");
    }
    std::remove(path.c_str());
}

}  // namespace fuzz
