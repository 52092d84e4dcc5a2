// gear_test.cpp - gear slots, the fit test, the part-model cache, outfits
// and the display rebuild, on synthetic game folders.
//
// The random outfit's expected choices come from the C library itself
// (libc's srand/rand through Python's ctypes), not from our code.
#include "viewer/gear.h"
#include "model/materials.h"
#include "model/studio_reader.h"
#include "tests/common/command.h"
#include "tests/common/crafted_models.h"
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/qvx_writer.h"
#include "tests/viewer/fake_gl.h"
#include "tests/viewer/category_names.h"
#include "viewer/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The final "c" is the first body letter, so these folders serve bodies such as bd_cm_c1. A body
// like bd_zz_c1 would need a folder "z" here instead, which the fixture does not create.
const char* const SLOT_PATH = "tarnhold/models/attachment/c/";

// Builds a catalog row without writing a file. The list and fit tests get by with this row alone;
// tests that merge gear also write a model at this same path and load it into state.base_model.
CatalogEntry body_entry(const std::string& stem, const std::string& category = "Characters")
{
    CatalogEntry e;
    e.stem          = stem;
    e.relative_path = "tarnhold/models/player/" + stem + "/" + stem + ".mdl";
    e.category      = category_named(category);
    return e;
}

// A small part: the quad on "root" plus a "hat" bone, texture named after the part.
StudioDesc part_desc(const std::string& texture_name)
{
    // Vertices 0 and 1 stay on bone 0 and vertices 2 and 3 move with "hat", so the extra bone is
    // really used. Since each part made here names its bone "hat", merging two of them must add
    // that bone once, which RebuildKeepsTheBaseBodyChoices counts on.
    StudioDesc desc = make_quad_model_desc();
    DescBone hat;
    hat.name     = "hat";
    hat.parent   = 0;
    hat.value[2] = 8;
    desc.bones.push_back(hat);
    desc.textures[0].name                        = texture_name;
    desc.body_parts[0].submodels[0].vertex_bones = {0, 0, 1, 1};
    return desc;
}

// 60 vertices on a sphere of radius 5: an unfinished test part.
StudioDesc sphere_desc()
{
    StudioDesc desc  = make_quad_model_desc();
    DescSubmodel& sm = desc.body_parts[0].submodels[0];
    sm.vertices.clear();
    const int n = 60;
    for (int i = 0; i < n; i++) {
        // z falls in even steps from 0.983 to -0.983, and r is the ring radius that keeps each
        // point on the unit sphere. For i = 0, z = 0.983 and r = 0.182, which scale to 4.92 and
        // 0.91, and those two again give a distance of 5 from the centre. Turning by a fixed angle
        // per point spreads the points around the axis.
        double z = 1.0 - 2.0 * (i + 0.5) / n;
        double r = std::sqrt(1.0 - z * z);
        double a = i * 2.399963;
        sm.vertices.push_back(Float3{static_cast<float>(5 * r * std::cos(a)), static_cast<float>(5 * r * std::sin(a)),
                                     static_cast<float>(5 * z)});
    }
    // The quad's meshes belong to the four vertices cleared above, so they go too and the part is
    // left with bare points.
    sm.meshes.clear();
    return desc;
}

// Each test gets a fresh folder and a fresh ViewerState, so no cache or choice carries over from
// another test. The usual order is to write the parts, call select, then build_gear_lists; choices
// are indexes into the lists built there, so they have no meaning before that call.
struct GearFixture : testing::Test {
    TempGameFolder game{true};
    ViewerState state;

    void SetUp() override
    {
        ASSERT_TRUE(game.ok);
        state.library.game_root = game.root();
        // The fake GL stands in for a real context, so tests can run upload_textures_if_dirty
        // without a window.
        FakeGl::install();
    }
    void TearDown() override { FakeGl::uninstall(); }

    // The argument holds the slot folder, the file name and its extension. The returned full path
    // is also the key under which the gear caches file the part, so tests keep it for lookups.
    std::string part(const std::string& slot_and_name, const StudioDesc& desc = part_desc("gear.bmp"))
    {
        std::string path = game.model(std::string(SLOT_PATH) + slot_and_name, desc);
        EXPECT_FALSE(path.empty()) << slot_and_name;
        return path;
    }
    // Replaces the whole catalog with one row and selects it. The gear lists still describe the
    // earlier body until build_gear_lists runs again.
    void select(const std::string& stem, const std::string& category = "Characters")
    {
        state.library.catalog        = {body_entry(stem, category)};
        state.library.selected_index = 0;
    }
    // Slots count from 0, so 01_head is slot 0 and 04_arm is slot 3. The order of the list is
    // kept, because the tests check it and because choices are positions in it.
    std::vector<std::string> stems(int slot) const
    {
        std::vector<std::string> out;
        for (const std::string& p : state.gear.gear_parts[static_cast<size_t>(slot)])
            out.push_back(fs::path(p).stem().string());
        return out;
    }
};

// A short name for expected lists. Where one is used inside a test macro it needs parentheses
// around it, as the preprocessor would otherwise split the braces at their commas.
typedef std::vector<std::string> Names;

}  // namespace

//-----------------------------------------------------------------------------
// Gear lists
//-----------------------------------------------------------------------------

TEST_F(GearFixture, ListsTheBodysPartsInByteOrder)
{
    part("01_head/ap_cm_a.mdl");
    part("01_head/ap_cm_B.mdl");
    part("01_head/cm_plain.mdl");
    part("01_head/ap_nf_other.mdl");  // another body's prefix
    part("01_head/ap_cmx.mdl");       // neither prefix ("ap_cm_" needs the "_")
    part("01_head/ap_cm_x.mdl");      // writes ap_cm_x.mdl only ...
    game.file(std::string(SLOT_PATH) + "01_head/ap_cm_xT.mdl", {'I', 'D', 'S', 'T'});  // ... and its companion
    game.file(std::string(SLOT_PATH) + "01_head/ap_cm_notes.txt", {'x'});
    part("01_head/ap_cm_UP.MDL");
    part("01_head/ap_cm_deep/ap_cm_inner.mdl");  // in a sub-folder: not listed
    part("04_arm/cm_arm.mdl");
    // A plain file where a slot folder should be must leave that slot empty without spoiling the
    // others; slot 2 is checked below along with the slots whose folders do not exist.
    game.file(std::string(SLOT_PATH) + "03_body", {'x'});  // a file, not a folder

    select("bd_cm_c1");
    build_gear_lists(state);
    EXPECT_TRUE(state.gear.has_gear);
    EXPECT_EQ(state.gear.body_letters[0], 'c');
    EXPECT_EQ(state.gear.body_letters[1], 'm');
    ASSERT_EQ(state.gear.gear_parts.size(), 6u);
    // Byte order puts capitals before small letters: after "ap_cm_" come B (66), U (85), a (97)
    // and x (120), and "cm_plain" follows since "c" sorts after "a". The upper-case .MDL extension
    // is accepted, while the companion ap_cm_xT is not listed as a part.
    EXPECT_EQ(stems(0), (Names{"ap_cm_B", "ap_cm_UP", "ap_cm_a", "ap_cm_x", "cm_plain"}));
    EXPECT_EQ(stems(3), (Names{"cm_arm"}));
    for (int slot : {1, 2, 4, 5}) EXPECT_TRUE(state.gear.gear_parts[static_cast<size_t>(slot)].empty()) << slot;
    EXPECT_EQ(state.gear.gear_choices, (std::vector<int32_t>(6, -1)));
    EXPECT_EQ(state.gear.gear_parts[0][0], (fs::path(game.root()) / SLOT_PATH / "01_head" / "ap_cm_B.mdl").string());

    // An upper-case stem and a bare "bd_cm" list the same folder.
    for (const char* stem : {"BD_CM_C1", "bd_cm", "x_bd_cm_c1"}) {
        select(stem);
        build_gear_lists(state);
        EXPECT_EQ(stems(0).size(), 5u) << stem;
    }
}

TEST_F(GearFixture, NoGearForOtherModels)
{
    // This part would be listed for bd_cm_c1, so an empty result below comes from the case under
    // test and not from an empty folder.
    part("01_head/ap_cm_a.mdl");
    struct Case {
        const char* stem;
        const char* category;
        int index;
    };
    const Case cases[] = {
        {"gign", "Characters", 0},           // no "bd_"
        {"bd_c", "Characters", 0},           // fewer than five characters from "bd_"
        {"bd_cm_c1", "Character parts", 0},  // not a body's category
        {"bd_cm_c1", "Characters", -1},      // nothing selected
        {"bd_cm_c1", "Characters", 3},       // past the catalog
        {"bd_zz_c1", "Characters", 0},       // no attachment/z folder
    };
    for (const Case& c : cases) {
        select(c.stem, c.category);
        state.library.selected_index = c.index;
        // Stale choices of the wrong length are planted before each build, to show that the reset
        // to six times -1 also happens when the model takes no gear.
        state.gear.gear_choices      = {1, 2};
        build_gear_lists(state);
        EXPECT_FALSE(state.gear.has_gear) << c.stem;
        EXPECT_EQ(state.gear.gear_parts.size(), 6u);
        EXPECT_EQ(state.gear.gear_choices, (std::vector<int32_t>(6, -1))) << c.stem;
    }
    // The body chosen next is a valid one, so the empty game root alone has to be the reason for
    // finding no gear.
    state.library.game_root.clear();
    select("bd_cm_c1");
    build_gear_lists(state);
    EXPECT_FALSE(state.gear.has_gear);
}

TEST_F(GearFixture, TestSpheresAreHiddenAndJudgedOnce)
{
    std::string sphere = part("01_head/ap_cm_ball.mdl", sphere_desc());
    part("01_head/ap_cm_hat.mdl");
    game.file(std::string(SLOT_PATH) + "01_head/ap_cm_broken.mdl", {'n', 'o', 'p', 'e'});  // fails to load: listed

    select("bd_cm_c1");
    build_gear_lists(state);
    EXPECT_EQ(stems(0), (Names{"ap_cm_broken", "ap_cm_hat"}));
    // The key is checked before it is read, because operator[] on the next line would insert a
    // missing entry and so change the cache whose size is compared at the end.
    ASSERT_EQ(state.gear.test_part_cache.count(sphere), 1u);
    EXPECT_TRUE(state.gear.test_part_cache[sphere]);

    // The sphere test is not run again: a file that is no longer a sphere stays hidden.
    ASSERT_FALSE(game.model(std::string(SLOT_PATH) + "01_head/ap_cm_ball.mdl", part_desc("gear.bmp")).empty());
    build_gear_lists(state);
    EXPECT_EQ(stems(0), (Names{"ap_cm_broken", "ap_cm_hat"}));

    state.gear.show_test_parts = true;
    build_gear_lists(state);
    EXPECT_EQ(stems(0), (Names{"ap_cm_ball", "ap_cm_broken", "ap_cm_hat"}));
    // Ball, broken and hat each have one entry: a part that failed to load is remembered as well.
    EXPECT_EQ(state.gear.test_part_cache.size(), 3u);
}

//-----------------------------------------------------------------------------
// Fit test
//-----------------------------------------------------------------------------

TEST_F(GearFixture, PartFitsBody)
{
    struct Case {
        const char* body;
        const char* part;
        bool fits;
    };
    // For body bd_cm_c1 the tag is "c1", and a coded suffix fits as the bare tag or with the body
    // letters in front, "cmc1". "c2" differs in the tag and "nfc1" in the letters. With
    // bd_cm_c1_r01 the suffix may be "c1" or "c1r01" but not "c1r02", while plain bd_cm_c1 refuses
    // "c1r01". Letter case makes no difference.
    const Case cases[] = {
        {"bd_cm_c1", "ap_cm_c1", true},         {"bd_cm_c1", "ap_cm_cmc1", true},
        {"bd_cm_c1", "ap_cm_helmet", true},                                   // no coded suffix
        {"bd_cm_c1", "AP_CM_C1", true},         {"bd_cm_c1", "plain", true},  // no "_"
        {"bd_cm_c1", "ap_cm_", true},                                         // empty suffix does not match
        {"bd_cm_c1", "ap_cm_c2", false},        {"bd_cm_c1", "ap_cm_nfc1", false},
        {"bd_cm_c1", "ap_cm_c1r01", false},     {"bd_cm_c1", "ap_cm_bs", false},
        {"bd_cm_c1", "ap_cm_c1r1", true},  // "c1r1" is no coded suffix
        {"bd_cm_c1_r01", "ap_cm_c1r01", true},  {"bd_cm_c1_r01", "ap_cm_c1", true},
        {"bd_cm_c1_r01", "ap_cm_c1r02", false}, {"bd_cm_bs", "ap_cm_cmbs", true},
        {"bd_cm", "ap_cm_c1", false},  // empty tag: coded parts never fit
        {"bd_cm", "ap_cm_helmet", true},        {"bd_nf_d2_x", "ap_nf_nfd2", true},
        {"bd_nf_d2_x", "ap_nf_cmd2", false},
    };
    for (const Case& c : cases) {
        select(c.body);
        build_gear_lists(state);  // sets the body letters
        // No file is written at this path, so the answer has to come from the names alone.
        std::string path = "/g/attachment/c/01_head/" + std::string(c.part) + ".mdl";
        EXPECT_EQ(part_fits_body(state, path), c.fits) << c.body << " " << c.part;
    }
}

//-----------------------------------------------------------------------------
// Part models
//-----------------------------------------------------------------------------

TEST_F(GearFixture, PartModelsAreLoadedOnceAndFailuresStayNull)
{
    std::string good   = part("01_head/ap_cm_hat.mdl");
    std::string broken = game.file(std::string(SLOT_PATH) + "01_head/ap_cm_broken.mdl", {'n', 'o'});
    StudioDesc no_body = part_desc("gear.bmp");
    // A file that can be written and read but has no body parts must count as a failure, just like
    // the broken one.
    no_body.body_parts.clear();
    std::string bodiless = part("01_head/ap_cm_empty.mdl", no_body);

    const StudioModel* first = get_part_model(state, good);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "ap_cm_hat");
    EXPECT_FALSE(first->textures.empty());
    EXPECT_EQ(get_part_model(state, good), first);
    EXPECT_EQ(get_part_model(state, broken), nullptr);
    EXPECT_EQ(get_part_model(state, bodiless), nullptr);
    // The two failures take up entries too, which is what keeps a bad file from being read again
    // on each request.
    EXPECT_EQ(state.gear.part_model_cache.size(), 3u);

    // Not retried while cached, even once the file is good.
    ASSERT_FALSE(game.model(std::string(SLOT_PATH) + "01_head/ap_cm_broken.mdl", part_desc("gear.bmp")).empty());
    EXPECT_EQ(get_part_model(state, broken), nullptr);
    // Emptying the cache is what makes the path be read again, and by now the file there is a good
    // one.
    state.gear.part_model_cache.clear();
    EXPECT_NE(get_part_model(state, broken), nullptr);
}

//-----------------------------------------------------------------------------
// Outfits by name
//-----------------------------------------------------------------------------

TEST_F(GearFixture, SelectPartsByName)
{
    // These two names differ only in case, so the test needs a file system that tells them apart.
    // The lookup by name ignores case and therefore matches both.
    part("01_head/ap_cm_Dup.mdl");
    part("01_head/ap_cm_dup.mdl");
    part("01_head/AP_CM_C1.mdl");
    part("04_arm/ap_cm_c1.mdl");
    part("05_waist/ap_cm_belt.mdl");
    // A matched name rebuilds the display model from state.base_model, so a real body has to be
    // loaded first.
    ASSERT_FALSE(game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_simple_model_desc()).empty());
    ASSERT_TRUE(
        load_studio_model(state.base_model, game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", true));
    select("bd_cm_c1");
    build_gear_lists(state);
    state.display_model = state.base_model;
    // The expected choices below are positions in this order: AP_CM_C1 is 0, ap_cm_Dup is 1 and
    // ap_cm_dup is 2. That is why "ap_cm_dup", which matches both of the last two, ends with 2.
    ASSERT_EQ(stems(0), (Names{"AP_CM_C1", "ap_cm_Dup", "ap_cm_dup"}));

    struct Case {
        const char* names;
        bool matched;
        std::vector<int32_t> choices;
    };
    const Case cases[] = {
        {"AP_CM_C1,,x,", true, {0, -1, -1, 0, -1, -1}},          // one piece sets two slots
        {"ap_cm_dup", true, {2, -1, -1, -1, -1, -1}},            // the later match in a slot wins
        {",ap_cm_belt", true, {-1, -1, -1, -1, 0, -1}},          // a leading empty piece matches nothing
        {"ap_cm_belt ,ap_cm_c1", true, {0, -1, -1, 0, -1, -1}},  // pieces are not trimmed
        {"x,,", false, {-1, -1, -1, -1, -1, -1}},
        {"", false, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // Rebuilding the lists sets all choices back to -1, so no case sees what the one before it
        // chose.
        build_gear_lists(state);
        // A marker name: it survives only if the display model was not rebuilt, which is expected
        // when no piece matches.
        state.display_model.name = "untouched";
        EXPECT_EQ(select_parts_by_name(state, c.names), c.matched) << c.names;
        EXPECT_EQ(state.gear.gear_choices, c.choices) << c.names;
        EXPECT_EQ(state.display_model.name, c.matched ? "bd_cm_c1_custom" : "untouched") << c.names;
    }
}

//-----------------------------------------------------------------------------
// Random outfits
//-----------------------------------------------------------------------------

namespace {

// Choices (candidate ordinals, -1 = none) and colour set that libc's rand
// gives after srand(7) for the candidate counts, by the outfit's order of calls.
std::vector<int> libc_outfit(const std::vector<int>& counts)
{
    // The order of rand calls is the point here. A slot without candidates makes none. Slot 0
    // makes two and uses the second, so it cannot come out empty. Other slots make one, where
    // remainder 0 means no part: with n = 3 the remainders 0 to 3 become -1 to 2. One last call
    // gives the colour set, 1 to 5.
    std::string script  = "import ctypes, sys\n"
                          "libc = ctypes.CDLL('libc.so.6')\n"
                          "libc.srand(7)\n"
                          "out = []\n"
                          "for slot, n in enumerate(int(a) for a in sys.argv[1:]):\n"
                          "    if n == 0:\n"
                          "        out.append(-1); continue\n"
                          "    r = libc.rand()\n"
                          "    c = libc.rand() % n if slot == 0 else r % (n + 1) - 1\n"
                          "    out.append(c)\n"
                          "out.append(libc.rand() % 5 + 1)\n"
                          "print(' '.join(str(v) for v in out))\n";
    // The script sits inside double quotes for the shell, so it must not contain double quotes,
    // dollar signs or backticks. The counts appended after it arrive as sys.argv[1:].
    std::string command = "/usr/bin/python3 -c \"" + script + "\"";
    for (int n : counts) command += " " + std::to_string(n);
    std::vector<int> values;
    const CommandResult r = run_command(command);
    // A failed run returns an empty list; callers catch that by requiring seven values, six slots
    // and the colour set.
    if (r.status != 0) return values;
    std::istringstream in(r.output);
    int v;
    while (in >> v) values.push_back(v);
    return values;
}

}  // namespace

TEST_F(GearFixture, RandomOutfitFollowsLibcRandAfterSrand7)
{
    // Slot 0: two fitting parts among three; slot 1 none; slot 2 three; slot 3 one; slots 4, 5 two.
    part("01_head/ap_cm_c1.mdl");
    part("01_head/ap_cm_c2.mdl");  // does not fit
    part("01_head/ap_cm_hood.mdl");
    part("03_body/ap_cm_coat.mdl");
    part("03_body/ap_cm_vest.mdl");
    part("03_body/ap_cm_cmc1.mdl");
    part("04_arm/ap_cm_glove.mdl");
    part("05_waist/ap_cm_belt.mdl");
    part("05_waist/ap_cm_sash.mdl");
    part("06_leg/ap_cm_boot.mdl");
    part("06_leg/ap_cm_shoe.mdl");
    part("02_shoulder/ap_cm_nfc1.mdl");  // does not fit: no candidate, no rand call
    ASSERT_FALSE(game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_simple_model_desc()).empty());
    ASSERT_TRUE(
        load_studio_model(state.base_model, game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", true));
    select("bd_cm_c1");
    build_gear_lists(state);

    // libc_outfit returns positions among the fitting parts, while gear_choices holds positions in
    // the full list, so this table translates. In slot 0 the list is c1, c2, hood and the
    // candidates are {0, 2}: a drawn 1 means list index 2.
    std::vector<std::vector<int32_t>> candidates(6);
    for (size_t s = 0; s < 6; s++)
        for (size_t j = 0; j < state.gear.gear_parts[s].size(); j++)
            if (part_fits_body(state, state.gear.gear_parts[s][j])) candidates[s].push_back(static_cast<int32_t>(j));
    std::vector<int> counts;
    for (const auto& c : candidates) counts.push_back(static_cast<int>(c.size()));
    ASSERT_EQ(counts, (std::vector<int>{2, 0, 3, 1, 2, 2}));

    std::vector<int> expect = libc_outfit(counts);
    ASSERT_EQ(expect.size(), 7u);
    // The seed is set right before the pick, since any rand call in between would shift the whole
    // sequence. With these counts the pick makes seven calls: two for slot 0, four for slots 2 to
    // 5 and one for the colour set.
    std::srand(7);
    pick_random_outfit(state);
    for (size_t s = 0; s < 6; s++) {
        int32_t want = expect[s] < 0 ? -1 : candidates[s][static_cast<size_t>(expect[s])];
        EXPECT_EQ(state.gear.gear_choices[s], want) << "slot " << s;
    }
    EXPECT_GE(state.gear.gear_choices[0], 0);  // the head always gets a part
    EXPECT_EQ(state.colour_set, expect[6]);
    // Picking an outfit only marks the textures as dirty. The GL textures are made in a separate
    // step, so their number is compared after the upload.
    EXPECT_TRUE(state.gpu.textures_dirty);
    upload_textures_if_dirty(state);  // as the next frame does before it draws
    EXPECT_EQ(state.gpu.gl_textures.size(), state.display_model.textures.size());
}

TEST_F(GearFixture, RandomOutfitWithoutGearDrawsOnlyTheColourSet)
{
    ASSERT_FALSE(game.model("tarnhold/models/props/box/box.mdl", make_simple_model_desc()).empty());
    ASSERT_TRUE(load_studio_model(state.base_model, game.root() + "/tarnhold/models/props/box/box.mdl", true));
    select("box", "Props and effects");
    build_gear_lists(state);
    // Six zero counts skip every slot, so the first value after the seed goes to the colour set.
    std::vector<int> expect = libc_outfit({0, 0, 0, 0, 0, 0});
    ASSERT_EQ(expect.size(), 7u);
    std::srand(7);
    pick_random_outfit(state);
    // If the pick made one call, this is the second value after srand(7). The lines below seed
    // again, drop the first value and compare the second.
    const int next = std::rand();
    std::srand(7);
    std::rand();
    EXPECT_EQ(next, std::rand());  // exactly one call was made
    EXPECT_EQ(state.colour_set, expect[6]);
    EXPECT_EQ(state.gear.gear_choices, (std::vector<int32_t>(6, -1)));
    EXPECT_EQ(state.display_model.name, "box");  // a copy of the base, no merge
}

//-----------------------------------------------------------------------------
// Display model
//-----------------------------------------------------------------------------

TEST_F(GearFixture, RebuildKeepsTheBaseBodyChoices)
{
    part("01_head/ap_cm_hat.mdl");
    part("04_arm/ap_cm_glove.mdl");
    StudioDesc base = make_simple_model_desc();
    // Copies of the first body part give the base three, so there are several choices to keep.
    // Passing push_back an element of the same vector is allowed, even when the vector has to
    // grow.
    base.body_parts.push_back(base.body_parts[0]);
    base.body_parts.push_back(base.body_parts[0]);
    ASSERT_FALSE(game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", base).empty());
    ASSERT_TRUE(
        load_studio_model(state.base_model, game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", true));
    ASSERT_EQ(state.base_model.body_parts.size(), 3u);
    select("bd_cm_c1");
    build_gear_lists(state);

    state.gear.gear_choices = {0, -1, -1, 0, -1, -1};
    // Three different values, so that a lost, shifted or reordered choice would show after the
    // merge.
    state.body_choices      = {2, 1, 0};
    rebuild_display_model(state);
    EXPECT_EQ(state.display_model.name, "bd_cm_c1_custom");
    ASSERT_EQ(state.display_model.body_parts.size(), 5u);
    // Merged body parts follow the base's three and carry the gear part's name in front of their
    // own.
    EXPECT_EQ(state.display_model.body_parts[3].name, "ap_cm_hat/body");
    EXPECT_EQ(state.display_model.bones.size(), 4u);  // the parts' "hat" bone added once
    // The base's choices stay at the front, and the two body parts added by the gear start at 0.
    EXPECT_EQ(state.body_choices, (std::vector<int32_t>{2, 1, 0, 0, 0}));
    EXPECT_TRUE(state.gpu.textures_dirty);
    upload_textures_if_dirty(state);  // as the next frame does before it draws
    EXPECT_EQ(state.gpu.gl_textures.size(), state.display_model.textures.size());

    state.body_choices.clear();
    rebuild_display_model(state);
    EXPECT_EQ(state.body_choices, (std::vector<int32_t>(5, 0)));

    // Clearing the gear gives back a copy of the base model.
    state.gear.gear_choices.assign(6, -1);
    // Five choices match the merged model; going back to the base must cut them to its three body
    // parts.
    state.body_choices = {1, 1, 1, 1, 1};
    rebuild_display_model(state);
    EXPECT_EQ(state.display_model.name, "bd_cm_c1");
    EXPECT_EQ(state.body_choices, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(state.base_model.body_parts.size(), 3u);
}

TEST_F(GearFixture, GearFollowsTheColourSet)
{
    // A part with a .qvx material of two colour sets; the body has none.
    const std::string tex = game.root() + "/quellmark/tex/";
    ASSERT_TRUE(write_fixture_bytes(tex + "hat_base.dds", make_dds_solid(8, 8, 90, 90, 90)));
    ASSERT_TRUE(write_fixture_bytes(tex + "hat_red.dds", make_dds_solid(8, 8, 255, 0, 0)));
    std::string hat = part("01_head/ap_cm_hat.mdl", part_desc("hat.bmp"));
    QvxDesc desc;
    desc.params = {{"diffuseMap", "hat_base"}, {"1diffuseMap", "hat_red"}};
    // The material file lies beside the model under the same stem. Its plain "diffuseMap" is
    // colour set 1 and "1diffuseMap" is set 2, so the number in the key is one less than the
    // colour set.
    ASSERT_TRUE(write_fixture_bytes(fs::path(hat).replace_extension(".qvx").string(), make_qvx(desc)));
    ASSERT_FALSE(game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_simple_model_desc()).empty());
    ASSERT_TRUE(
        load_studio_model(state.base_model, game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", true));
    select("bd_cm_c1");
    build_gear_lists(state);

    // The hat's texture is taken from the end of the list, behind the body's own. The first byte
    // is red, which tells the sets apart: 90 for grey, 255 for red. The check inside has to be an
    // EXPECT, as an ASSERT cannot be used in a function that returns a value.
    auto hat_pixel = [&]() {
        const StudioModel& m = state.display_model;
        const Texture& t     = m.textures.back();
        EXPECT_EQ(t.colour_set_paths.size(), 2u);
        return t.rgba.empty() ? -1 : static_cast<int>(t.rgba[0]);
    };
    state.gear.gear_choices = {0, -1, -1, -1, -1, -1};
    rebuild_display_model(state);
    EXPECT_EQ(count_colour_sets(state.display_model), 2u);
    EXPECT_EQ(hat_pixel(), 90);
    state.colour_set = 2;
    rebuild_display_model(state);
    EXPECT_EQ(hat_pixel(), 255);
    state.colour_set = 1;
    rebuild_display_model(state);
    EXPECT_EQ(hat_pixel(), 90);  // rebuilt from the base: no change accumulates
}

TEST_F(GearFixture, PartThatWouldNotFitIsLeftOutWithAStatus)
{
    // A one-bone body with two sequences of 100000 frames; the shoulder part
    // has 254 bones more, whose frames (1.4 GB) would not fit the budget. The
    // hat fits and is merged; the shoulder part is left out and unchosen.
    fs::create_directories(game.root() + "/tarnhold/models/player/bd_cm_c1");
    // These models are written by full path and not through game.model, so their folders are made
    // here first.
    fs::create_directories(game.root() + "/" + SLOT_PATH + "02_shoulder");
    ASSERT_TRUE(write_studio_files(game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl",
                                   crafted_wide_animation(1, 2, 100000)));
    part("01_head/ap_cm_hat.mdl", part_desc("hat.bmp"));
    // One of the 255 bones is shared with the body, leaving 254 new ones. Each needs a frame for
    // all of the body's animation: 254 bones times 2 sequences times 100000 frames is 50.8 million
    // bone frames, although the part's own file is small.
    ASSERT_TRUE(write_studio_files(game.root() + "/" + SLOT_PATH + "02_shoulder/ap_cm_wide.mdl",
                                   crafted_wide_animation(255, 1, 1)));
    ASSERT_TRUE(
        load_studio_model(state.base_model, game.root() + "/tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", true));
    select("bd_cm_c1");
    build_gear_lists(state);
    // Makes sure the wide part is listed, so that choice 0 below really names it and the later -1
    // comes from the rebuild.
    ASSERT_EQ(state.gear.gear_parts[1].size(), 1u);

    state.gear.gear_choices = {0, 0, -1, -1, -1, -1};
    rebuild_display_model(state);
    EXPECT_EQ(state.gear.gear_choices[0], 0);
    EXPECT_EQ(state.gear.gear_choices[1], -1);
    // rfind with position 0 tests whether the text starts with this message; the sizes that follow
    // are left open.
    EXPECT_EQ(state.status_text.rfind("Gear part ap_cm_wide left out: too large (", 0), 0u) << state.status_text;
    ASSERT_EQ(state.display_model.bones.size(), 2u);  // root and the hat's bone
    EXPECT_EQ(state.display_model.bones[1].name, "hat");
    // One position per frame and bone: 100000 frames times the root and the hat's bone. The
    // refused part has added nothing.
    EXPECT_EQ(state.display_model.sequences[0].positions.size(), static_cast<size_t>(100000) * 2);

    // The wide part alone: the display model is the base as it was.
    state.status_text.clear();
    state.gear.gear_choices = {-1, 0, -1, -1, -1, -1};
    rebuild_display_model(state);
    EXPECT_EQ(state.gear.gear_choices[1], -1);
    EXPECT_FALSE(state.status_text.empty());
    EXPECT_EQ(state.display_model.bones.size(), 1u);
    EXPECT_EQ(state.display_model.sequences[0].positions.size(), static_cast<size_t>(100000));
}
