// panels_test.cpp - the Dear ImGui panels driven headlessly: a context with a
// built font atlas runs NewFrame / draw_ui / Render without GL (the few GL
// entries the panels reach are faked). Clicks are simulated through the mouse
// fields of ImGuiIO across frames; a widget is found by moving the mouse over
// its window until Dear ImGui reports the widget's identifier as hovered.
#include "viewer/panels.h"

#include "model/studio_reader.h"
#include "tests/common/dds_writer.h"
#include "tests/viewer/catalog_fixture.h"
#include "viewer/exe_folder.h"
#include "viewer/renderer.h"
#include "viewer/selection.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Harness
// ---------------------------------------------------------------------------
constexpr float DISPLAY_W = 1400.0f;
constexpr float DISPLAY_H = 2000.0f;  // tall enough for the "Model" window without scrolling

// Owns one Dear ImGui context for its whole life and plays the main loop's part for it. Window
// positions, open headers and hover state live in that context, so consecutive frames build on
// each other: a test draws once to make the windows exist, then looks widgets up, then clicks.
// Lookups read Dear ImGui's internals, which are current right after a frame method returns.
class ImGuiHarness {
public:
    ImGuiHarness()
    {
        context_              = ImGui::CreateContext();
        ImGuiIO& io           = ImGui::GetIO();
        // Without an ini file no window state is read from or written to disk, so one run's open
        // headers and positions cannot reach the next.
        io.IniFilename        = nullptr;
        io.DisplaySize        = ImVec2(DISPLAY_W, DISPLAY_H);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels is what builds the font atlas, and NewFrame asserts that it is
        // built. The pixels belong to the atlas and are not uploaded here, so the font's texture
        // identifier stays null; the texture preview test relies on that.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::StyleColorsDark();
    }
    ~ImGuiHarness() { ImGui::DestroyContext(context_); }
    // A copy would hold the same context pointer and destroy it a second time.
    ImGuiHarness(const ImGuiHarness&)            = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // Runs one complete frame with the given mouse. The default position is Dear ImGui's value for
    // no mouse at all, so nothing is hovered. Dear ImGui picks the hovered window from the
    // rectangles of the frame before, which is why a window has to be drawn once before it can
    // react.
    void frame(ViewerState& state, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false)
    {
        ImGuiIO& io     = ImGui::GetIO();
        // Dear ImGui asserts a positive time step on frames after the first; a fixed one also
        // keeps results independent of the machine's speed.
        io.DeltaTime    = 1.0f / 60.0f;
        io.MousePos     = mouse;
        io.MouseDown[0] = down;
        upload_textures_if_dirty(state);  // the frame's order: textures, (scene,) panels
        ImGui::NewFrame();
        draw_ui(state);
        ImGui::Render();
    }

    // One frame of draw_ui's parts with Dear ImGui's text log on inside the window
    // `name` ("Models", "Model" or "status"): every text it submitted, one line per
    // row of widgets. Closed nodes stay closed. Dear ImGui ends a log at the end of
    // a window, so the log starts inside the window, which the part then appends to.
    std::string frame_text(ViewerState& state, const char* name, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX))
    {
        ImGuiIO& io           = ImGui::GetIO();
        io.DeltaTime          = 1.0f / 60.0f;
        io.MousePos           = mouse;
        io.MouseDown[0]       = false;
        // Dear ImGui passes ClipboardUserData as the first argument, so the finished log is
        // appended to the local string and the system clipboard is left alone. A lambda without
        // captures is needed here because the field is a plain function pointer.
        io.SetClipboardTextFn = [](void* user, const char* text) { *static_cast<std::string*>(user) += text; };
        std::string text;
        io.ClipboardUserData = &text;
        upload_textures_if_dirty(state);
        ImGui::NewFrame();
        // Pairs a drawing function with the window it fills. The label part has a null name
        // because it draws over the 3D view rather than into a window of its own, so it has
        // nothing to log.
        struct Part {
            const char* window;
            void (*draw)(ViewerState&);
        };
        const Part parts[] = {{"Models", draw_models_window},
                              {"Model", draw_model_window},
                              {nullptr, draw_3d_labels},
                              {"status", draw_status_window}};
        for (const Part& part : parts) {
            // The window must already exist from an earlier frame, since its flags are read next.
            // If it does not, or if the name matches no part, nothing is logged and the result is
            // an empty string.
            const bool logged = part.window && std::string(part.window) == name && window(part.window);
            if (logged) {
                // Dear ImGui lets a window be begun several times in one frame and keeps the flags
                // of the first time. This Begin comes first, so it has to pass the window's own
                // flags; with none, the status bar would gain a title bar.
                ImGui::Begin(part.window, nullptr, window(part.window)->Flags);
                // Depth 0 keeps the log from opening tree nodes by itself. The default depth would
                // expand closed groups and change the very state the tests look at.
                ImGui::LogToClipboard(0);
            }
            part.draw(state);  // its End ends the log
            if (logged) ImGui::End();
        }
        ImGui::Render();
        // The string is about to leave this function, so its address must not stay behind in the
        // context.
        io.ClipboardUserData = nullptr;
        return text;
    }

    // A button fires on release over the widget it was pressed on, so a click takes several
    // frames: hover with the button up, press, release. The first frame also makes the press a
    // fresh change from up to down. The last frame takes the mouse away, so no hover is left over
    // for the next step.
    void click(ViewerState& state, ImVec2 at)
    {
        frame(state, at, false);
        frame(state, at, true);
        frame(state, at, false);
        frame(state);  // mouse away
    }

    // Gives null until the window has been drawn once. After that the pointer stays valid while
    // the context lives, even in frames where the window is not drawn, so tests keep it across
    // frames.
    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }

    // The child window `child` of the window `parent`.
    static ImGuiWindow* child_window(const char* parent, const char* child)
    {
        ImGuiWindow* p = window(parent);
        if (!p) return nullptr;
        // Dear ImGui names a child window after its parent, a slash, its own name, an underscore
        // and its identifier in hexadecimal. Matching the prefix, such as "Models/list_", avoids
        // having to work out that last part.
        const std::string marker = std::string(parent) + "/" + child + "_";
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow == p && std::string(w->Name).rfind(marker, 0) == 0) return w;
        return nullptr;
    }

    // Repeats the hash Dear ImGui uses for a label: the full text, including a "##" suffix that is
    // not shown, seeded with the identifier of the enclosing window, tree node or pushed scope. A
    // changed count in a heading therefore gives a different identifier.
    static ImGuiID id_in(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
    // The counterpart of PushID with an int, which hashes the number's raw bytes. The argument has
    // to stay an int, as another width would give another hash.
    static ImGuiID id_in(ImGuiID seed, int n) { return ImHashData(&n, sizeof(n), seed); }

    // Moves the mouse over `w` until `id` is the hovered widget; false when it never is.
    // Columns are offsets from the window's left edge.
    bool locate(ViewerState& state, ImGuiWindow* w, ImGuiID id, ImVec2& at,
                const std::vector<float>& columns = {12, 24, 40, 60, 90, 118, 140, 160, 175, 200, 240, 280})
    {
        if (!w) return false;
        // Steps of 3 pixels are finer than a row of widgets is high, so no row is stepped over.
        // Each probe costs a full frame: the 1976 high side windows take 659 rows of up to 12
        // columns, about 7900 frames when the widget is missing. Passing fewer columns shortens
        // the search.
        for (float y = w->Pos.y + 1.0f; y < w->Pos.y + w->Size.y; y += 3.0f) {
            for (float dx : columns) {
                // Stops at the first offset beyond the window, which assumes that the columns are
                // given in ascending order.
                if (dx >= w->Size.x) break;
                const ImVec2 p(w->Pos.x + dx, y);
                frame(state, p);
                // Dear ImGui sets HoveredId while the widgets are being submitted, so it is
                // compared after the frame that had the mouse at this point. The first match is
                // the topmost probe row that touches the widget, not the widget's centre.
                if (GImGui->HoveredId == id) {
                    at = p;
                    return true;
                }
            }
        }
        return false;
    }

    // Finds and clicks widget `id` of window `w`; false when it cannot be found.
    bool click_item(ViewerState& state, ImGuiWindow* w, ImGuiID id)
    {
        ImVec2 at;
        if (!locate(state, w, id, at)) return false;
        click(state, at);
        return true;
    }

    // Every widget identifier that hovering along one column of `w` reaches.
    std::set<ImGuiID> hovered_ids(ViewerState& state, ImGuiWindow* w, float dx)
    {
        // Unlike locate, this scans the window to its end and gathers what it meets, so a test can
        // also show that a widget is absent. The column must cross the rows in question, and the
        // window pointer must not be null.
        std::set<ImGuiID> ids;
        for (float y = w->Pos.y + 1.0f; y < w->Pos.y + w->Size.y; y += 3.0f) {
            frame(state, ImVec2(w->Pos.x + dx, y));
            // Zero means that nothing is hovered, as in the gaps between widgets.
            if (GImGui->HoveredId) ids.insert(GImGui->HoveredId);
        }
        return ids;
    }

    // This frame's background list (an empty one when nothing was drawn into it).
    static ImDrawList* background() { return ImGui::GetBackgroundDrawList(); }

private:
    ImGuiContext* context_ = nullptr;
};

// Joins the fake GL and the catalog helpers of its base with a Dear ImGui context. GoogleTest
// constructs a new fixture for every test, so open groups and scroll positions do not carry over
// from one test to another.
class PanelsTest : public FakeGlCatalogTest {
protected:
    void TearDown() override
    {
        FakeGlCatalogTest::TearDown();
        // This switch is a global and outlives the fixture. The material test flips it by a click,
        // and the window text test expects to find its box ticked.
        use_game_materials = true;
    }
    size_t add_model(ViewerState& state, const std::string& relative, const StudioDesc& desc,
                     const std::string& category)
    {
        return add_catalog_model(state, relative, desc, category);
    }
    ImGuiID model_window_id() { return ImGuiHarness::window("Model")->ID; }

    ImGuiHarness ui;
};

}  // namespace

// ---------------------------------------------------------------------------
// Helpers behind the panels
// ---------------------------------------------------------------------------
TEST(PanelHelpers, RowTextDropsThePathUpToModels)
{
    struct Case {
        const char* relative;
        const char* stem;
        const char* expected;
    };
    // The cut comes after the first "/models/", so a second one stays in the text. The marker
    // needs its leading slash, which "models/loose.mdl" lacks. The stem stands in only for an
    // empty path: a path that ends right at the marker gives an empty text, not "z".
    const Case cases[] = {
        {"tarnhold/models/player/x/x.mdl", "x", "player/x/x.mdl"},
        {"quellmark/models/a/models/b.mdl", "b", "a/models/b.mdl"},
        {"models/loose.mdl", "loose", "models/loose.mdl"},  // no "/models/": the whole path
        {"", "orphan", "orphan"},                           // no path: the stem
        {"ferrowind/models/", "z", ""},
    };
    for (const Case& c : cases) {
        CatalogEntry e;
        e.relative_path = c.relative;
        e.stem          = c.stem;
        EXPECT_EQ(model_row_text(e), c.expected) << c.relative;
    }
}

// The depth is the number of parent steps to a bone without a usable parent. Broken parent numbers
// come from files, so the walk has to end for any of them.
TEST(PanelHelpers, BoneDepthFollowsParentsUpTo63)
{
    StudioModel model;
    model.bones.resize(13);
    // 0 root; 1..11 hang off 0, except the chain 0 <- 4 <- 8 <- 12.
    for (size_t i = 1; i < 12; ++i) model.bones[i].parent = 0;
    model.bones[4].parent  = 0;
    model.bones[8].parent  = 4;
    model.bones[12].parent = 8;
    EXPECT_EQ(bone_depth(model, 0), 0);
    EXPECT_EQ(bone_depth(model, 1), 1);
    // Three steps: 12 to 8, 8 to 4, 4 to 0.
    EXPECT_EQ(bone_depth(model, 12), 3);
    // An index beyond the 13 bones gives 0 and reads nothing from the list.
    EXPECT_EQ(bone_depth(model, 99), 0);

    model.bones[1].parent = 77;  // outside the list: stops there
    EXPECT_EQ(bone_depth(model, 1), 0);
    // Bones 2 and 3 name each other, so following parents would never reach a root. The limit of
    // 63 steps is what ends the walk.
    model.bones[2].parent = 3;  // a loop of two: counted to the limit
    model.bones[3].parent = 2;
    EXPECT_EQ(bone_depth(model, 2), 63);
}

TEST(PanelHelpers, ProjectionToViewport)
{
    Matrix4 identity;
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    float sx = 0, sy = 0;
    struct Case {
        Float3 p;
        bool visible;
        float sx, sy;
    };
    // The range -1 to 1 maps onto the viewport, with y turned over because screen rows grow
    // downwards. For (0.5, -0.5) that is (0.5 * 0.5 + 0.5) * 1000 = 750 and (0.5 + 0.5 * 0.5) *
    // 800 = 600. The z of 3 in the last case plays no part, since w stays 1.
    const Case cases[] = {
        {{0, 0, 0}, true, 500, 400},
        {{1, 1, 0}, true, 1000, 0},
        {{-1, -1, 0}, true, 0, 800},
        {{0.5f, -0.5f, 3}, true, 750, 600},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(project_to_viewport(identity, 1000, 800, c.p, sx, sy), c.visible);
        EXPECT_FLOAT_EQ(sx, c.sx);
        EXPECT_FLOAT_EQ(sy, c.sy);
    }
    // w = -z: points on or behind the camera plane get no position.
    Matrix4 perspective;
    // Matrices are stored column by column, so element 11 carries z into w. Element 15 is left
    // out, which makes w exactly -z.
    perspective[0] = perspective[5] = 1.0f;
    perspective[10]                 = -1.0f;
    perspective[11]                 = -1.0f;
    EXPECT_TRUE(project_to_viewport(perspective, 100, 100, Float3{0, 0, -1}, sx, sy));
    EXPECT_FALSE(project_to_viewport(perspective, 100, 100, Float3{0, 0, 0}, sx, sy));
    // Here w is 0.001, positive but still refused: a point has to be some way in front of the
    // camera plane, or the division by w would throw it far off the screen.
    EXPECT_FALSE(project_to_viewport(perspective, 100, 100, Float3{0, 0, -0.001f}, sx, sy));
    EXPECT_FALSE(project_to_viewport(perspective, 100, 100, Float3{0, 0, 5}, sx, sy));
}

// ---------------------------------------------------------------------------
// Windows and layout
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, ThreeFixedWindowsAndNoneWhileHidden)
{
    ViewerState state;
    ui.frame(state);
    struct Case {
        const char* name;
        ImVec2 pos, size;
    };
    // The layout follows from the 1400 by 2000 display: the right panel starts at 1400 - 320 =
    // 1080, and both side panels end at 2000 - 24 = 1976, where the status bar begins.
    const Case cases[] = {
        {"Models", {0, 0}, {300, DISPLAY_H - 24}},
        {"Model", {DISPLAY_W - 320, 0}, {320, DISPLAY_H - 24}},
        {"status", {0, DISPLAY_H - 24}, {DISPLAY_W, 24}},
    };
    for (const Case& c : cases) {
        ImGuiWindow* w = ImGuiHarness::window(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(w->Active) << c.name;
        EXPECT_EQ(w->Pos.x, c.pos.x) << c.name;
        EXPECT_EQ(w->Pos.y, c.pos.y) << c.name;
        EXPECT_EQ(w->Size.x, c.size.x) << c.name;
        // Dear ImGui raises a window to its minimum size (the 24-high bar becomes 32).
        EXPECT_EQ(w->Size.y, std::fmax(c.size.y, ImGui::GetStyle().WindowMinSize.y)) << c.name;
    }
    EXPECT_TRUE(ImGuiHarness::window("status")->Flags & ImGuiWindowFlags_NoTitleBar);

    state.view.hide_panels     = true;
    state.view.show_bone_names = true;
    state.display_model.bones.resize(1);
    state.scratch.bone_matrices.resize(1);
    // With element 15 alone set, the bone sits at the origin. Under the identity view its w is 1,
    // so it has a valid place on the screen, and hiding the panels has to be what keeps labels
    // away.
    state.scratch.bone_matrices[0][15] = 1.0f;
    Matrix4& identity                  = state.scratch.view_projection;
    identity[0] = identity[5] = identity[10] = identity[15] = 1;
    ui.frame(state);
    ui.frame(state);
    // Hidden windows still exist in the context, so the lookup works. Active is the part that
    // changes: Dear ImGui clears it at the start of a frame and Begin sets it again.
    for (const Case& c : cases) EXPECT_FALSE(ImGuiHarness::window(c.name)->Active) << c.name;
    EXPECT_EQ(ImGuiHarness::background()->VtxBuffer.Size, 0);
}

// ---------------------------------------------------------------------------
// "Models" window
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, ClickOnARowSelectsTheModel)
{
    ViewerState state;
    add_model(state, "tarnhold/models/player/h4b_a.mdl", make_quad_model_desc(), "Characters");
    add_model(state, "tarnhold/models/props/h4b_b.mdl", make_simple_model_desc(), "Props and effects");
    add_model(state, "tarnhold/models/player/h4b_c.mdl", make_quad_model_desc(), "Characters");
    // Selecting before the first frame matters, because the list decides from the selection which
    // group starts open.
    select_model(state, 0);
    ui.frame(state);

    ImGuiWindow* list = ImGuiHarness::child_window("Models", "list");
    ASSERT_NE(list, nullptr);
    // The heading's count is part of its label and so of its identifier. Adding a model to this
    // test means changing the number here too.
    const ImGuiID characters = ImGuiHarness::id_in(list->ID, "Characters (2)");
    const ImGuiID props      = ImGuiHarness::id_in(list->ID, "Props and effects (1)");
    // Only the group of the selection starts open.
    EXPECT_NE(list->StateStorage.GetInt(characters, 0), 0);
    EXPECT_EQ(list->StateStorage.GetInt(props, 0), 0);

    // In Dear ImGui's log a tree node is marked with ">". The closed group contributes its heading
    // and no rows.
    EXPECT_EQ(ui.frame_text(state, "Models"), "{ Search models... }\n"
                                              "> Characters (2)\n"
                                              "    player/h4b_a.mdl\n"
                                              "    player/h4b_c.mdl\n"
                                              "> Props and effects (1)\n");

    // A row's identifier is seeded with its group's and ends in the catalog index. This row is the
    // second one in its group but the third entry in the catalog, hence "##2".
    const ImGuiID row_c = ImGuiHarness::id_in(characters, "player/h4b_c.mdl##2");
    ASSERT_TRUE(ui.click_item(state, list, row_c));
    EXPECT_EQ(state.library.selected_index, 2);
    EXPECT_EQ(state.display_model.name, "h4b_c");

    // Open the closed group, then pick its row.
    ASSERT_TRUE(ui.click_item(state, list, props));
    EXPECT_NE(list->StateStorage.GetInt(props, 0), 0);
    // This row can be found only now that its group is open, since a closed group submits no rows.
    ASSERT_TRUE(ui.click_item(state, list, ImGuiHarness::id_in(props, "props/h4b_b.mdl##1")));
    EXPECT_EQ(state.library.selected_index, 1);
    EXPECT_EQ(state.display_model.name, "h4b_b");
}

// Filtering changes the counts in the headings and with them the identifiers. The weapons group is
// thus looked up under two identifiers, one counting both models and one counting the single
// match.
TEST_F(PanelsTest, SearchListsAndOpensMatchingGroupsOnly)
{
    ViewerState state;
    add_model(state, "tarnhold/models/w/h4b_AK47.mdl", make_quad_model_desc(), "Weapons (held / dropped)");
    add_model(state, "tarnhold/models/w/h4b_pistol.mdl", make_quad_model_desc(), "Weapons (held / dropped)");
    add_model(state, "tarnhold/models/v/h4b_v_ak.mdl", make_quad_model_desc(), "First-person weapons");
    add_model(state, "tarnhold/models/p/h4b_crate.mdl", make_quad_model_desc(), "Props and effects");
    select_model(state, 3);
    ui.frame(state);
    ImGuiWindow* list = ImGuiHarness::child_window("Models", "list");
    ASSERT_NE(list, nullptr);
    const ImGuiID weapons_all  = ImGuiHarness::id_in(list->ID, "Weapons (held / dropped) (2)");
    const ImGuiID weapons_ak   = ImGuiHarness::id_in(list->ID, "Weapons (held / dropped) (1)");
    const ImGuiID first_person = ImGuiHarness::id_in(list->ID, "First-person weapons (1)");
    const ImGuiID props        = ImGuiHarness::id_in(list->ID, "Props and effects (1)");

    std::set<ImGuiID> ids = ui.hovered_ids(state, list, 20);
    EXPECT_TRUE(ids.count(weapons_all) && ids.count(first_person) && ids.count(props));
    EXPECT_EQ(list->StateStorage.GetInt(weapons_all, 0), 0);

    // The mixed case is deliberate: "Ak" has to find both "h4b_AK47" and "h4b_v_ak". The pistol
    // and the crate match nothing, so the crate's group disappears even though it holds the
    // selection.
    std::snprintf(state.library.search_text, sizeof(state.library.search_text), "Ak");
    ids = ui.hovered_ids(state, list, 20);
    EXPECT_TRUE(ids.count(weapons_ak));
    EXPECT_TRUE(ids.count(first_person));
    EXPECT_FALSE(ids.count(props));
    EXPECT_FALSE(ids.count(weapons_all));
    // Rows keep their catalog index while filtered, 0 and 2 here. A click on a filtered row
    // therefore selects the right model.
    EXPECT_TRUE(ids.count(ImGuiHarness::id_in(weapons_ak, "w/h4b_AK47.mdl##0")));
    EXPECT_TRUE(ids.count(ImGuiHarness::id_in(first_person, "v/h4b_v_ak.mdl##2")));

    // Forced open: a click on the group cannot close it while searching.
    ASSERT_TRUE(ui.click_item(state, list, weapons_ak));
    ids = ui.hovered_ids(state, list, 20);
    EXPECT_TRUE(ids.count(ImGuiHarness::id_in(weapons_ak, "w/h4b_AK47.mdl##0")));

    // Cleared: each group is back as it was.
    state.library.search_text[0] = 0;
    // While searching, the heading with "(2)" was not submitted, so the closed state stored under
    // its identifier is still there when it returns.
    ids                          = ui.hovered_ids(state, list, 20);
    EXPECT_TRUE(ids.count(weapons_all));
    EXPECT_FALSE(ids.count(ImGuiHarness::id_in(weapons_all, "w/h4b_AK47.mdl##0")));
    EXPECT_TRUE(ids.count(ImGuiHarness::id_in(props, "p/h4b_crate.mdl##3")));
}

// Uses enough rows that row 300 lies far below the visible part of the list. The entries are drawn
// without being loaded, so their files need not exist.
TEST_F(PanelsTest, SelectedRowIsCentredWhenTheListAppears)
{
    ViewerState state;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "m" + std::to_string(i) + ".mdl";
        state.library.catalog.push_back(entry_for("/nowhere/" + name, "tarnhold/models/" + name, "Characters"));
    }
    // Written directly rather than through select_model, which would try to load the file.
    state.library.selected_index = 300;
    ui.frame(state);
    // A scroll request made while drawing takes effect when the window is next begun, so the
    // centred position shows up one frame later.
    ui.frame(state);
    ImGuiWindow* list = ImGuiHarness::child_window("Models", "list");
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->Scroll.y, 0.0f);
    const ImGuiID row = ImGuiHarness::id_in(ImGuiHarness::id_in(list->ID, "Characters (400)"), "m300.mdl##300");
    ImVec2 at;
    ASSERT_TRUE(ui.locate(state, list, row, at, {20}));
    // The tolerance covers the probe's position: locate reports the upper part of the row, while
    // it is the row as a whole that is centred.
    EXPECT_NEAR(at.y, list->Pos.y + list->Size.y * 0.5f, 20.0f);

    // Scrolled away, then hidden and shown again: back on the selection.
    ImGui::SetScrollY(list, 0.0f);
    ui.frame(state);
    ui.frame(state);
    // Two further frames with the list still at the top show that centring happens when the list
    // appears and not on each frame. Otherwise the user could not scroll away from the selection.
    ASSERT_EQ(list->Scroll.y, 0.0f);
    state.view.hide_panels = true;
    ui.frame(state);
    state.view.hide_panels = false;
    ui.frame(state);
    ui.frame(state);
    EXPECT_GT(list->Scroll.y, 0.0f);
    ASSERT_TRUE(ui.locate(state, list, row, at, {20}));
    EXPECT_NEAR(at.y, list->Pos.y + list->Size.y * 0.5f, 20.0f);
}

TEST_F(PanelsTest, EmptyOrUnusualCatalogEntriesDrawSafely)
{
    ViewerState state;
    state.library.catalog.push_back(entry_for("", "", "Characters"));
    state.library.catalog.push_back(entry_for("/nowhere/x.mdl", "no-marker/x.mdl", "Characters"));
    // A category that is not among the known ones gets no place in "Characters", whose heading
    // below counts two models, not three.
    state.library.catalog.push_back(entry_for("/nowhere/y.mdl", "tarnhold/models/y.mdl", "Not a category"));
    state.library.selected_index = 7;  // out of range: drawn as no selection
    ui.frame(state);
    ui.frame(state);
    ImGuiWindow* list = ImGuiHarness::child_window("Models", "list");
    ASSERT_NE(list, nullptr);
    const ImGuiID characters = ImGuiHarness::id_in(list->ID, "Characters (2)");
    // No group holds the selection, so the group starts closed and has to be opened by hand.
    ASSERT_TRUE(ui.click_item(state, list, characters));
    // With neither path nor stem the row's text is empty, and the label is just the hidden suffix.
    // The index in that suffix keeps the row clickable.
    ASSERT_TRUE(ui.click_item(state, list, ImGuiHarness::id_in(characters, "##0")));
    EXPECT_EQ(state.library.selected_index, 0);
    // The selection moves to the entry even though its file cannot be read; the failure is kept as
    // a text for the window to show.
    EXPECT_FALSE(state.load_error.empty());
    ui.frame(state);
}

// ---------------------------------------------------------------------------
// "Model" window
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, DisplayCheckboxesFlipTheirSwitches)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_switches.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    ui.frame(state);
    struct Case {
        const char* label;
        bool* field;
    };
    ViewSettings& v    = state.view;
    // Each label is paired with the variable it has to flip. The suffix in "Textures##show" keeps
    // the check box apart from the "Textures" header in the same window, which would otherwise
    // have the same identifier.
    const Case cases[] = {
        {"Textures##show", &v.show_textures},
        {"Pixelated", &v.pixelated},
        {"Shading", &v.shading},
        {"Wireframe", &v.wireframe},
        {"Skeleton", &v.show_skeleton},
        {"Bone names", &v.show_bone_names},
        {"Attachments", &v.show_attachments},
        {"Hit boxes", &v.show_hit_boxes},
        {"Grid", &v.show_grid},
        {"Bounding box", &v.show_bounding_box},
        {"Back-face culling", &v.backface_culling},
        {"Loop", &state.loop},
        {"In place (no root motion)", &state.in_place},
    };
    ImGuiWindow* w = ImGuiHarness::window("Model");
    for (const Case& c : cases) {
        const bool before          = *c.field;
        // Four switches serve as a sample for side effects. The clicked box may itself be among
        // them, so up to one change is accepted: "Wireframe" gives 1, "Pixelated" gives 0.
        const bool others_before[] = {state.view.show_textures, state.view.wireframe, state.view.show_grid, state.loop};
        ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, c.label))) << c.label;
        EXPECT_NE(*c.field, before) << c.label;
        const bool others_after[] = {state.view.show_textures, state.view.wireframe, state.view.show_grid, state.loop};
        int changed               = 0;
        for (int i = 0; i < 4; ++i) changed += others_before[i] != others_after[i];
        EXPECT_LE(changed, 1) << c.label;
    }
}

TEST_F(PanelsTest, PixelatedResetsTheFiltersOfEveryTexture)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_pixels.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Pixelated")));
    ASSERT_TRUE(state.view.pixelated);
    size_t textured = 0;
    for (uint32_t name : state.gpu.gl_textures) {
        // Name 0 stands for a texture that has no GL object, so there are no filters to compare.
        if (name == 0) continue;
        ++textured;
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((fake_gl().parameters[{name, GL_TEXTURE_MIN_FILTER}]), GL_NEAREST_MIPMAP_NEAREST);
        EXPECT_EQ((fake_gl().parameters[{name, GL_TEXTURE_MAG_FILTER}]), GL_NEAREST);
    }
    // Guards the loop above: with no named textures it would pass without having compared
    // anything.
    EXPECT_GT(textured, 0u);
    const size_t generated = fake_gl().generated.size();
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Pixelated")));
    for (uint32_t name : state.gpu.gl_textures) {
        if (name == 0) continue;
        EXPECT_EQ((fake_gl().parameters[{name, GL_TEXTURE_MIN_FILTER}]), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ((fake_gl().parameters[{name, GL_TEXTURE_MAG_FILTER}]), GL_LINEAR);
    }
    EXPECT_EQ(fake_gl().generated.size(), generated) << "filters change without a new upload";
}

// Stepping goes to whole frames and stays within the sequence, whatever fraction playback had
// reached.
TEST_F(PanelsTest, FrameStepButtonsStopPlayback)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_steps.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);  // "idle": 10 frames
    ASSERT_EQ(state.display_model.sequences.at(0).num_frames, 10);
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    struct Case {
        const char* button;
        float frame;
        float expected;
    };
    // The fraction is dropped before the step: 3.7 becomes 3, then 2 or 4. The ends hold: 0.5
    // becomes 0 and would go to -1, so it stays at 0, and 9 is the last of 10 frames. From 8.2 the
    // next whole frame is 9.
    const Case cases[] = {
        {"<", 3.7f, 2.0f}, {">", 3.7f, 4.0f}, {"<", 0.5f, 0.0f}, {">", 9.0f, 9.0f}, {">", 8.2f, 9.0f},
    };
    ImVec2 at[2];
    // Both positions are looked up once, ahead of the loop, since a search costs many frames.
    // Playback is on at this point, as it is again in each case, so the first button of the row
    // reads "Pause" both times.
    ASSERT_TRUE(ui.locate(state, w, ImGuiHarness::id_in(w->ID, "<"), at[0]));
    ASSERT_TRUE(ui.locate(state, w, ImGuiHarness::id_in(w->ID, ">"), at[1]));
    for (const Case& c : cases) {
        state.playing = true;
        state.frame   = c.frame;
        state.speed   = 1.0f;
        ui.click(state, at[c.button[0] == '<' ? 0 : 1]);
        EXPECT_FALSE(state.playing) << c.button << " " << c.frame;
        EXPECT_EQ(state.frame, c.expected) << c.button << " " << c.frame;
    }
    // Play / Pause toggles.
    state.playing = false;
    // The button's label changes with the state, and its identifier with it. Finding "Pause" after
    // this click is itself proof that the label has changed.
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Play")));
    EXPECT_TRUE(state.playing);
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Pause")));
    EXPECT_FALSE(state.playing);
}

// The last frame of a one-frame sequence is frame 0, so a step forward is held there at once.
TEST_F(PanelsTest, OneFrameSequenceStaysAtFrameZero)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_one.mdl", make_quad_model_desc(), "Props and effects");
    select_model(state, 0);
    ASSERT_EQ(state.display_model.sequences.at(0).num_frames, 1);
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, ">")));
    EXPECT_EQ(state.frame, 0.0f);
}

// Two parts share the name "body" on purpose. Labels alone would give both combos the same
// identifier, and a click on one could not be told from a click on the other.
TEST_F(PanelsTest, BodyPartsWithTheSameNameKeepTheirOwnCombo)
{
    StudioDesc desc = make_simple_model_desc();
    ASSERT_FALSE(desc.body_parts.empty());
    DescBodyPart part = desc.body_parts[0];
    part.name         = "body";
    // Cuts the part down to one submodel and doubles it, so there are exactly two choices whose
    // names the test knows. Adding an element of the vector to itself is allowed for push_back,
    // even when the storage moves.
    part.submodels.resize(1);
    part.submodels.push_back(part.submodels[0]);
    part.submodels[0].name = "first";
    part.submodels[1].name = "second";
    desc.body_parts        = {part, part};
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_twins.mdl", desc, "Props and effects");
    select_model(state, 0);
    ASSERT_EQ(state.display_model.body_parts.size(), 2u);
    ASSERT_EQ(state.body_choices, (std::vector<int32_t>{0, 0}));
    ui.frame(state);

    ImGuiWindow* w             = ImGuiHarness::window("Model");
    // The seed is the window's identifier with the part's index, 1, pushed on top. That index is
    // what sets the two combos apart.
    const ImGuiID second_combo = ImGuiHarness::id_in(ImGuiHarness::id_in(w->ID, 1), "body");
    ASSERT_TRUE(ui.click_item(state, w, second_combo));
    // Dear ImGui names combo popups by their nesting depth, not by their label, so every combo
    // opened directly from a window uses this one. The pointer stays good for the combo opened
    // later in the test.
    ImGuiWindow* popup = ImGuiHarness::window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "second##1")));
    EXPECT_EQ(state.body_choices, (std::vector<int32_t>{0, 1}));

    // Choices outside the submodel list (as --body may give) draw without a name.
    state.body_choices = {7, -3};
    ui.frame(state);
    // An empty list of choices is drawn as well. The pick below then has to extend it: the
    // untouched first part gets 0 and the second gets 1.
    state.body_choices = {};
    ui.frame(state);
    ASSERT_TRUE(ui.click_item(state, w, second_combo));
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "second##1")));
    EXPECT_EQ(state.body_choices, (std::vector<int32_t>{0, 1}));
}

// The switch loads the model again, which resets sequence, frame and skin. The camera has to be
// kept through that, so the view does not jump while the user compares materials.
TEST_F(PanelsTest, GameMaterialsReloadKeepsTheCamera)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_qvx.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    // The values set from here on differ from what a fresh load gives, so keeping and resetting
    // can be told apart for each of them.
    state.camera.yaw                             = 77.0f;
    state.camera.pitch                           = -12.0f;
    state.camera.distance                        = 321.0f;
    state.camera.target                          = {1.0f, 2.0f, 3.0f};
    state.sequence                               = 1;
    state.frame                                  = 4.0f;
    state.skin                                   = 1;
    // A made-up entry: it is never loaded, but it has to be gone after the switch, as parts cached
    // under the old setting must not be reused.
    state.gear.part_model_cache["some/part.mdl"] = StudioModel();
    ui.frame(state);
    ImGuiWindow* w    = ImGuiHarness::window("Model");
    const bool before = use_game_materials;
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Game materials (.qvx)")));
    EXPECT_NE(use_game_materials, before);
    EXPECT_EQ(state.camera.yaw, 77.0f);
    EXPECT_EQ(state.camera.pitch, -12.0f);
    EXPECT_EQ(state.camera.distance, 321.0f);
    EXPECT_EQ(state.camera.target.z, 3.0f);
    EXPECT_EQ(state.sequence, 0);  // back to "idle"
    EXPECT_EQ(state.frame, 0.0f);
    EXPECT_EQ(state.skin, 0);
    EXPECT_TRUE(state.gear.part_model_cache.empty());
    EXPECT_EQ(state.library.selected_index, 0);
}

// Selecting a model already fits the camera, so the distance it leaves is the expected value. The
// camera is then spoilt and the button has to restore both the distance and the starting yaw of
// 30.
TEST_F(PanelsTest, FrameModelButtonRefitsTheCamera)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_frame.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    const float distance  = state.camera.distance;
    state.camera.yaw      = 1.0f;
    state.camera.distance = 9999.0f;
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Frame model (F)")));
    EXPECT_EQ(state.camera.yaw, 30.0f);
    EXPECT_EQ(state.camera.distance, distance);
}

TEST_F(PanelsTest, ExportButtonsAndTheExportAllPopup)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_popup.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    const fs::path exports   = get_exe_folder() / "exports";
    const std::string single = (exports / "h4b_popup.glb").string();
    const std::string all    = (exports / "all").string();
    // Both output paths are noted before anything is exported. The path for the full export has to
    // stay last, because the end of the test checks written.back(). It repeats the model's folders
    // below "all".
    written.push_back(single);
    written.push_back((exports / "all" / "tarnhold" / "models" / "props" / "h4b_popup.glb").string());
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");

    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "This model")));
    EXPECT_EQ(state.status_text, "Exported " + single);
    EXPECT_TRUE(fs::exists(single));

    // "All models" opens the modal; while it is open the window behind does not react.
    state.status_text = "before";
    ImVec2 wire_at;
    // The check box is located before the popup opens. Afterwards the modal blocks hovering in the
    // window behind it, and the search would not find the box.
    ASSERT_TRUE(ui.locate(state, w, ImGuiHarness::id_in(w->ID, "Wireframe"), wire_at));
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "All models")));
    ImGuiWindow* popup = ImGuiHarness::window("exportall");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    const std::string text = ui.frame_text(state, "Model");
    EXPECT_NE(text.find("Export all 1 models to exports\\all\\ ?\nIt takes a minute or so and about 2 GB.\n"
                        "[ Export ] [ Cancel ]"),
              std::string::npos)
        << text;
    const bool wire = state.view.wireframe;
    ui.click(state, wire_at);
    // The click went to the spot where the box was found, so an unchanged switch means that the
    // modal held it back.
    EXPECT_EQ(state.view.wireframe, wire);

    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "Cancel")));
    ui.frame(state);
    EXPECT_FALSE(popup->Active);
    // The marker text is still there, so cancelling started no export.
    EXPECT_EQ(state.status_text, "before");

    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "All models")));
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "Export")));
    ui.frame(state);
    EXPECT_FALSE(popup->Active);
    EXPECT_EQ(state.status_text, "Exported 1 models to " + all);
    EXPECT_TRUE(fs::exists(written.back()));
}

// Gear state is filled in by hand with files that do not exist. That is enough, because after
// clearing no part is left to load.
TEST_F(PanelsTest, ClearEmptiesEveryGearSlot)
{
    ViewerState state;
    add_model(state, "tarnhold/models/player/h4b_body.mdl", make_simple_model_desc(), "Characters");
    select_model(state, 0);
    state.gear.has_gear = true;
    state.gear.gear_parts.assign(6, {});
    state.gear.gear_parts[0] = {"/nowhere/ap_cm_x.mdl"};
    state.gear.gear_parts[3] = {"/nowhere/ap_cm_a.mdl", "/nowhere/ap_cm_b.mdl"};
    // One number per slot, an index into that slot's parts or -1 for none. Slot 0 wears its only
    // part, slot 3 its second.
    state.gear.gear_choices  = {0, -1, -1, 1, -1, -1};
    // A marker that a rebuild from the base model overwrites. If the button merely reset the
    // choices, this name would remain.
    state.display_model.name = "stale";
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Clear")));
    EXPECT_EQ(state.gear.gear_choices, std::vector<int32_t>(6, -1));
    EXPECT_EQ(state.display_model.name, "h4b_body") << "rebuilt from the base model";
}

// ---------------------------------------------------------------------------
// Labels in the 3D view
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, LabelsFollowTheSwitchesAndSkipWhatHasNoPlace)
{
    ViewerState state;
    state.scratch.viewport_width  = 1000;
    state.scratch.viewport_height = 800;
    Matrix4 identity;
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    Matrix4 looking_down_minus_z;  // w = -z
    // Element 15 stays unset and element 11 is -1, so w is -z: points with negative z are in front
    // of the camera.
    looking_down_minus_z[0] = looking_down_minus_z[5] = looking_down_minus_z[10] = 1.0f;
    looking_down_minus_z[11]                                                     = -1.0f;
    state.scratch.view_projection                                                = looking_down_minus_z;
    state.display_model.bones.resize(3);
    state.display_model.bones[0].name = "root";
    state.display_model.bones[1].name = "behind";
    state.display_model.bones[2].name = "no matrix";
    // Two matrices for three bones: the third bone must be passed over, not looked up beyond the
    // end of the list.
    state.scratch.bone_matrices.assign(2, identity);
    state.scratch.bone_matrices[0][14] = -1.0f;  // in front: projected to the centre (500, 400)
    state.scratch.bone_matrices[1][14] = 1.0f;   // behind the camera
    // Three attachments for three outcomes. The first has a place but no name and is labelled
    // "attachment"; the second hangs on the bone behind the camera; the third names bone 5, which
    // has no matrix.
    Attachment unnamed;
    unnamed.bone = 0;
    Attachment behind;
    behind.bone = 1;
    behind.name = "x";
    Attachment bad_bone;
    bad_bone.bone                   = 5;
    bad_bone.name                   = "y";
    state.display_model.attachments = {unnamed, behind, bad_bone};

    // Vertices: four per drawn glyph ("root": 4 glyphs, "attachment": 10).
    struct Case {
        bool names, attachments;
        int vertices;
    };
    // One bone and one attachment get a label, so "root" gives 4 * 4 = 16 vertices, "attachment"
    // 10 * 4 = 40, and both together 56. A label too many would show up in these sums.
    const Case cases[] = {{false, false, 0}, {true, false, 16}, {false, true, 40}, {true, true, 56}};
    for (const Case& c : cases) {
        state.view.show_bone_names  = c.names;
        state.view.show_attachments = c.attachments;
        ui.frame(state);
        EXPECT_EQ(ImGuiHarness::background()->VtxBuffer.Size, c.vertices) << c.names << c.attachments;
    }

    // The bone label starts 3 right of and 7 above the projected point.
    state.view.show_attachments = false;
    state.view.show_bone_names  = true;
    ui.frame(state);
    float min_x = 1e9f, min_y = 1e9f;
    for (const ImDrawVert& v : ImGuiHarness::background()->VtxBuffer) {
        min_x = std::fmin(min_x, v.pos.x);
        min_y = std::fmin(min_y, v.pos.y);
    }
    // Expected from 500 + 3 across and 400 - 7 down. The upper bounds leave some pixels, because a
    // glyph's visible shape starts a little inside its cell.
    EXPECT_GE(min_x, 503.0f);
    EXPECT_LT(min_x, 508.0f);
    EXPECT_GE(min_y, 393.0f);
    EXPECT_LT(min_y, 400.0f);

    // No bone matrices (a model without bones): attachments get no label either.
    state.scratch.bone_matrices.clear();
    state.view.show_attachments = true;
    ui.frame(state);
    EXPECT_EQ(ImGuiHarness::background()->VtxBuffer.Size, 0);
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, ModelWindowAndStatusBarTexts)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_texts.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    state.status_text = "Ready";
    ui.frame(state);
    // Dear ImGui's log marks headers with ###, frames with {}, buttons with [] and check boxes with [x].
    const std::string expected = "tarnhold/models/props/h4b_texts.mdl\n"
                                 "3 bones, 12 triangles, 3 textures\n"
                                 "--------------------------------\n"
                                 "\n"
                                 "### Animation ###\n"
                                 "{ 0: idle }\n"
                                 "10 frames at 10 fps, looping\n"
                                 "[ Pause ] [ < ] [ > ] [x] Loop\n"
                                 "{ frame 0.0 }\n"
                                 "{ 1.00x } Speed\n"
                                 "[x] In place (no root motion)\n"
                                 "### Body and skin ###\n"
                                 "body\n"
                                 "{ 0 } Skin\n"
                                 "### Display ###\n"
                                 "[x] Textures [ ] Pixelated\n"
                                 "[x] Shading [ ] Wireframe\n"
                                 "[ ] Skeleton [ ] Bone names\n"
                                 "[ ] Attachments [ ] Hit boxes\n"
                                 "[x] Grid [ ] Bounding box\n"
                                 "[x] Back-face culling\n"
                                 "[x] Game materials (.qvx)\n"
                                 "Background\n"
                                 "[ Frame model (F) ]\n"
                                 "### Textures ###\n"
                                 "### Bones ###\n"
                                 "--------------------------------\n"
                                 "Export (glTF .glb, into exports\\)\n"
                                 "[ This model ] [ All models ]\n";
    // The whole text is compared, so a changed label, default, order or line break shows up here.
    // "Textures" and "Bones" start closed and give just their headings.
    EXPECT_EQ(ui.frame_text(state, "Model"), expected);
    EXPECT_EQ(
        ui.frame_text(state, "status"),
        "Ready    |  drag: orbit  right-drag: pan  wheel: zoom  Up/Down: model  Left/Right: sequence  Space: play  "
        "F: frame  Tab: hide panels  F12: screenshot\n");
    std::string text;

    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Textures")));
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Bones")));
    text                       = ui.frame_text(state, "Model");
    // A bone's row is its index, right-aligned to three places, a space, then two spaces per level
    // of depth: "head" at depth 2 has 1 + 4 = 5 spaces before it.
    const char* const opened[] = {"cube.bmp  16x16", "cube_alt.bmp  16x16", "cap.bmp  8x8",
                                  "  0 root",        "  1   spine",         "  2     head"};
    for (const char* t : opened) EXPECT_NE(text.find(t), std::string::npos) << t << "\nin:\n" << text;

    // The tooltip of the material switch.
    ImVec2 at;
    ASSERT_TRUE(ui.locate(state, w, ImGuiHarness::id_in(w->ID, "Game materials (.qvx)"), at));
    // The mouse is passed along because a tooltip exists only in frames in which its widget is
    // hovered.
    text = ui.frame_text(state, "Model", at);
    EXPECT_NE(text.find("Apply the game's .qvx materials: their textures and colour sets (as in the game).\n"
                        "Untick to skip them; same-named .dds textures still replace the .mdl's own."),
              std::string::npos)
        << text;

    // A failed load shows its error.
    const std::string bad = game.file("tarnhold/models/props/h4b_broken.mdl", {'I', 'D', 'S', 'T', 9, 0, 0, 0});
    state.library.catalog.push_back(entry_for(bad, "tarnhold/models/props/h4b_broken.mdl", "Props and effects"));
    select_model(state, 1);
    ASSERT_FALSE(state.load_error.empty());
    text = ui.frame_text(state, "Model");
    EXPECT_NE(text.find(state.load_error), std::string::npos) << text;
    // A failed load leaves an empty model on display, so the counts are zero instead of those of
    // the model shown before.
    EXPECT_NE(text.find("0 bones, 0 triangles, 0 textures"), std::string::npos) << text;
}

// The path has 12 folders of 26 characters each, over 300 in all, far more than a panel 320 pixels
// wide can show on one line.
TEST_F(PanelsTest, LongLoadErrorWrapsInsideTheModelWindow)
{
    ViewerState state;
    std::string folder = "/nowhere";
    for (int i = 0; i < 12; ++i) folder += "/a-rather-long-folder-name";
    state.library.catalog.push_back(entry_for(folder + "/x.mdl", "tarnhold/models/x.mdl", "Props and effects"));
    select_model(state, 0);
    ASSERT_EQ(state.load_error, "cannot read " + folder + "/x.mdl");
    ui.frame(state);
    // Dear ImGui works out a window's content size from what the previous frame drew, so the
    // second frame is the first whose size includes the error text.
    ui.frame(state);
    const ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_NE(w, nullptr);
    // Nothing reaches past the panel's right edge, and the whole text is still there.
    EXPECT_LE(w->ContentSize.x, w->Size.x - 2.0f * ImGui::GetStyle().WindowPadding.x);
    EXPECT_NE(ui.frame_text(state, "Model").find(state.load_error), std::string::npos);
}

// Checks the rule, not fixed texts: the bar shows the status and as many whole hints as fit, no
// more and no fewer. The expected lines are built here and measured with Dear ImGui's own font.
TEST_F(PanelsTest, StatusBarHintsGiveWayWholeAtNarrowWidths)
{
    const char* const hints[] = {"drag: orbit",    "right-drag: pan",      "wheel: zoom",
                                 "Up/Down: model", "Left/Right: sequence", "Space: play",
                                 "F: frame",       "Tab: hide panels",     "F12: screenshot"};
    struct Case {
        const char* status;
        float width;
    };
    const Case cases[] = {
        {"Ready", 1400},
        {"Ready", 1000},
        {"Ready", 700},
        {"Ready", 400},
        {"Ready", 200},
        {"Ready", 60},
        {"Exported 2113 models to /home/someone/viewer/exports/all", 700},
        {"Exported 2113 models to /home/someone/viewer/exports/all", 300},
    };
    ViewerState state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        state.status_text          = c.status;
        ImGui::GetIO().DisplaySize = ImVec2(c.width, DISPLAY_H);
        // This frame lays the bar out at the new width, and in the first round it also creates the
        // window that frame_text needs.
        ui.frame(state);
        std::string shown = ui.frame_text(state, "status");
        ASSERT_FALSE(shown.empty());
        shown.pop_back();  // the log's line end
        // The lines the bar may show: the status text, then whole hints one by one.
        std::vector<std::string> lines = {c.status};
        // Each line extends the one before by a hint. The first hint comes after a bar and the
        // later ones after two spaces, giving ten lines from the bare status to the full set.
        for (const char* hint : hints) lines.push_back(lines.back() + (lines.size() == 1 ? "    |  " : "  ") + hint);
        const float room = c.width - 2.0f * ImGui::GetStyle().WindowPadding.x;
        // Counts the hints that are shown, as line k holds k of them. A text cut inside a hint
        // equals none of the lines and runs k to the end.
        size_t k         = 0;
        while (k < lines.size() && lines[k] != shown) ++k;
        ASSERT_LT(k, lines.size()) << "cut mid-hint: " << shown;
        // The status text alone is exempt, since it is shown even when it is too long: 56
        // characters at 7 pixels are 392, while a bar 300 wide leaves 284.
        if (k > 0) {
            EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x, room) << shown;
        }
        // The other half of the rule: the line with one more hint must be too wide, otherwise a
        // hint was dropped that had room.
        if (k + 1 < lines.size()) {  // the next hint would not have fitted
            EXPECT_GT(ImGui::CalcTextSize(lines[k + 1].c_str()).x, room) << shown;
        }
        if (c.width == 1400) {  // wide enough: the whole bar as before
            EXPECT_EQ(shown, lines.back());
        }
    }
}

TEST_F(PanelsTest, SequenceComboStartsTheChosenSequenceAtFrameZero)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_seq.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    // A frame other than 0 lets the reset be seen. The walk sequence has just 8 frames, and
    // playback has to begin at its start.
    state.frame = 5.5f;
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "##seq")));
    ImGuiWindow* popup = ImGuiHarness::window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "1: walk")));
    EXPECT_EQ(state.sequence, 1);
    EXPECT_EQ(state.frame, 0.0f);
    EXPECT_NE(ui.frame_text(state, "Model").find("8 frames at 8 fps"), std::string::npos);
    // A stale sequence number draws the first sequence's details instead of reading past the list.
    state.sequence = 42;
    // The number shown is the stale one, while the name comes from sequence 0, so both the number
    // and the fallback can be seen in the text.
    EXPECT_NE(ui.frame_text(state, "Model").find("42: idle"), std::string::npos);
}

TEST_F(PanelsTest, TexturePreviewsOnlyForTexturesWithGlNames)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_previews.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    ui.frame(state);
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Textures")));

    // Draws a frame and collects the texture names that the window's draw commands use. Text and
    // shapes use the font atlas, whose identifier is null in this harness, so what remains are the
    // previews.
    auto previewed = [&]() {
        ui.frame(state);
        std::set<uint32_t> names;
        for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer)
            if (cmd.TextureId) names.insert(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)));
        return names;
    };
    ASSERT_EQ(state.gpu.gl_textures.size(), 3u);
    EXPECT_EQ(previewed(), std::set<uint32_t>(state.gpu.gl_textures.begin(), state.gpu.gl_textures.end()));
    // Changing the names directly does not trigger a new upload, so the next frame draws with
    // exactly these: a zero name must be left out, not drawn as an empty image.
    state.gpu.gl_textures[1] = 0;
    EXPECT_EQ(previewed(), (std::set<uint32_t>{state.gpu.gl_textures[0], state.gpu.gl_textures[2]}));
    // The list now has one name for three textures, so the panel has to check its length before it
    // looks up a name.
    state.gpu.gl_textures.resize(1);  // fewer names than textures
    EXPECT_EQ(previewed(), (std::set<uint32_t>{state.gpu.gl_textures[0]}));
}

// ---------------------------------------------------------------------------
// Colour set and gear
// ---------------------------------------------------------------------------
TEST_F(PanelsTest, ColourSetSliderRecoloursOrRebuilds)
{
    ViewerState state;
    add_model(state, "tarnhold/models/props/h4b_colours.mdl", make_simple_model_desc(), "Props and effects");
    select_model(state, 0);
    const Texture& first = state.display_model.textures.at(0);
    // Four bytes per pixel, all zero despite the variable's name. The other image sets the third
    // and fourth byte of every pixel to 255, so the two sets cannot be confused.
    const std::vector<uint8_t> red(static_cast<size_t>(first.width) * static_cast<size_t>(first.height) * 4, 0);
    std::vector<uint8_t> blue = red;
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255;
        blue[i + 3] = 255;
    }
    const std::string set1 = game.file("quellmark/tex/h4b_set1.dds", make_dds_rgba32(first.width, first.height, red));
    const std::string set2 = game.file("quellmark/tex/h4b_set2.dds", make_dds_rgba32(first.width, first.height, blue));
    // Both models get the paths because both routes are tested: without gear the displayed
    // textures are recoloured in place, with gear they are made anew from the base model.
    state.base_model.textures[0].colour_set_paths    = {set1, set2};
    state.display_model.textures[0].colour_set_paths = {set1, set2};
    ui.frame(state);
    ImGuiWindow* w       = ImGuiHarness::window("Model");
    const ImGuiID slider = ImGuiHarness::id_in(w->ID, "Colour set");

    // Without gear: the textures of the shown model are recoloured and uploaded again.
    state.display_model.name = "kept";
    const size_t uploads     = fake_gl().generated.size();
    ASSERT_TRUE(ui.click_item(state, w, slider));  // found at the left end: stays 1
    ASSERT_EQ(state.colour_set, 1);
    ImVec2 right;
    // A click on a slider sets the value under the mouse. Probing at offset 200 alone gives a spot
    // far enough right to mean 2, where the default columns would again find the left end.
    ASSERT_TRUE(ui.locate(state, w, slider, right, {200}));
    ui.click(state, right);
    ASSERT_EQ(state.colour_set, 2);
    EXPECT_EQ(state.display_model.textures[0].rgba, blue);
    // The marker name survives, which shows that the textures were changed without rebuilding the
    // model.
    EXPECT_EQ(state.display_model.name, "kept");
    // New GL names were generated, so the recoloured pixels were uploaded and not just changed in
    // memory.
    EXPECT_GT(fake_gl().generated.size(), uploads);

    // With gear: the display model is rebuilt from the base model in the new set.
    state.gear.has_gear = true;
    state.gear.gear_parts.assign(6, {});
    state.gear.gear_choices.assign(6, -1);
    ImVec2 left;
    ASSERT_TRUE(ui.locate(state, w, slider, left, {12}));
    ui.click(state, left);
    ASSERT_EQ(state.colour_set, 1);
    // The marker has been replaced by the base model's name, the sign of a rebuild.
    EXPECT_EQ(state.display_model.name, "h4b_colours");
    EXPECT_EQ(state.display_model.textures[0].rgba, state.base_model.textures[0].rgba);
    state.display_model.name = "stale";
    ui.click(state, right);
    ASSERT_EQ(state.colour_set, 2);
    EXPECT_EQ(state.display_model.name, "h4b_colours");
    EXPECT_EQ(state.display_model.textures[0].rgba, blue);
}

// Follows one body through its gear: parts are found on disk, chosen, merged, hidden and shown
// again. Choices are indices into lists that change, so the point to keep is that a choice follows
// its part and not its number.
TEST_F(PanelsTest, GearSlotsChooseRebuildAndSurviveTheTestPartSwitch)
{
    ViewerState state;
    state.library.game_root = game.root();
    add_model(state, "tarnhold/models/player/bd_cm_c1.mdl", make_simple_model_desc(), "Characters");
    for (const char* part : {"01_head/ap_cm_a.mdl", "01_head/ap_cm_b.mdl", "04_arm/ap_cm_c.mdl", "04_arm/ap_cm_d.mdl"})
        ASSERT_FALSE(game.model(std::string("tarnhold/models/attachment/c/") + part, make_quad_model_desc()).empty());
    // Has to be set before the selection, which fills the slots' lists; with it on, both parts of
    // each slot are listed. The part files have to exist by then for the same reason.
    state.gear.show_test_parts = true;
    select_model(state, 0);
    ASSERT_TRUE(state.gear.has_gear);
    ASSERT_EQ(state.gear.gear_parts.size(), 6u);
    // The folders' leading numbers count from 1 and the slots from 0, so "01_head" is slot 0 and
    // "04_arm" is slot 3.
    ASSERT_EQ(state.gear.gear_parts[0].size(), 2u);
    ASSERT_EQ(state.gear.gear_parts[3].size(), 2u);
    // b and c count as test spheres.
    state.gear.test_part_cache[state.gear.gear_parts[0][1]] = true;
    state.gear.test_part_cache[state.gear.gear_parts[3][0]] = true;
    ui.frame(state);
    std::string text = ui.frame_text(state, "Model");
    EXPECT_NE(text.find("Gear the player could pick for this body"), std::string::npos) << text;
    EXPECT_NE(text.find("(none)"), std::string::npos) << text;

    // Choose a in "Head" through its combo.
    ImGuiWindow* w = ImGuiHarness::window("Model");
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Head")));
    ImGuiWindow* popup = ImGuiHarness::window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    // The suffix is the part's index within its slot, the number that ends up in gear_choices.
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "ap_cm_a##0")));
    EXPECT_EQ(state.gear.gear_choices[0], 0);
    // A body with at least one part is a merged model and has "_custom" added to its name; the
    // name goes back to the plain one when the last part is taken off.
    EXPECT_EQ(state.display_model.name, "bd_cm_c1_custom");
    EXPECT_NE(ui.frame_text(state, "Model").find("ap_cm_a"), std::string::npos);

    // The exported file carries the merged name.
    const std::string exported = (get_exe_folder() / "exports" / "bd_cm_c1_custom.glb").string();
    written.push_back(exported);
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "This model")));
    EXPECT_EQ(state.status_text, "Exported " + exported);

    // Choose b and d, then hide the test parts: b is dropped, d is kept at its new index.
    state.gear.gear_choices[0] = 1;
    state.gear.gear_choices[3] = 1;
    // Copied by value, because the switch rebuilds the lists and a reference into them would no
    // longer be valid.
    const std::string d        = state.gear.gear_parts[3][1];
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Show unfinished test parts")));
    EXPECT_FALSE(state.gear.show_test_parts);
    ASSERT_EQ(state.gear.gear_parts[0].size(), 1u);
    // With c hidden, d has moved from index 1 to 0. The choice has to move with it, as a kept 1
    // would point past the end of the list.
    ASSERT_EQ(state.gear.gear_parts[3], std::vector<std::string>{d});
    EXPECT_EQ(state.gear.gear_choices[0], -1);
    EXPECT_EQ(state.gear.gear_choices[3], 0);
    EXPECT_EQ(state.display_model.name, "bd_cm_c1_custom");

    // Shown again: d moves back to index 1.
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Show unfinished test parts")));
    EXPECT_EQ(state.gear.gear_choices[3], 1);
    // The head choice does not come back: once it was set to -1, nothing recorded that b had been
    // worn.
    EXPECT_EQ(state.gear.gear_choices[0], -1);

    // "(none)" in "Arms" leaves no part: the plain body again.
    ASSERT_TRUE(ui.click_item(state, w, ImGuiHarness::id_in(w->ID, "Arms")));
    ASSERT_TRUE(ui.click_item(state, popup, ImGuiHarness::id_in(popup->ID, "(none)")));
    EXPECT_EQ(state.gear.gear_choices[3], -1);
    EXPECT_EQ(state.display_model.name, "bd_cm_c1");
}
