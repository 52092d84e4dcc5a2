// gear_shot_gl_test.cpp - one-frame shots (--shot, under Xvfb) of a body
// with gear: the colour set of --gear and the random outfit of --parts
// random (seeded with 7) reach the drawn view. The PNG is read back with PIL,
// and the random outfit's expected part and colour set come from libc's
// srand/rand called from Python.
//
// All textures are fullbright and solid, so their colours appear exactly.
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/qvx_writer.h"
#include "tests/model/export_checks.h"
#include "tests/viewer/quad_descs.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace export_checks;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The body's five colour sets and the two head parts.
const Rgb BODY_SETS[5] = {{90, 90, 90}, {250, 0, 0}, {0, 250, 0}, {250, 250, 0}, {0, 250, 250}};
const Rgb HAT_A        = {200, 0, 200};
const Rgb HAT_B        = {0, 0, 200};

// Counts of the listed colours in a PNG, read by PIL.
const char* const COUNT_PY = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
counts = {}
for p in im.getdata():
    counts[p] = counts.get(p, 0) + 1
for arg in sys.argv[2:]:
    r, g, b = (int(v) for v in arg.split(','))
    print(counts.get((r, g, b), 0))
)PY";

// The windowed random outfit with one head slot of n parts and no other
// gear: rand for the slot, rand for its choice, rand for the colour set.
const char* const OUTFIT_PY = R"PY(
import ctypes, sys
libc = ctypes.CDLL('libc.so.6')
libc.srand(7)
n = int(sys.argv[1])
libc.rand()
choice = libc.rand() % n
print(choice, libc.rand() % 5 + 1)
)PY";

DescTexture solid_texture(const std::string& name, Rgb c)
{
    DescTexture t;
    t.name  = name;
    t.flags = TEXTURE_FLAG_FULLBRIGHT;
    t.width = t.height = 16;
    t.palette.assign(768, 0);
    t.palette[3] = c.r;
    t.palette[4] = c.g;
    t.palette[5] = c.b;
    t.indices.assign(256, 1);
    return t;
}

// A quad in the plane x = 0 facing +x, one bone, one fullbright texture.
StudioDesc quad_desc(const std::string& texture, Rgb c, float y0, float y1, float z0, float z1)
{
    return quad_model_desc({solid_texture(texture, c)}, y0, y1, z0, z1);
}

std::string colour_arg(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

class GearShots : public testing::Test {
protected:
    TempGameFolder game{true};
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(game.ok);
        dir = game.folder.temp_dir;
        write_text(dir + "/count.py", COUNT_PY);
        write_text(dir + "/outfit.py", OUTFIT_PY);
        // The body fills the left, the head parts (both at one place) the right.
        game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", quad_desc("body.bmp", {1, 2, 3}, -12, 0, 0, 24));
        QvxDesc materials;
        for (int k = 0; k < 5; ++k) {
            const std::string map = "body_set" + std::to_string(k);
            game.file("quellmark/tex/" + map + ".dds",
                      make_dds_solid(16, 16, BODY_SETS[k].r, BODY_SETS[k].g, BODY_SETS[k].b));
            materials.params.push_back({k == 0 ? "diffuseMap" : std::to_string(k) + "diffuseMap", map});
        }
        game.file("tarnhold/models/player/bd_cm_c1/bd_cm_c1.qvx", make_qvx(materials));
        game.model("tarnhold/models/attachment/c/01_head/ap_cm_hat_a.mdl", quad_desc("hat_a.bmp", HAT_A, 2, 10, 8, 16));
        game.model("tarnhold/models/attachment/c/01_head/ap_cm_hat_b.mdl", quad_desc("hat_b.bmp", HAT_B, 2, 10, 8, 16));
    }

    // Pixel counts of the colours in a shot taken with the arguments.
    std::vector<int> shot(const std::string& args, const std::vector<Rgb>& colours)
    {
        static int serial         = 0;
        const std::string png     = dir + "/gear" + std::to_string(++serial) + ".png";
        const std::string command = "xvfb-run -a -s '-screen 0 1920x1200x24' " + shell_quote(BRAKMAR_VIEWER_EXE) +
                                    " --game " + shell_quote(game.root()) + " --size 320x200 --yaw 0 --pitch 0" +
                                    " --shot " + shell_quote(png) + " " + args + " 2>/dev/null";
        const CommandResult r = run_command(command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.output.find("wrote " + png), std::string::npos) << r.output;
        std::string count = "/usr/bin/python3 " + shell_quote(dir + "/count.py") + " " + shell_quote(png);
        for (const Rgb& c : colours) count += " " + colour_arg(c);
        const CommandResult counted = run_command(count);
        EXPECT_EQ(counted.status, 0) << counted.output;
        std::istringstream in(counted.output);
        std::vector<int> out;
        int n;
        while (in >> n) out.push_back(n);
        EXPECT_EQ(out.size(), colours.size()) << counted.output;
        out.resize(colours.size(), 0);
        return out;
    }
};

const int SEEN = 100;  // pixels of a colour that is drawn (each quad covers thousands)

}  // namespace

TEST_F(GearShots, ColourSetOfGearIsDrawn)
{
    const std::vector<Rgb> colours(std::begin(BODY_SETS), std::end(BODY_SETS));
    for (int set = 1; set <= 6; ++set) {
        SCOPED_TRACE("--gear " + std::to_string(set));
        std::vector<int> counts = shot("--gear " + std::to_string(set), colours);
        const int shown         = std::min(set, 5) - 1;  // a set past the last shows the last
        for (int k = 0; k < 5; ++k) {
            if (k == shown) EXPECT_GT(counts[static_cast<size_t>(k)], SEEN) << "set " << k + 1;
            else EXPECT_EQ(counts[static_cast<size_t>(k)], 0) << "set " << k + 1;
        }
    }
}

TEST_F(GearShots, RandomOutfitShowsLibcsPartAndColourSet)
{
    const CommandResult drawn = run_command("/usr/bin/python3 " + shell_quote(dir + "/outfit.py") + " 2");
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    int choice = -1, set = 0;
    std::istringstream(drawn.output) >> choice >> set;
    ASSERT_TRUE(choice == 0 || choice == 1) << drawn.output;
    ASSERT_TRUE(set >= 1 && set <= 5) << drawn.output;

    std::vector<Rgb> colours(std::begin(BODY_SETS), std::end(BODY_SETS));
    colours.push_back(HAT_A);
    colours.push_back(HAT_B);
    // --gear 3 is replaced by the outfit's own colour set.
    const std::vector<int> counts = shot("--parts random --gear 3", colours);
    for (int k = 0; k < 5; ++k) {
        if (k == set - 1)
            EXPECT_GT(counts[static_cast<size_t>(k)], SEEN) << "set " << k + 1 << " (libc: " << drawn.output << ")";
        else EXPECT_EQ(counts[static_cast<size_t>(k)], 0) << "set " << k + 1 << " (libc: " << drawn.output << ")";
    }
    EXPECT_GT(counts[static_cast<size_t>(5 + choice)], SEEN) << "libc: " << drawn.output;
    EXPECT_EQ(counts[static_cast<size_t>(6 - choice)], 0) << "libc: " << drawn.output;

    // By name, the other part; no colour set drawn beyond --gear.
    const std::vector<int> named =
        shot(std::string("--parts ") + (choice == 0 ? "AP_CM_HAT_B" : "ap_cm_hat_a"), colours);
    EXPECT_GT(named[0], SEEN);
    EXPECT_GT(named[static_cast<size_t>(6 - choice)], SEEN);
    EXPECT_EQ(named[static_cast<size_t>(5 + choice)], 0);
}
