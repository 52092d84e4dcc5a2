// quad_descs.h - studio model descriptions of flat quads for the one-frame shot
// tests: one bone "root" with a sequence "idle", and quads in the plane
// x = 0 facing +x, whose textures appear upright from yaw 0 and pitch 0.
//
// Entry points: add_quad, one_bone_desc, quad_model_desc.
#pragma once

#include "tests/common/studio_writer.h"

#include <string>
#include <vector>

// A quad facing +x from y0..y1 and z0..z1, counter-clockwise seen from the
// camera; the texture's top-left corner at (y0, z1).
inline void add_quad(DescSubmodel& sub, int32_t skin_ref, float y0, float y1, float z0, float z1,
                     Float3 normal = {1, 0, 0})
{
    int16_t v = static_cast<int16_t>(sub.vertices.size()), n = static_cast<int16_t>(sub.normals.size());
    sub.vertices.push_back({0, y0, z0});
    sub.vertices.push_back({0, y1, z0});
    sub.vertices.push_back({0, y1, z1});
    sub.vertices.push_back({0, y0, z1});
    sub.normals.push_back(normal);
    DescCorner bl{v, n, 0, 16}, br{static_cast<int16_t>(v + 1), n, 16, 16}, tr{static_cast<int16_t>(v + 2), n, 16, 0},
        tl{static_cast<int16_t>(v + 3), n, 0, 0};
    sub.meshes.push_back(mesh_from_triangles(skin_ref, {bl, br, tr, bl, tr, tl}));
}

inline StudioDesc one_bone_desc()
{
    StudioDesc desc;
    DescBone root;
    root.name  = "root";
    desc.bones = {root};
    DescSequence idle;
    idle.name      = "idle";
    desc.sequences = {idle};
    return desc;
}

// One body part "body" of one submodel "quad": a quad from y0..y1 and z0..z1 with texture 0.
inline StudioDesc quad_model_desc(const std::vector<DescTexture>& textures, float y0, float y1, float z0, float z1)
{
    StudioDesc desc = one_bone_desc();
    desc.textures   = textures;
    DescBodyPart body;
    body.name = "body";
    DescSubmodel sub;
    sub.name = "quad";
    add_quad(sub, 0, y0, y1, z0, z1);
    body.submodels  = {sub};
    desc.body_parts = {body};
    return desc;
}
