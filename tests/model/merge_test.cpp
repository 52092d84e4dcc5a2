// merge_test.cpp - merging gear part models into a character model.
#include "model/budget.h"
#include "model/merge.h"
#include "model/pose.h"
#include "model/studio_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small studio models by hand, runs them through merge_part_models and compares the merged
// bones, frames, textures, skin families and mesh references with fixed expected values. The
// helpers fill fields with numbers that show where they came from, such as a frame entry holding
// its own index, so a misplaced copy is visible in the result. Many cases start from base_model,
// change one aspect and merge parts passed as pointers to locals. Where it is called,
// expect_consistent checks the index rules that link bones to frames, vertices, attachments and
// hit boxes. The last two tests tie the size predicted by merged_model_bytes to the merge's own
// result and to its refusal.
Bone bone(const std::string& name, int32_t parent, float x = 0, float ry = 0)
{
    Bone b;
    b.name     = name;
    b.parent   = parent;
    // The first three values are the rest position and the next three the rest angles, which is
    // how the hat checks read them back. Setting y to twice x lets a test tell the axes apart: x =
    // 5 gives y = 10.
    b.value[0] = x;
    b.value[1] = 2 * x;
    b.value[4] = ry;
    return b;
}

Texture texture(const std::string& name, uint8_t grey, int size = 2)
{
    Texture t;
    t.name  = name;
    t.width = t.height = t.base_width = t.base_height = size;
    // All four channels get the same byte, so one edited byte is enough to make two textures
    // differ. Size 2 gives 2 * 2 * 4 = 16 bytes.
    t.rgba.assign(static_cast<size_t>(size) * size * 4, grey);
    return t;
}

// One body part with one submodel: one vertex per bone byte, one mesh per skin reference.
BodyPart body_part(const std::string& name, const std::vector<uint8_t>& bones, const std::vector<int32_t>& refs)
{
    BodyPart part;
    part.name = name;
    // A non-zero marker, so a test can see that base comes through the merge unchanged.
    part.base = 7;
    Submodel sub;
    sub.name = name + "_sub";
    for (uint8_t b : bones) {
        sub.vertices.push_back(Float3{1, 2, 3});
        sub.normals.push_back(Float3{0, 0, 1});
        sub.vertex_bones.push_back(b);
        sub.normal_bones.push_back(b);
    }
    for (int32_t r : refs) {
        Mesh mesh;
        mesh.skin_ref = r;
        mesh.triangles.resize(3);
        sub.meshes.push_back(mesh);
    }
    part.submodels.push_back(sub);
    return part;
}

// Frames are stored one after another, each with one entry per bone, so entry k belongs to frame k
// / bones and bone k % bones. Each entry stores k in x: with 3 bones, frame 1 of bone 2 holds 5.
// The rotations are therefore not unit quaternions; they only serve as labels.
Sequence sequence(int frames, size_t bones)
{
    Sequence s;
    s.name       = "idle";
    s.num_frames = frames;
    for (size_t k = 0; k < frames * bones; k++) {
        s.positions.push_back(Float3{static_cast<float>(k), 0, 0});
        Quaternion q;
        q.x = static_cast<float>(k);
        s.rotations.push_back(q);
    }
    return s;
}

// The common starting point: a chain of three bones, 2 frames * 3 bones = 6 entries, and two
// textures that mesh references 0 and 1 name. skin_families stays empty, so the merge has to
// supply the identity family itself.
StudioModel base_model()
{
    StudioModel m;
    m.name       = "bd_cm_c1";
    m.path       = "/x/bd_cm_c1.mdl";
    m.bones      = {bone("root", -1), bone("spine", 0, 1), bone("head", 1, 2)};
    m.sequences  = {sequence(2, 3)};
    m.textures   = {texture("body", 10), texture("face", 20)};
    m.body_parts = {body_part("body", {0, 1, 2}, {0, 1})};
    m.attachments.push_back(Attachment{"hand", 2, Float3{}});
    m.hit_boxes.push_back(HitBox{1, 0, Float3{}, Float3{}});
    return m;
}

std::vector<int32_t> mesh_refs(const BodyPart& part)
{
    std::vector<int32_t> out;
    for (const Submodel& s : part.submodels)
        for (const Mesh& m : s.meshes) out.push_back(m.skin_ref);
    return out;
}

// The invariants every builder of a model keeps.
void expect_consistent(const StudioModel& m)
{
    // A parent must come before its child, so one forward pass can build the whole skeleton. The
    // index is signed, which lets a root with parent -1 pass.
    for (size_t k = 0; k < m.bones.size(); k++) EXPECT_LT(m.bones[k].parent, static_cast<int32_t>(k)) << "bone " << k;
    for (const Sequence& s : m.sequences) {
        EXPECT_EQ(s.positions.size(), static_cast<size_t>(s.num_frames) * m.bones.size());
        EXPECT_EQ(s.rotations.size(), static_cast<size_t>(s.num_frames) * m.bones.size());
    }
    for (const BodyPart& p : m.body_parts)
        for (const Submodel& s : p.submodels) {
            // Bone 0 is accepted even when the model has no bones, because it is also the fallback
            // for a byte that names no bone.
            for (uint8_t b : s.vertex_bones) EXPECT_TRUE(b == 0 || b < m.bones.size()) << static_cast<int>(b);
            for (uint8_t b : s.normal_bones) EXPECT_TRUE(b == 0 || b < m.bones.size()) << static_cast<int>(b);
        }
    for (const Attachment& a : m.attachments)
        EXPECT_TRUE(a.bone == 0 || (a.bone > 0 && static_cast<size_t>(a.bone) < m.bones.size())) << a.bone;
    for (const HitBox& h : m.hit_boxes)
        EXPECT_TRUE(h.bone >= 0 && static_cast<size_t>(h.bone) < m.bones.size()) << h.bone;
}

}  // namespace

TEST(MergePartModels, AddsMissingBonesAndWidensSequences)
{
    StudioModel base = base_model();
    StudioModel part;
    part.name       = "gear_a";
    part.bones      = {bone("root", -1), bone("hat", 0, 5, 0.5f)};
    // Vertex bytes index the part's own bone list: 1 is hat, 0 is root, and 7 lies past its two
    // bones. After the merge they must index the merged list, where hat is bone 3.
    part.body_parts = {body_part("studio", {1, 0, 7}, {})};

    StudioModel out;
    merge_part_models(out, base, {&part});
    ASSERT_EQ(out.bones.size(), 4u);
    EXPECT_EQ(out.bones[3].name, "hat");
    EXPECT_EQ(out.bones[3].parent, 0);
    EXPECT_EQ(out.body_parts[1].submodels[0].vertex_bones, (std::vector<uint8_t>{3, 0, 0}));  // 7: no such part bone
    EXPECT_EQ(out.body_parts[1].submodels[0].normal_bones, (std::vector<uint8_t>{3, 0, 0}));

    const Sequence& s = out.sequences[0];
    ASSERT_EQ(s.positions.size(), 8u);
    // A bone the base lacks has no animation there, so each frame must hold its rest pose: the
    // position as it stands and the angles converted to a quaternion.
    Quaternion hat_rotation;
    angles_to_quaternion(hat_rotation, Float3{0, 0.5f, 0});
    for (int f = 0; f < 2; f++) {
        for (int j = 0; j < 3; j++) {
            // The row length grew from 3 to 4, so old entries move: frame 1 of bone 2 goes from
            // index 5 to index 6 and still holds 5.
            EXPECT_EQ(s.positions[f * 4 + j].x, static_cast<float>(f * 3 + j));
            EXPECT_EQ(s.rotations[f * 4 + j].x, static_cast<float>(f * 3 + j));
        }
        EXPECT_EQ(s.positions[f * 4 + 3].x, 5.0f);
        EXPECT_EQ(s.positions[f * 4 + 3].y, 10.0f);
        EXPECT_EQ(s.rotations[f * 4 + 3].y, hat_rotation.y);
        EXPECT_EQ(s.rotations[f * 4 + 3].w, hat_rotation.w);
    }
    EXPECT_EQ(out.name, "bd_cm_c1_custom");
    EXPECT_EQ(out.path, base.path);
    EXPECT_EQ(out.attachments.size(), 1u);
    expect_consistent(out);

    // Bones the base already has add nothing, and the sequences stay.
    StudioModel same;
    same.name  = "gear_b";
    // Order and parent both differ from the base here, where head is bone 2 under spine. The names
    // alone must match them, so no bone is added.
    same.bones = {bone("head", -1), bone("root", -1)};
    StudioModel out2;
    merge_part_models(out2, base, {&same});
    EXPECT_EQ(out2.bones.size(), 3u);
    EXPECT_EQ(out2.sequences[0].positions.size(), 6u);
    EXPECT_EQ(out2.sequences[0].positions[5].x, 5.0f);
}

TEST(MergePartModels, SharesEqualPartTexturesOnly)
{
    StudioModel base = base_model();
    StudioModel a, b;
    a.name             = "gear_a";
    b.name             = "gear_b";
    Texture shared     = texture("gear", 30);
    Texture taller     = shared;
    taller.base_height = 99;            // base_height does not count
    taller.mdl_pixels  = {1, 2, 3, 4};  // nor the patch lists
    Texture other      = shared;
    other.rgba[5]      = 31;
    a.textures         = {texture("body", 10), shared};  // equal to a base texture: still added
    b.textures         = {taller, other};

    StudioModel out;
    merge_part_models(out, base, {&a, nullptr, &b});
    // Two base textures, then body and gear from the first part, then other from the second.
    // taller adds none, because it matches gear at index 3.
    ASSERT_EQ(out.textures.size(), 5u);
    EXPECT_EQ(out.textures[2].name, "body");
    // Sharing a texture does not share its slot. The second part still gets two slots of its own,
    // 3 and 4, and the first repeats the 3 that the first part's gear already uses.
    EXPECT_EQ(out.skin_families[0], (SkinFamily{0, 1, 2, 3, 3, 4}));
    // The copy that came first is kept, so the 99 of taller must not show up.
    EXPECT_EQ(out.textures[3].base_height, 2);
}

TEST(MergePartModels, SkinReferencesGrowByTheFamilyLength)
{
    StudioModel base = base_model();
    // Ten textures and no skin families give the base an identity family of length 10, so the
    // part's slots start at 10.
    for (int k = 2; k < 10; k++) base.textures.push_back(texture("t" + std::to_string(k), static_cast<uint8_t>(k)));
    StudioModel part;
    part.name     = "gear_a";
    part.textures = {texture("a", 1), texture("b", 2), texture("c", 3)};
    // -1 and 3 name no texture of the part: they must name none in the merge.
    part.body_parts = {body_part("visor", {}, {0, 2, -1, 3})};
    StudioModel out;
    merge_part_models(out, base, {&part});
    SkinFamily expect = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(out.skin_families, std::vector<SkinFamily>{expect});
    // Reference 0 becomes 10 + 0 and 2 becomes 10 + 2. Adding 10 to -1 or 3 would give 9, a base
    // texture, or 13, past the end of the family, so both must become -1.
    EXPECT_EQ(mesh_refs(out.body_parts[1]), (std::vector<int32_t>{10, 12, -1, -1}));
    EXPECT_EQ(out.body_parts[1].name, "gear_a/visor");
    EXPECT_EQ(out.body_parts[1].base, 7);

    // Two families of length 5; the part's family 0 is 2, 0 (its family 1 is not used).
    StudioModel base2   = base_model();
    // The family is longer than the two textures, so an offset taken from the texture count would
    // be wrong: part references must grow by 5, not by 2.
    base2.skin_families = {{0, 1, 1, 0, 1}, {1, 0, 0, 1, 0}};
    StudioModel part2;
    part2.name             = "gear_b";
    part2.textures         = {texture("a", 1), texture("b", 2), texture("c", 3)};
    part2.skin_families    = {{2, 0}, {1, 1}};
    part2.body_parts       = {body_part("", {}, {1, 0})};
    StudioModel with_bad   = part2;
    with_bad.name          = "gear_c";
    // Slots 5 and -2 name no texture of this part and must turn into -1. They keep their places,
    // so slot 1 still lands third.
    with_bad.skin_families = {{5, -2, 1}};
    with_bad.textures      = {texture("x", 4), texture("y", 5)};
    StudioModel out2;
    merge_part_models(out2, base2, {&part2, &with_bad});
    // The first part's textures land at 2 to 4, so its family 2, 0 becomes 4, 2. The second part's
    // land at 5 and 6, so its slot 1 becomes 6.
    EXPECT_EQ(out2.skin_families[0], (SkinFamily{0, 1, 1, 0, 1, 4, 2, -1, -1, 6}));
    EXPECT_EQ(out2.skin_families[1], (SkinFamily{1, 0, 0, 1, 0, 4, 2, -1, -1, 6}));
    EXPECT_EQ(mesh_refs(out2.body_parts[1]), (std::vector<int32_t>{6, 5}));
    // The second part starts after the 5 base slots and the 2 of the first part, so references 1
    // and 0 become 8 and 7.
    EXPECT_EQ(mesh_refs(out2.body_parts[2]), (std::vector<int32_t>{8, 7}));
    EXPECT_EQ(out2.body_parts[1].name, "gear_b");
}

TEST(MergePartModels, BodyPartNames)
{
    struct Case {
        const char* body;
        const char* expect;
    };
    // Both "studio" and an empty name yield just the part's name; other names are appended after a
    // slash. The comparison respects case, so "Studio" is kept.
    const Case cases[] = {{"studio", "gear_a"}, {"", "gear_a"}, {"visor", "gear_a/visor"}, {"Studio", "gear_a/Studio"}};
    for (const Case& c : cases) {
        StudioModel part;
        part.name       = "gear_a";
        part.body_parts = {body_part(c.body, {}, {})};
        StudioModel out;
        merge_part_models(out, base_model(), {&part});
        ASSERT_EQ(out.body_parts.size(), 2u);
        EXPECT_EQ(out.body_parts[1].name, c.expect) << c.body;
        EXPECT_EQ(out.body_parts[0].name, "body");
    }
}

TEST(MergePartModels, CutsTo255BonesAndRemapsWhatNamedTheRest)
{
    StudioModel base;
    base.name = "big";
    // One chain in which each bone hangs from the one before, so cutting the tail leaves no kept
    // bone with a lost parent.
    for (int k = 0; k < 300; k++) base.bones.push_back(bone("b" + std::to_string(k), k - 1));
    base.sequences   = {sequence(2, 300)};
    base.body_parts  = {body_part("body", {0, 254, 255}, {})};
    base.attachments = {Attachment{"low", 254, Float3{}}, Attachment{"high", 280, Float3{}}};
    base.hit_boxes   = {HitBox{10, 1, Float3{}, Float3{}}, HitBox{299, 2, Float3{}, Float3{}},
                        HitBox{254, 3, Float3{}, Float3{}}};

    StudioModel out;
    merge_part_models(out, base, {});
    EXPECT_EQ(out.bones.size(), 255u);
    EXPECT_EQ(out.sequences[0].positions.size(), 510u);
    // The source rows are 300 entries long and the result rows 255. Cutting each row, not the end
    // of the whole array, is what puts source entry 554 at index 509.
    EXPECT_EQ(out.sequences[0].positions[255 + 254].x, 300.0f + 254.0f);  // frame 1, bone 254
    EXPECT_EQ(out.body_parts[0].submodels[0].vertex_bones, (std::vector<uint8_t>{0, 254, 0}));
    ASSERT_EQ(out.attachments.size(), 2u);
    EXPECT_EQ(out.attachments[0].bone, 254);
    // The attachment on bone 280 survives and falls back to bone 0, so the list keeps its length
    // and order.
    EXPECT_EQ(out.attachments[1].bone, 0);
    ASSERT_EQ(out.hit_boxes.size(), 2u);
    // The group numbers show which hit boxes are left: the one on bone 299 is gone, and the one on
    // bone 254, the last kept bone, stays.
    EXPECT_EQ(out.hit_boxes[0].group, 1);
    EXPECT_EQ(out.hit_boxes[1].group, 3);
    EXPECT_EQ(out.name, "big_custom");
    expect_consistent(out);

    // A part whose new bones land beyond the limit: its bytes become bone 0.
    StudioModel near;
    near.name = "near";
    // 254 bones leave room for exactly one more: x takes index 254, while y and z would be 255 and
    // 256 and are cut.
    for (int k = 0; k < 254; k++) near.bones.push_back(bone("n" + std::to_string(k), k - 1));
    near.sequences = {sequence(1, 254)};
    StudioModel part;
    part.name       = "gear";
    part.bones      = {bone("n0", -1), bone("x", 0), bone("y", 1), bone("z", 2)};
    part.body_parts = {body_part("p", {0, 1, 2, 3}, {})};
    StudioModel out2;
    merge_part_models(out2, near, {&part});
    EXPECT_EQ(out2.bones.size(), 255u);
    EXPECT_EQ(out2.bones[254].name, "x");
    ASSERT_EQ(out2.body_parts.size(), 1u);
    EXPECT_EQ(out2.body_parts[0].submodels[0].vertex_bones, (std::vector<uint8_t>{0, 254, 0, 0}));
    expect_consistent(out2);
}

TEST(MergePartModels, EmptyListGivesACopyWithAnIdentityFamily)
{
    StudioModel base = base_model();
    StudioModel out;
    // Stale content in the output must be replaced, not added to: a leftover texture would make
    // the count 3.
    out.name     = "stale";
    out.textures = {texture("old", 1)};
    merge_part_models(out, base, {});
    EXPECT_EQ(out.name, "bd_cm_c1_custom");
    EXPECT_EQ(out.skin_families, std::vector<SkinFamily>{(SkinFamily{0, 1})});
    EXPECT_EQ(out.textures.size(), 2u);
    EXPECT_EQ(out.sequences[0].positions.size(), 6u);

    StudioModel none;
    none.name = "bare";
    merge_part_models(out, none, {nullptr});
    // Without textures there is still one family, and it is empty, so code that reads family 0
    // finds one.
    EXPECT_EQ(out.skin_families, std::vector<SkinFamily>{SkinFamily{}});

    // Merging into the base itself is safe and gives the same model.
    StudioModel part;
    part.name       = "gear_a";
    part.bones      = {bone("hat", -1)};
    part.body_parts = {body_part("studio", {0}, {})};
    StudioModel expect;
    merge_part_models(expect, base, {&part});
    StudioModel self = base;
    // Input and output are the same object here, so the merge must not overwrite anything it still
    // has to read. The separate merge above gives the values to compare with.
    merge_part_models(self, self, {&part});
    EXPECT_EQ(self.bones.size(), expect.bones.size());
    EXPECT_EQ(self.body_parts.size(), expect.body_parts.size());
    EXPECT_EQ(self.name, expect.name);
}

TEST(MergePartModels, MergedBytesBoundTheResult)
{
    // The bound worked out before merging is never below what the merged
    // model holds, and stays close to it for ordinary gear (one old sequence
    // lives on while its widened copy fills).
    StudioModel part;
    part.name        = "ap_cm_hat";
    part.bones       = {bone("root", -1), bone("hat", 0, 5), bone("brim", 1, 1)};
    // The 64 by 64 texture alone takes 16384 bytes, so pixels as well as widened frames weigh in
    // the comparison.
    part.textures    = {texture("hat", 30, 64), texture("body", 10)};
    part.body_parts  = {body_part("studio", {0, 1, 2}, {0, 1})};
    StudioModel base = base_model();
    base.sequences   = {sequence(100, 3), sequence(40, 3)};
    struct Case {
        const char* what;
        std::vector<const StudioModel*> parts;
        bool close;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"one", {&part}, true},
        {"null", {nullptr, &part}, true},
        {"twice", {&part, &part}, false},  // the shared texture counts twice
    };
    for (const Case& c : cases) {
        StudioModel out;
        ASSERT_TRUE(merge_part_models(out, base, c.parts)) << c.what;
        const uint64_t held = studio_model_bytes(out), bound = merged_model_bytes(base, c.parts);
        EXPECT_GE(bound, held) << c.what;
        if (c.close) {
            // The bound may exceed the real size by at most a quarter. Without this upper check,
            // an absurdly large bound would also pass.
            EXPECT_LE(bound, held + held / 4) << c.what;
        }
    }
}

TEST(MergePartModels, RefusedWhenTheResultWouldNotFit)
{
    // A one-bone base with 10000 frames and a part of 254 more bones: the
    // widened frames alone are 71 MB. Refused when the caller already holds
    // more than the rest of the budget; out keeps what it held.
    StudioModel base;
    base.name      = "bd";
    base.bones     = {bone("root", -1)};
    base.sequences = {sequence(10000, 1)};
    StudioModel part;
    part.name = "wide";
    part.bones.push_back(bone("root", -1));
    // Together with the shared root this makes exactly 255 bones, so none is cut and the widened
    // frames have their full size.
    for (int k = 1; k < 255; k++) part.bones.push_back(bone("b" + std::to_string(k), k - 1));
    const std::vector<const StudioModel*> parts = {&part};
    const uint64_t need                         = merged_model_bytes(base, parts);
    EXPECT_GT(need, static_cast<uint64_t>(10000) * 255 * (sizeof(Float3) + sizeof(Quaternion)));

    StudioModel out = base_model();
    // One byte more than fits: held plus need comes to MEMORY_BUDGET + 1.
    EXPECT_FALSE(merge_part_models(out, base, parts, MEMORY_BUDGET - need + 1));
    EXPECT_EQ(out.name, "bd_cm_c1");  // untouched
    EXPECT_EQ(out.bones.size(), 3u);
    // With the largest 64-bit value, a plain held + need would wrap round to need - 1 and seem to
    // fit. The check must refuse this too.
    EXPECT_FALSE(merge_part_models(out, base, parts, ~static_cast<uint64_t>(0)));
    EXPECT_EQ(out.name, "bd_cm_c1");
    // Held plus need equals the budget exactly, which is still accepted.
    ASSERT_TRUE(merge_part_models(out, base, parts, MEMORY_BUDGET - need));
    EXPECT_EQ(out.bones.size(), 255u);
    EXPECT_EQ(out.sequences[0].positions.size(), static_cast<size_t>(10000) * 255);
}
