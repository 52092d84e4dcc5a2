// gltf_test.cpp - export_glb on small hand-built models: the exact document
// of a tiny model, failures, nodes, materials, vertex sharing, names and
// numbers, animations; every file written passes the Khronos validator and
// the structural checks of tests/tools/glb_check.py.
#include "model/gltf.h"
#include "model/pose.h"
#include "model/studio_reader.h"

#include "export_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace export_checks;

namespace {

// ---------------------------------------------------------------------------
// Record builders
// ---------------------------------------------------------------------------

Bone make_bone(const char* name, int parent, Float3 position, Float3 angles = {})
{
    // The six values are the position in 0 to 2 and the angles in 3 to 5. A parent of -1 makes a
    // root; any other parent has to be a bone added earlier to count as one.
    Bone b;
    b.name     = name;
    b.parent   = parent;
    b.value[0] = position.x;
    b.value[1] = position.y;
    b.value[2] = position.z;
    b.value[3] = angles.x;
    b.value[4] = angles.y;
    b.value[5] = angles.z;
    return b;
}

// v and n index the submodel's vertices and normals. s and t are in texels, so 8 on a texture 16
// wide becomes 0.5 in the file.
TriVertex corner(int v, int n, float s, float t) { return TriVertex{v, n, s, t}; }

// A unit quad (two triangles sharing corners 0 and 2) on `bone`.
Submodel make_quad(uint8_t bone, int skin_ref)
{
    Submodel sm;
    sm.name         = "quad";
    sm.vertices     = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // One bone index per vertex, and below one per normal; the two lists are separate and a test
    // may set them differently.
    sm.vertex_bones = {bone, bone, bone, bone};
    sm.normals      = {{0, 0, 1}};
    sm.normal_bones = {bone};
    Mesh mesh;
    mesh.skin_ref  = skin_ref;
    // Three corners in a row make a triangle. Corners 0 and 2 appear twice with equal normal, s
    // and t, which lets the exporter reduce six corners to four vertices.
    mesh.triangles = {corner(0, 0, 0, 0), corner(1, 0, 8, 0), corner(2, 0, 8, 8),
                      corner(0, 0, 0, 0), corner(2, 0, 8, 8), corner(3, 0, 0, 8)};
    sm.meshes.push_back(mesh);
    return sm;
}

Texture make_texture(const char* name, int w, int h, int flags = 0)
{
    Texture t;
    t.name  = name;
    t.flags = flags;
    // The base size is what s and t are divided by, while width and height describe the pixels.
    // They start out equal here, and tests that need them apart change them afterwards.
    t.width = t.base_width = w;
    t.height = t.base_height = h;
    t.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // The pattern depends on the width and wraps at 256, so textures of different widths get
    // different pixels. A width of 8 starts with 8, 15, 22, 29.
    for (size_t i = 0; i < t.rgba.size(); ++i) t.rgba[i] = static_cast<uint8_t>(i * 7 + w);
    return t;
}

Sequence make_sequence(const char* name, int frames, float fps, size_t bones)
{
    Sequence s;
    s.name       = name;
    s.num_frames = frames;
    s.fps        = fps;
    // Keys are stored frame by frame: bone b of frame f is at f * bones + b. `bones` therefore has
    // to equal the bone count of the model that gets the sequence.
    s.positions.resize(static_cast<size_t>(frames) * bones);
    s.rotations.resize(static_cast<size_t>(frames) * bones);
    for (int f = 0; f < frames; ++f)
        for (size_t b = 0; b < bones; ++b) {
            // Every key differs by frame and by bone, so a mixed-up index shows. Frame 2 of bone 1
            // is at (2.5, 4, 5).
            s.positions[static_cast<size_t>(f) * bones + b] =
                Float3{static_cast<float>(f) + 0.5f * static_cast<float>(b), 2.0f * static_cast<float>(f),
                       3.0f + static_cast<float>(f)};
            // The x angle grows with the frame and the z angle with the bone: frame 2 of bone 1
            // gets (0.2, 0, 0.2) radians.
            angles_to_quaternion(s.rotations[static_cast<size_t>(f) * bones + b],
                                 Float3{0.1f * static_cast<float>(f), 0.0f, 0.2f * static_cast<float>(b)});
        }
    return s;
}

// One bone, one quad, no textures, no sequences.
StudioModel make_tiny()
{
    StudioModel m;
    m.name = "tiny";
    m.bones.push_back(make_bone("root", -1, {0, 0, 0}));
    BodyPart part;
    part.name = "body";
    // Skin reference 0 points at a texture the model does not have, which must export as a
    // primitive without material. Tests that add a texture get it used without touching the mesh.
    part.submodels.push_back(make_quad(0, 0));
    m.body_parts.push_back(part);
    return m;
}

// A skeleton of three bones with two textures and two sequences.
StudioModel make_textured()
{
    StudioModel m;
    m.name = "textured";
    m.bones.push_back(make_bone("pelvis", -1, {0, 0, 30}, {0, 0, 0.5f}));
    m.bones.push_back(make_bone("spine", 0, {0, 0, 10}, {0.3f, 0, 0}));
    m.bones.push_back(make_bone("head", 1, {0, 2, 8}, {0, 0.4f, 0}));
    m.textures.push_back(make_texture("skin.bmp", 8, 4));
    // 3 by 5 is deliberately no power of two; the last test counts on the validator reporting that
    // as an info.
    m.textures.push_back(make_texture("cloth.bmp", 3, 5, TEXTURE_FLAG_MASKED));
    BodyPart part;
    part.name = "body";
    part.submodels.push_back(make_quad(1, 0));
    Submodel second = make_quad(2, 1);
    // Only the mesh moves over, not the vertices of the second quad. Its corners index the
    // vertices of the first submodel, so both meshes sit on bone 1 and differ only in their skin
    // reference.
    part.submodels[0].meshes.push_back(second.meshes[0]);
    m.body_parts.push_back(part);
    Sequence walk    = make_sequence("walk", 5, 10.0f, 3);
    // The motion bone is the root and moves in x and y, so the in-place switch has something to
    // act on in this sequence.
    walk.motion_type = MOTION_X | MOTION_Y;
    walk.motion_bone = 0;
    m.sequences.push_back(walk);
    // A sequence of a single frame, which leads to an animation whose only key is at time 0.
    m.sequences.push_back(make_sequence("idle", 1, 30.0f, 3));
    return m;
}

std::string json_of(const std::string& path)
{
    // The JSON comes back with its padding spaces, and a file that does not parse fails the test
    // but does not stop it.
    const GlbParts parts = parse_glb(read_bytes(path));
    EXPECT_TRUE(parts.ok) << path;
    return parts.json;
}

// Validator and glb_check.py on one exported file.
void expect_outside_checks(const std::string& path, const StudioModel& model, const std::vector<int>& textures,
                           bool in_place, const std::string& allowed_infos = DESIGN_INFOS)
{
    // `textures` holds the indices in the model of the textures the file must contain, in order,
    // not their numbers in the file. `in_place` has to be the value the export was called with.
    const CommandResult v = validate_glb(shell_quote(path), allowed_infos);
    EXPECT_EQ(v.status, 0) << v.output;
    // The expectations go into the folder of the exported file, so callers have only one path to
    // pass.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const CommandResult c = glb_check(path, write_glb_expectations(model, textures, in_place, dir));
    EXPECT_EQ(c.status, 0) << c.output;
}

// ---------------------------------------------------------------------------
// The whole document of a tiny model
// ---------------------------------------------------------------------------

TEST(ExportGlb, TinyModelDocumentAndContainer)
{
    const std::string dir = scratch_dir("gltf_tiny");
    StudioModel m         = make_tiny();
    // Two frames at 10 frames per second put the last key at 0.1 s. Written with nine significant
    // digits, which is enough to restore any float, this reads 0.100000001 in the document below.
    m.sequences.push_back(make_sequence("idle", 2, 10.0f, 1));
    // Rotations of identity, positions chosen so the keys are short numbers.
    m.sequences[0].rotations.assign(2, Quaternion());
    m.sequences[0].positions = {{0, 0, 0}, {1, 2, 3}};
    const std::string path   = dir + "/tiny.glb";
    // Filled beforehand to show that a successful export leaves the error text alone.
    std::string error        = "unchanged";
    ASSERT_TRUE(export_glb(m, {}, 0, path, &error, false));
    EXPECT_EQ(error, "unchanged");

    const std::vector<uint8_t> bytes = read_bytes(path);
    const GlbParts parts             = parse_glb(bytes);
    ASSERT_TRUE(parts.ok);
    // Node 0 is the model with its axis turn and scale, node 1 the bone and node 2 the mesh. The
    // view offsets add up for four vertices: 48 for positions, 48 normals, 32 texture coordinates,
    // 32 joints, 64 weights, 24 indices, 64 for the inverse bind matrix, then 8 times, 24
    // translations and 32 rotations, 376 bytes in all.
    const std::string expected =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Brakmar recomp model viewer\"},\"scene\":0,"
        "\"scenes\":[{\"nodes\":[0,2]}],\"nodes\":["
        "{\"name\":\"tiny\",\"rotation\":[-0.70710678,0,0,0.70710678],\"scale\":[0.0254,0.0254,0.0254],"
        "\"children\":[1]},"
        "{\"name\":\"root\",\"translation\":[0,0,0],\"rotation\":[0,0,0,1]},"
        "{\"name\":\"tiny_mesh\",\"mesh\":0,\"skin\":0}],"
        "\"meshes\":[{\"name\":\"tiny\",\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
        "\"TEXCOORD_0\":2,\"JOINTS_0\":3,\"WEIGHTS_0\":4},\"indices\":5}]}],"
        "\"skins\":[{\"inverseBindMatrices\":6,\"joints\":[1],\"skeleton\":0}],"
        "\"animations\":[{\"name\":\"idle\",\"samplers\":["
        "{\"input\":7,\"output\":8,\"interpolation\":\"LINEAR\"},{\"input\":7,\"output\":9,\"interpolation\":"
        "\"LINEAR\"}],"
        "\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}},"
        "{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"rotation\"}}]}],"
        "\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
        "{\"bufferView\":3,\"componentType\":5123,\"count\":4,\"type\":\"VEC4\"},"
        "{\"bufferView\":4,\"componentType\":5126,\"count\":4,\"type\":\"VEC4\"},"
        "{\"bufferView\":5,\"componentType\":5125,\"count\":6,\"type\":\"SCALAR\"},"
        "{\"bufferView\":6,\"componentType\":5126,\"count\":1,\"type\":\"MAT4\"},"
        "{\"bufferView\":7,\"componentType\":5126,\"count\":2,\"type\":\"SCALAR\",\"min\":[0],\"max\":[0.100000001]},"
        "{\"bufferView\":8,\"componentType\":5126,\"count\":2,\"type\":\"VEC3\"},"
        "{\"bufferView\":9,\"componentType\":5126,\"count\":2,\"type\":\"VEC4\"}],"
        "\"bufferViews\":["
        "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48,\"target\":34962},"
        "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":48,\"target\":34962},"
        "{\"buffer\":0,\"byteOffset\":96,\"byteLength\":32,\"target\":34962},"
        "{\"buffer\":0,\"byteOffset\":128,\"byteLength\":32,\"target\":34962},"
        "{\"buffer\":0,\"byteOffset\":160,\"byteLength\":64,\"target\":34962},"
        "{\"buffer\":0,\"byteOffset\":224,\"byteLength\":24,\"target\":34963},"
        "{\"buffer\":0,\"byteOffset\":248,\"byteLength\":64},"
        "{\"buffer\":0,\"byteOffset\":312,\"byteLength\":8},"
        "{\"buffer\":0,\"byteOffset\":320,\"byteLength\":24},"
        "{\"buffer\":0,\"byteOffset\":344,\"byteLength\":32}],"
        "\"buffers\":[{\"byteLength\":376}]}";
    // A GLB chunk has to end on a multiple of four bytes, and JSON is filled up with spaces
    // because they do not change its meaning.
    std::string padded = expected;
    while (padded.size() % 4) padded += ' ';
    EXPECT_EQ(parts.json, padded);
    EXPECT_EQ(parts.bin.size(), 376u);
    // 28 counts the 12-byte file header and the two 8-byte chunk headers.
    EXPECT_EQ(bytes.size(), 28 + padded.size() + 376);
    // The header field at byte 8 gives the length of the whole file, headers included.
    EXPECT_EQ(read_le32(bytes, 8), bytes.size());

    // Indices keep corner order; the quad's shared corners are one vertex each.
    const uint32_t* indices = reinterpret_cast<const uint32_t*>(&parts.bin[224]);
    const uint32_t want[6]  = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], want[i]) << i;
    // Texture coordinates are undivided without a texture.
    const float* uv = reinterpret_cast<const float*>(&parts.bin[96]);
    // Two floats per vertex: element 2 is s of vertex 1 and element 5 is t of vertex 2.
    EXPECT_EQ(uv[2], 8.0f);
    EXPECT_EQ(uv[5], 8.0f);
    expect_outside_checks(path, m, {}, false);
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

TEST(ExportGlb, FailuresLeaveNoFileAndSetTheText)
{
    const std::string dir = scratch_dir("gltf_failures");
    // Each model starts from the tiny one and loses exactly one thing, so a failure has a single
    // cause. The table keeps pointers to these models, which therefore have to outlive it.
    StudioModel no_bones  = make_tiny();
    no_bones.bones.clear();
    StudioModel no_parts = make_tiny();
    no_parts.body_parts.clear();
    StudioModel empty_mesh = make_tiny();
    empty_mesh.body_parts[0].submodels[0].meshes[0].triangles.clear();
    const StudioModel tiny = make_tiny();
    struct Case {
        const char* label;
        const StudioModel* model;
        std::vector<int32_t> choices;
        std::string path;
        std::string error;
    } cases[] = {
        {"no bones", &no_bones, {}, dir + "/a.glb", "model has no bones"},
        {"no body parts", &no_parts, {}, dir + "/b.glb", "nothing to export (no triangles)"},
        {"all choices negative", &tiny, {-1}, dir + "/c.glb", "nothing to export (no triangles)"},
        {"choice out of range", &tiny, {1}, dir + "/d.glb", "nothing to export (no triangles)"},
        {"mesh without triangles", &empty_mesh, {}, dir + "/e.glb", "nothing to export (no triangles)"},
        {"missing folder", &tiny, {}, dir + "/missing/f.glb", "cannot write " + dir + "/missing/f.glb"},
    };
    for (const Case& c : cases) {
        // Old text in the string shows that a failure replaces it and does not append to it.
        std::string error = "old text";
        EXPECT_FALSE(export_glb(*c.model, c.choices, 0, c.path, &error, false)) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        // This includes the case with the missing folder, where the folder must not be created
        // either.
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.label;
        EXPECT_FALSE(export_glb(*c.model, c.choices, 0, c.path, nullptr, false)) << c.label;  // null error text
    }
}

TEST(ExportGlb, TextureThatCannotBeEncodedFailsTheExport)
{
    const std::string dir = scratch_dir("gltf_bad_texture");
    StudioModel m         = make_tiny();
    // The pixel bytes stay and only the height goes, so this differs from a texture without
    // pixels, which is skipped without an error as the materials test shows.
    Texture bad           = make_texture("flat.bmp", 4, 4);
    bad.height            = 0;  // width without rows: no valid PNG
    m.textures.push_back(bad);
    Texture short_pixels = make_texture("short.bmp", 4, 4);
    // 4 by 4 pixels need 64 bytes, so 10 cannot fill even the first row of 16.
    short_pixels.rgba.resize(10);
    StudioModel m2 = make_tiny();
    m2.textures.push_back(short_pixels);
    for (const StudioModel* model : {&m, &m2}) {
        std::string error;
        EXPECT_FALSE(export_glb(*model, {}, 0, dir + "/x.glb", &error, false));
        // The message carries the texture's name, so each of the two models has to produce its own
        // text.
        EXPECT_EQ(error, "cannot encode texture " + model->textures[0].name);
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.glb"));
    }
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

TEST(ExportGlb, NodeTreeOfThreeBones)
{
    const std::string dir = scratch_dir("gltf_nodes");
    StudioModel m         = make_tiny();
    // Both bones hang on bone 0, making them siblings. Node 0 is the model, so bone i becomes node
    // i + 1 and the mesh node comes last, here as 4.
    m.bones.push_back(make_bone("a", 0, {1, 0, 0}));
    m.bones.push_back(make_bone("b", 0, {0, 1, 0}));
    const std::string path = dir + "/three.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, false));
    const std::string json = json_of(path);
    // The mesh node stands beside the model node as a second scene root, not below it: a skinned
    // mesh is placed by its joints alone.
    EXPECT_NE(json.find("\"scenes\":[{\"nodes\":[0,4]}]"), std::string::npos);
    EXPECT_NE(json.find("\"scale\":[0.0254,0.0254,0.0254],\"children\":[1]}"), std::string::npos);
    // Child lists hold node numbers, so bones 1 and 2 appear as 2 and 3.
    EXPECT_NE(json.find("{\"name\":\"root\",\"translation\":[0,0,0],\"rotation\":[0,0,0,1],\"children\":[2,3]}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"name\":\"a\",\"translation\":[1,0,0],\"rotation\":[0,0,0,1]}"), std::string::npos);
    EXPECT_NE(json.find("{\"name\":\"b\",\"translation\":[0,1,0],\"rotation\":[0,0,0,1]}"), std::string::npos);
    EXPECT_NE(json.find("{\"name\":\"tiny_mesh\",\"mesh\":0,\"skin\":0}"), std::string::npos);
    // The joint list translates a vertex's joint number, which is the bone index, into a node
    // number. It has to keep bone order or vertices would follow the wrong bones.
    EXPECT_NE(json.find("\"joints\":[1,2,3]"), std::string::npos);
    expect_outside_checks(path, m, {}, false);
}

// ---------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------

TEST(ExportGlb, MaterialsFollowTheUsedTexturesWithPixels)
{
    const std::string dir = scratch_dir("gltf_materials");
    StudioModel m         = make_textured();
    // Texture 0 loses its pixels: texture 1 becomes image, texture and material 0.
    m.textures[0].width = m.textures[0].height = 0;
    // Width, height and pixels all go, which marks the texture as having nothing to export, and
    // the mesh using it ends up without a material.
    m.textures[0].rgba.clear();
    // Masked and additive together test which one wins: the material must say MASK, not BLEND.
    // Fullbright is independent of that and adds the emissive pair.
    m.textures[1].flags    = TEXTURE_FLAG_MASKED | TEXTURE_FLAG_ADDITIVE | TEXTURE_FLAG_FULLBRIGHT;
    const std::string path = dir + "/materials.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, true));
    const std::string json = json_of(path);
    // The image is called cloth.bmp but has number 0, so the numbers in the file follow the
    // exported textures and not the model's list.
    EXPECT_NE(json.find("\"images\":[{\"bufferView\":0,\"mimeType\":\"image/png\",\"name\":\"cloth.bmp\"}]"),
              std::string::npos);
    EXPECT_NE(json.find("\"textures\":[{\"source\":0,\"sampler\":0}]"), std::string::npos);
    EXPECT_NE(json.find("\"materials\":[{\"name\":\"cloth.bmp\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
                        "{\"index\":0},\"metallicFactor\":0,\"roughnessFactor\":1},\"alphaMode\":\"MASK\","
                        "\"alphaCutoff\":0.5,\"emissiveFactor\":[1,1,1],\"emissiveTexture\":{\"index\":0}}]"),
              std::string::npos);
    EXPECT_NE(json.find("\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]"),
              std::string::npos);
    // The primitive without material comes first, then material 0; POSITION
    // of the first primitive is accessor 0 on view 1 (view 0 is the image).
    EXPECT_NE(json.find("\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2,\"JOINTS_0\":3,"
                        "\"WEIGHTS_0\":4},\"indices\":5},{\"attributes\":{\"POSITION\":6,"),
              std::string::npos);
    // Each primitive takes six accessors, five attributes and the indices. The second one
    // therefore runs from 6 to 11.
    EXPECT_NE(json.find("\"indices\":11,\"material\":0}]"), std::string::npos);
    EXPECT_NE(json.find("\"accessors\":[{\"bufferView\":1,"), std::string::npos);
    // The list names texture 1 by its index in the model although it is image 0 in the file.
    expect_outside_checks(path, m, {1}, true);
}

TEST(ExportGlb, AlphaAndEmissivePieces)
{
    const std::string dir = scratch_dir("gltf_alpha");
    // Every tail ends with the brackets that close the material and the list, so an extra key
    // after the expected ones would fail the search. Chrome is in the last case to show that it
    // adds no key of its own.
    const struct {
        int flags;
        const char* tail;  // the material entry after the pbr block
    } cases[] = {
        {0, "\"roughnessFactor\":1}}]"},
        {TEXTURE_FLAG_ADDITIVE, "\"roughnessFactor\":1},\"alphaMode\":\"BLEND\"}]"},
        {TEXTURE_FLAG_MASKED, "\"roughnessFactor\":1},\"alphaMode\":\"MASK\",\"alphaCutoff\":0.5}]"},
        {TEXTURE_FLAG_FULLBRIGHT | TEXTURE_FLAG_CHROME,
         "\"roughnessFactor\":1},\"emissiveFactor\":[1,1,1],\"emissiveTexture\":{\"index\":0}}]"},
    };
    for (const auto& c : cases) {
        StudioModel m = make_tiny();
        m.textures.push_back(make_texture("t", 2, 2, c.flags));
        // The flag value in the file name keeps the four exports apart.
        const std::string path = dir + "/alpha" + std::to_string(c.flags) + ".glb";
        ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, false));
        EXPECT_NE(json_of(path).find(c.tail), std::string::npos) << c.flags;
        expect_outside_checks(path, m, {0}, false);
    }
}

TEST(ExportGlb, WithoutTexturesThereAreNoMaterialKeys)
{
    const std::string dir  = scratch_dir("gltf_untextured");
    const std::string path = dir + "/plain.glb";
    ASSERT_TRUE(export_glb(make_tiny(), {}, 0, path, nullptr, false));
    const std::string json = json_of(path);
    // The names are searched with both quotes, so "material" on a primitive and the list
    // "materials" are two separate checks.
    for (const char* key :
         {"\"materials\"", "\"textures\"", "\"images\"", "\"samplers\"", "\"material\"", "\"animations\""})
        EXPECT_EQ(json.find(key), std::string::npos) << key;
}

TEST(ExportGlb, TextureOfAnEmptyMeshIsStillExported)
{
    const std::string dir = scratch_dir("gltf_empty_mesh");
    StudioModel m         = make_tiny();
    m.textures.push_back(make_texture("unused.bmp", 2, 2));
    m.textures.push_back(make_texture("used.bmp", 2, 2));
    Mesh empty;
    // The mesh without triangles comes second but refers to the first texture. The images must
    // still appear in texture order, unused.bmp before used.bmp.
    empty.skin_ref                                  = 0;
    m.body_parts[0].submodels[0].meshes[0].skin_ref = 1;
    m.body_parts[0].submodels[0].meshes.push_back(empty);
    const std::string path = dir + "/empty_mesh.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, false));
    const std::string json = json_of(path);
    EXPECT_NE(json.find("\"images\":[{\"bufferView\":0,\"mimeType\":\"image/png\",\"name\":\"unused.bmp\"},"
                        "{\"bufferView\":1,"),
              std::string::npos);
    // Only material 1 has a primitive: one primitive, no gap in the numbering.
    EXPECT_NE(json.find("\"primitives\":[{\"attributes\":{\"POSITION\":0,"), std::string::npos);
    // One primitive uses accessors 0 to 5, and the inverse bind matrices follow directly as 6. A
    // primitive written for the empty mesh would push both numbers up.
    EXPECT_NE(json.find("\"indices\":5,\"material\":1}]"), std::string::npos);
    EXPECT_NE(json.find("\"inverseBindMatrices\":6,"), std::string::npos);
    // Material 0 has no primitive, which the validator reports as an info. It is allowed in this
    // call only, so other tests still fail on an unused material.
    expect_outside_checks(path, m, {0, 1}, false, DESIGN_INFOS + std::string(",") + UNUSED_MATERIAL_INFO);
}

// ---------------------------------------------------------------------------
// Vertices
// ---------------------------------------------------------------------------

TEST(ExportGlb, VerticesAreSharedPerMaterialByKey)
{
    const std::string dir = scratch_dir("gltf_vertices");
    StudioModel m         = make_tiny();
    m.textures.push_back(make_texture("a", 16, 16));
    m.textures.push_back(make_texture("b", 16, 16));
    // A reference into the mesh list. The copies below are taken before the first push_back, which
    // may move the list and leave this reference invalid.
    Mesh& first          = m.body_parts[0].submodels[0].meshes[0];
    first.skin_ref       = 0;
    // Corner 4 repeats corner 2 but with s 8.75 instead of 8. Only the whole texel counts when
    // corners are compared, so the primitive keeps four vertices and not five.
    first.triangles[4].s = 8.75f;  // differs only in the fraction: shares corner 2
    Mesh second          = first;  // same corners under another material
    second.skin_ref      = 1;
    Mesh third           = first;  // same submodel and material: shares everything
    m.body_parts[0].submodels[0].meshes.push_back(second);
    m.body_parts[0].submodels[0].meshes.push_back(third);
    const std::string path = dir + "/shared.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, false));
    // Views 0 and 1 are the images. The first primitive takes views 2 to 7 and the second 8 to 13,
    // positions first and indices last, which gives the numbers searched for below.
    const GlbParts parts = parse_glb(read_bytes(path));
    // Two primitives of 4 vertices; the first holds 12 indices (two meshes).
    EXPECT_NE(parts.json.find("{\"bufferView\":2,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\""),
              std::string::npos);
    // Two meshes of six corners share one primitive, giving 12 indices while the vertex count
    // stays at 4.
    EXPECT_NE(parts.json.find("{\"bufferView\":7,\"componentType\":5125,\"count\":12,\"type\":\"SCALAR\"}"),
              std::string::npos);
    EXPECT_NE(parts.json.find("{\"bufferView\":8,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\""),
              std::string::npos);
    EXPECT_NE(parts.json.find("{\"bufferView\":13,\"componentType\":5125,\"count\":6,\"type\":\"SCALAR\"}"),
              std::string::npos);
    expect_outside_checks(path, m, {0, 1}, false);
}

TEST(ExportGlb, VertexValuesInTheBindPose)
{
    const std::string dir = scratch_dir("gltf_vertex_values");
    StudioModel m         = make_tiny();
    m.bones[0].value[0]   = 5.0f;  // translated root
    // The child is offset by (0, 0, 2) from a root at (5, 0, 0), so its vertices are shifted by
    // (5, 0, 2) in the bind pose. Moving both bones shows whether the parent's transform is
    // applied.
    m.bones.push_back(make_bone("child", 0, {0, 0, 2}));
    Submodel& sm                           = m.body_parts[0].submodels[0];
    sm.vertex_bones                        = {1, 1, 1, 1};
    sm.normals                             = {{0, 0, 1}, {0, 0, 0}};  // second normal has no length
    sm.normal_bones                        = {0, 0};
    // Corner 5 is the only one that uses vertex 3, so the zero-length normal affects that vertex
    // and no other.
    sm.meshes[0].triangles[5].normal_index = 1;
    m.textures.push_back(make_texture("half", 16, 4));
    m.textures[0].base_width  = 0;  // divisor 1 for s, base height 4 for t
    m.textures[0].base_height = 4;
    const std::string path    = dir + "/values.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, false));
    const GlbParts parts = parse_glb(read_bytes(path));
    ASSERT_TRUE(parts.ok);
    // View 0 is the image; the positions follow at the next multiple of 4.
    const size_t png_size  = static_cast<size_t>((16 * 4 + 1) * 4 + 5 + 63);
    // Rounds up to a multiple of four; 328 is one already and stays. The formula keeps the test
    // right if the texture size changes.
    const size_t positions = (png_size + 3) / 4 * 4;
    const float* p         = reinterpret_cast<const float*>(&parts.bin[positions]);
    EXPECT_EQ(p[0], 5.0f);  // vertex 0 of bone 1: (0,0,0) + (5,0,2)
    EXPECT_EQ(p[2], 2.0f);
    const uint32_t count = 4;
    // The attribute arrays follow one another without gaps, as each one's size is a multiple of
    // four. Every pointer is thus the one before plus components times vertices.
    const float* n       = p + 3 * count;
    EXPECT_EQ(n[3 * 3 + 0], 0.0f);
    EXPECT_EQ(n[3 * 3 + 1], 0.0f);
    EXPECT_EQ(n[3 * 3 + 2], 1.0f);  // vertex 3's zero-length normal became (0,0,1)
    const float* uv = n + 3 * count;
    EXPECT_EQ(uv[2], 8.0f);  // s 8 undivided (base width 0)
    // s and t have separate divisors, so a swapped pair would give 2 and 8 here.
    EXPECT_EQ(uv[5], 2.0f);  // t 8 / 4
    const uint16_t* joints = reinterpret_cast<const uint16_t*>(uv + 2 * count);
    for (uint32_t v = 0; v < count; ++v) {
        // Joint numbers are bone indices: 1 for the child, although its node number is 2.
        EXPECT_EQ(joints[4 * v], 1);
        // The three unused joint slots have to be 0. OR-ing them gives 0 only if each of them is.
        EXPECT_EQ(joints[4 * v + 1] | joints[4 * v + 2] | joints[4 * v + 3], 0);
    }
    expect_outside_checks(path, m, {0}, false);
}

// ---------------------------------------------------------------------------
// Names and numbers
// ---------------------------------------------------------------------------

TEST(ExportGlb, QuoteJsonString)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\tend", "\"tab\\u0009end\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"caf\xe9", "\"caf?\""},
        {"\xe6\x97\xa5", "\"???\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_json_string(c.in), c.out) << c.in;
}

TEST(ExportGlb, OddNamesAndNonFiniteNumbersStayValid)
{
    const std::string dir = scratch_dir("gltf_odd");
    const float inf       = std::numeric_limits<float>::infinity();
    const float nan       = std::numeric_limits<float>::quiet_NaN();
    StudioModel m         = make_tiny();
    m.name                = "odd \"model\"\\";
    // The name holds a quote, a backslash followed by the letter t, a real tab and a byte above
    // 0x7f. The letter pair must come out as an escaped backslash and t, not be mistaken for the
    // tab.
    m.bones[0].name       = "q\"b\\t\tx\xe9";
    m.bones[0].value[0]   = 0.1f;
    m.bones[0].value[1]   = 2.5f;
    // Non-finite numbers cannot be written in JSON. The test expects 0 in their place while the
    // finite x and y beside them are kept.
    m.bones[0].value[2]   = inf;
    m.bones.push_back(make_bone("nan", 0, {nan, -inf, 1}));
    // One angle that is not a number spoils the whole quaternion, so the node must fall back to
    // the identity rotation.
    m.bones[1].value[3] = nan;  // its rotation is not a number either
    Submodel& sm        = m.body_parts[0].submodels[0];
    sm.vertices[3]      = {1e35f, nan, -inf};  // bounds must still match the data
    // Only the odd vertex 3 hangs on the odd bone 1, so both kinds of bad value meet in one
    // vertex.
    sm.vertex_bones     = {0, 0, 0, 1};
    sm.normals.push_back({inf, 0, 0});
    sm.normal_bones.push_back(0);
    // Corner 5 belongs to vertex 3 and now also takes the infinite normal; corner 1 below gets the
    // bad texture coordinate.
    sm.meshes[0].triangles[5].normal_index = 1;
    sm.meshes[0].triangles[1].s            = nan;
    m.sequences.push_back(make_sequence("seq\x01", 3, 30.0f, 2));
    // With two bones, position 1 is bone 1 in frame 0, rotation 2 is bone 0 in frame 1 and
    // rotation 4 is bone 0 in frame 2.
    m.sequences[0].positions[1].x = nan;
    m.sequences[0].rotations[2].w = inf;
    m.sequences[0].rotations[4]   = Quaternion{-0.0f, -0.0f, -0.0f, -1.0f};  // alternating sign
    const std::string path        = dir + "/odd.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, true));
    const std::string json = json_of(path);
    EXPECT_NE(json.find("{\"name\":\"odd \\\"model\\\"\\\\\",\"rotation\""), std::string::npos);
    // 0.1f is not exactly 0.1, and with nine significant digits it reads 0.100000001; 2.5 is exact
    // and stays short.
    EXPECT_NE(json.find("{\"name\":\"q\\\"b\\\\t\\u0009x?\",\"translation\":[0.100000001,2.5,0]"), std::string::npos);
    EXPECT_NE(json.find("{\"name\":\"nan\",\"translation\":[0,0,1],\"rotation\":[0,0,0,1]}"), std::string::npos);
    EXPECT_NE(json.find("\"name\":\"seq\\u0001\""), std::string::npos);
    expect_outside_checks(path, m, {}, true);
}

// ---------------------------------------------------------------------------
// Animations
// ---------------------------------------------------------------------------

TEST(ExportGlb, AnimationsKeysAndInPlace)
{
    const std::string dir = scratch_dir("gltf_animations");
    StudioModel m         = make_textured();
    // Alternate the sign of bone 2's rotation keys.
    Sequence& walk = m.sequences[0];
    for (int f = 1; f < walk.num_frames; f += 2) {
        // The 3 is the bone count and the 2 the bone. Negating all four parts leaves the rotation
        // as it is, but a blend between keys of opposite sign would go the long way round. Frames
        // 1 and 3 are flipped.
        Quaternion& q = walk.rotations[static_cast<size_t>(f) * 3 + 2];
        q             = Quaternion{-q.x, -q.y, -q.z, -q.w};
    }
    // A motion bone with a parent is never held.
    Sequence child_motion    = make_sequence("child", 4, 15.0f, 3);
    // Bone 1 has bone 0 as its parent, and all three motion flags are set, so the parent alone is
    // the reason not to hold it.
    child_motion.motion_bone = 1;
    child_motion.motion_type = MOTION_X | MOTION_Y | MOTION_Z;
    m.sequences.push_back(child_motion);
    // The same model goes through both modes, and the expectations get the same flag, so keys that
    // are held or left moving in the wrong mode show up.
    for (bool in_place : {false, true}) {
        const std::string path = dir + (in_place ? "/in_place.glb" : "/moving.glb");
        ASSERT_TRUE(export_glb(m, {}, 0, path, nullptr, in_place));
        const std::string json = json_of(path);
        // The one-frame sequence: a time accessor of count 1, min [0], max [0].
        EXPECT_NE(json.find("\"componentType\":5126,\"count\":1,\"type\":\"SCALAR\",\"min\":[0],\"max\":[0]}"),
                  std::string::npos);
        // Five frames at 10 frames per second end at 4 / 10 s, not at 5 / 10: the first key is at
        // 0. As a float, 0.4 reads 0.400000006.
        EXPECT_NE(json.find("\"count\":5,\"type\":\"SCALAR\",\"min\":[0],\"max\":[0.400000006]}"), std::string::npos);
        expect_outside_checks(path, m, {0, 1}, in_place);
    }
}

// ---------------------------------------------------------------------------
// Records that break the invariants, and the checkers themselves
// ---------------------------------------------------------------------------

TEST(ExportGlb, BrokenRecordsStayInBoundsAndValid)
{
    const std::string dir = scratch_dir("gltf_broken");
    StudioModel m         = make_textured();
    m.bones[2].parent     = 5;  // not an earlier bone: a root
    Submodel& sm          = m.body_parts[0].submodels[0];
    sm.vertex_bones.resize(2);                              // shorter than the vertices: bone 0
    sm.normal_bones = {200};                                // beyond the bones: bone 0
    // Triangles are read three corners at a time, so this corner and the two after it stand or
    // fall together. The first has a vertex out of range and the second a normal out of range.
    sm.meshes[0].triangles.push_back(corner(99, 0, 0, 0));  // out of range: triangle dropped
    sm.meshes[0].triangles.push_back(corner(0, -1, 0, 0));
    sm.meshes[0].triangles.push_back(corner(1, 0, 0, 0));
    sm.meshes[0].triangles.push_back(corner(2, 0, 0, 0));  // a lone corner: ignored
    sm.meshes[1].skin_ref = 1000;                          // no texture
    // Five frames of three bones need 15 positions, so 4 do not reach past the first bone of the
    // second frame.
    m.sequences[0].positions.resize(4);                    // fewer frames than num_frames: bind values
    // The model has three bones, so no bone can be held for this sequence.
    m.sequences[1].motion_bone = 77;
    const std::string path     = dir + "/broken.glb";
    // The choices name a second body part that does not exist, and the skin is negative. Both must
    // be tolerated, not refused.
    ASSERT_TRUE(export_glb(m, {0, 5}, -3, path, nullptr, true));
    const std::string json = json_of(path);
    // Bone i is node i + 1, so bones 0 and 2 show as 1 and 3, and bone 1 is missing here because
    // it stays below bone 0.
    EXPECT_NE(json.find("\"children\":[1,3]}"), std::string::npos);               // root holds bones 0 and 2
    EXPECT_NE(json.find("\"count\":6,\"type\":\"SCALAR\"}"), std::string::npos);  // two triangles kept per mesh
    // The second mesh lost its texture through the skin reference, so texture 0 is the only one
    // expected.
    expect_outside_checks(path, m, {0}, true);
}

// Random models with extreme and non-finite values, parents and indices out
// of range: every export succeeds and every file passes the validator.
TEST(ExportGlb, RandomModelsAlwaysValidate)
{
    const std::string dir = scratch_dir("gltf_random");
    // A xorshift generator with a fixed start, so each run builds the same models and a failure
    // can be repeated. The state must not be zero, since zero would only produce zeros.
    uint32_t x            = 2463534242u;
    auto next             = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-40f,
                              1e30f,
                              -3e38f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    auto value             = [&](float range) {
        // About one value in 16 is special. The others lie between -range and +range in 20001
        // steps, so a range of 50 gives multiples of 0.005.
        if (next() % 16 == 0) return specials[next() % 8];
        return (static_cast<float>(next() % 20001) / 10000.0f - 1.0f) * range;
    };
    std::string files;
    for (int i = 0; i < 12; ++i) {
        StudioModel m;
        m.name          = "random" + std::to_string(i);
        const int bones = 1 + static_cast<int>(next() % 20);
        for (int b = 0; b < bones; ++b) {
            // The parent is drawn from -1 to b, so a bone may already name itself here; bone 0
            // gets -1 or 0.
            Bone bone = make_bone(("b" + std::to_string(b)).c_str(), static_cast<int>(next() % (b + 2)) - 1,
                                  {value(50), value(50), value(50)}, {value(7), value(7), value(7)});
            if (next() % 10 == 0) bone.parent = b + static_cast<int>(next() % 3);  // itself or later: a root
            m.bones.push_back(bone);
        }
        const int textures = static_cast<int>(next() % 4);
        for (int t = 0; t < textures; ++t)
            m.textures.push_back(make_texture("t", 1 + static_cast<int>(next() % 9), 1 + static_cast<int>(next() % 9),
                                              static_cast<int>(next() % 128)));
        // One table entry is -1 and others can exceed the texture count, which is 0 to 3, so the
        // skin lookup meets references without a texture.
        if (next() % 2) m.skin_families = {{0, 1, 2}, {2, -1, 1}};
        const int parts = 1 + static_cast<int>(next() % 3);
        for (int p = 0; p < parts; ++p) {
            BodyPart part;
            const int submodels = 1 + static_cast<int>(next() % 2);
            for (int k = 0; k < submodels; ++k) {
                Submodel sm;
                const int vertices = 1 + static_cast<int>(next() % 30);
                for (int v = 0; v < vertices; ++v) {
                    sm.vertices.push_back({value(100), value(100), value(100)});
                    // The draw reaches two past the last bone, which tests the fallback for bone
                    // indices out of range.
                    sm.vertex_bones.push_back(static_cast<uint8_t>(next() % (bones + 2)));
                    sm.normals.push_back({value(1), value(1), value(1)});
                    sm.normal_bones.push_back(static_cast<uint8_t>(next() % (bones + 2)));
                }
                const int meshes = 1 + static_cast<int>(next() % 3);
                for (int me = 0; me < meshes; ++me) {
                    Mesh mesh;
                    // -1 to 3, against at most three textures, so some meshes have no material.
                    mesh.skin_ref     = static_cast<int>(next() % 5) - 1;
                    // 0 to 39 corners: a mesh may be empty, and a count that is no multiple of
                    // three leaves a remainder that forms no triangle.
                    const int corners = static_cast<int>(next() % 40);
                    for (int c = 0; c < corners; ++c)
                        mesh.triangles.push_back(corner(static_cast<int>(next() % (vertices + 1)),
                                                        static_cast<int>(next() % vertices), value(64), value(64)));
                    sm.meshes.push_back(mesh);
                }
                part.submodels.push_back(sm);
            }
            m.body_parts.push_back(part);
        }
        const int sequences = static_cast<int>(next() % 3);
        for (int q = 0; q < sequences; ++q) {
            Sequence seq = make_sequence("s", 1 + static_cast<int>(next() % 6), 1.0f + static_cast<float>(next() % 60),
                                         static_cast<size_t>(bones));
            // Replaces the regular keys of make_sequence, keeping the array sizes it has set up.
            // The rotations are still made from angles, so the special values reach them through
            // the conversion.
            for (Float3& p : seq.positions) p = {value(80), value(80), value(80)};
            for (Quaternion& r : seq.rotations) angles_to_quaternion(r, {value(7), value(7), value(7)});
            // The highest draw equals the bone count and so names no bone. The motion type covers
            // all combinations of its three lowest bits.
            seq.motion_bone = static_cast<int>(next() % (bones + 1));
            seq.motion_type = static_cast<int>(next() % 8);
            // One missing key is enough to make the last frame incomplete while the earlier ones
            // stay whole.
            if (next() % 8 == 0) seq.rotations.pop_back();  // frames missing
            m.sequences.push_back(seq);
        }
        // A triangle that surely stays, so each model has something to export.
        m.body_parts[0].submodels[0].meshes[0].triangles.push_back(corner(0, 0, 0, 0));
        m.body_parts[0].submodels[0].meshes[0].triangles.push_back(corner(0, 0, 1, 0));
        m.body_parts[0].submodels[0].meshes[0].triangles.push_back(corner(0, 0, 0, 1));
        const std::string path = dir + "/random" + std::to_string(i) + ".glb";
        std::string error;
        // The skin runs from 0 to 2, but there are two families at most, so some calls ask for one
        // that does not exist.
        ASSERT_TRUE(export_glb(m, {}, static_cast<int>(next() % 3), path, &error, next() % 2 == 0))
            << i << ": " << error;
        // The files are collected and validated in one run after the loop, which spares starting
        // the validator for each model.
        files += " " + shell_quote(path);
    }
    // Random corners make degenerate triangles (an info) and leave some
    // materials unused; nothing else may show.
    const CommandResult v = validate_glb(files, DESIGN_INFOS + std::string(",") + UNUSED_MATERIAL_INFO +
                                                    ",ACCESSOR_INDEX_TRIANGLE_DEGENERATE,UNUSED_OBJECT@^/textures/");
    EXPECT_EQ(v.status, 0) << v.output;
}

TEST(ExportGlb, CheckersRejectBrokenFiles)
{
    const std::string dir  = scratch_dir("gltf_checkers");
    const StudioModel m    = make_textured();
    const std::string good = dir + "/good.glb";
    ASSERT_TRUE(export_glb(m, {}, 0, good, nullptr, false));
    const std::vector<uint8_t> bytes = read_bytes(good);
    const GlbParts parts             = parse_glb(bytes);
    ASSERT_TRUE(parts.ok);

    // An accessor count that does not fit its view: the validator must object.
    std::vector<uint8_t> bad = bytes;
    // The comma behind the digit keeps the search from stopping at a longer number such as 40.
    const std::string needle = "\"count\":4,";
    const size_t at          = parts.json.find(needle);
    ASSERT_NE(at, std::string::npos);
    // 20 bytes of headers come before the JSON, and the key text is 8 characters long. The
    // positions now claim 9 vertices of 12 bytes, 108 bytes in a view of 48.
    bad[20 + at + 8] = '9';
    write_bytes(dir + "/bad_count.glb", bad.data(), bad.size());
    EXPECT_NE(validate_glb(shell_quote(dir + "/bad_count.glb")).status, 0);

    // A changed inverse bind matrix: glb_check must object.
    bad              = bytes;
    const size_t ibm = parts.json.find("\"type\":\"MAT4\"");
    ASSERT_NE(ibm, std::string::npos);
    // Searches backwards from the type to the start of the same accessor entry. The 14 below is
    // the length of the text found, so the view number follows right behind it.
    const size_t view_key = parts.json.rfind("{\"bufferView\":", ibm);
    const int view        = std::atoi(parts.json.c_str() + view_key + 14);
    // Cutting the text at the view list makes the n-th byteOffset in it belong to view n.
    std::string views     = parts.json.substr(parts.json.find("\"bufferViews\":["));
    size_t entry          = 0;
    // Starting one past the last match moves on by one view each time; for view 6 the loop runs
    // seven times.
    for (int v = 0; v <= view; ++v) entry = views.find("\"byteOffset\":", entry + 1);
    const size_t offset = static_cast<size_t>(std::atoll(views.c_str() + entry + 13));
    float one_plus;
    // Matrices are stored by columns, so float 12 is the first of the fourth column, the x
    // translation. The value is copied out and back because the address need not suit a float
    // pointer.
    std::memcpy(&one_plus, &bad[28 + parts.json.size() + offset + 12 * 4], 4);
    one_plus += 1.0f;  // translation x of bone 0's inverse
    std::memcpy(&bad[28 + parts.json.size() + offset + 12 * 4], &one_plus, 4);
    write_bytes(dir + "/bad_ibm.glb", bad.data(), bad.size());
    // The last row is still 0, 0, 0, 1, so the matrix looks well formed, and only the comparison
    // with the model reveals the shift.
    EXPECT_NE(glb_check(dir + "/bad_ibm.glb", write_glb_expectations(m, {0, 1}, false, dir)).status, 0);
    // The unchanged file passes with the same expectations, so the failure above comes from the
    // changed matrix.
    EXPECT_EQ(glb_check(good, write_glb_expectations(m, {0, 1}, false, dir)).status, 0);

    // Infos outside the allowed list fail; a missing file is a usage error.
    EXPECT_NE(validate_glb(shell_quote(good), "UNUSED_OBJECT").status, 0);  // its images are not powers of two
    // The exact status is compared here, because a plain failure would also be nonzero and the two
    // must stay distinguishable.
    EXPECT_EQ(validate_glb(shell_quote(dir + "/missing.glb")).status, 2);
}

}  // namespace
