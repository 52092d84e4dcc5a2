// gear_cli_test.cpp - --parts, --gear and --skin through the real program's
// headless --export, on a synthetic body with gear parts that carry .qvx
// colour sets. The exported files are checked by outside tools: the glTF
// validator, and Python (PIL) reading the images back; the random outfit's
// expected parts come from libc's srand/rand called from Python.
#include "tests/common/dds_writer.h"
#include "tests/common/qvx_writer.h"
#include "tests/common/studio_writer.h"
#include "tests/model/export_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace export_checks;

namespace {

const char* const GEAR = "tarnhold/models/attachment/c/";

// Prints one line per node name, then one line per image: "image W H R G B A"
// of its first pixel.
const char* const DUMP_GLB_PY = R"PY(
import io, json, struct, sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
length = struct.unpack_from('<I', data, 12)[0]
doc = json.loads(data[20:20 + length])
at = 20 + length
bin_chunk = data[at + 8:]
for node in doc.get('nodes', []):
    print('node', node.get('name', ''))
for image in doc.get('images', []):
    view = doc['bufferViews'][image['bufferView']]
    start = view.get('byteOffset', 0)
    im = Image.open(io.BytesIO(bin_chunk[start:start + view['byteLength']])).convert('RGBA')
    print('image', im.size[0], im.size[1], *im.getpixel((0, 0)))
)PY";

const char* const LIBC_RANDOM_PY = R"PY(
import ctypes, sys
libc = ctypes.CDLL('libc.so.6')
libc.srand(7)
picked = []
for slot, n in enumerate(int(a) for a in sys.argv[1:]):
    if n == 0:
        picked.append(-1); continue
    r = libc.rand()
    k = r % n if slot == 0 else r % (n + 1)
    picked.append(k if k < n else -1)
print(' '.join(str(k) for k in picked))
)PY";

// A gear part: the quad skinned to a bone of its own (named after the part,
// so the export's nodes tell which parts were merged), with a texture of its own.
StudioDesc part_desc(const std::string& stem)
{
    StudioDesc desc = make_quad_model_desc();
    DescBone own;
    own.name     = "bone_" + stem;
    own.parent   = 0;
    own.value[2] = 8;
    desc.bones.push_back(own);
    desc.textures[0].name                        = stem + ".bmp";
    desc.body_parts[0].submodels[0].vertex_bones = {0, 0, 1, 1};
    return desc;
}

struct Dump {
    std::vector<std::string> nodes;
    std::vector<std::vector<int>> images;  // width, height, R, G, B, A
    bool has_node(const std::string& name) const
    {
        for (const std::string& n : nodes)
            if (n == name) return true;
        return false;
    }
    bool has_colour(int r, int g, int b) const
    {
        for (const auto& im : images)
            if (im[2] == r && im[3] == g && im[4] == b) return true;
        return false;
    }
};

class GearCli : public testing::Test {
protected:
    fs::path dir;
    fs::path root;

    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir              = scratch_dir(std::string("gear_cli_") + info->name());
        root             = dir / "game";
        fs::create_directories(root / "quellmark" / "tex");
        write_text((dir / "dump_glb.py").string(), DUMP_GLB_PY);
        write_text((dir / "libc_random.py").string(), LIBC_RANDOM_PY);

        // The body: the cube with its two skins; mesh 0 has two colour sets.
        model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", make_simple_model_desc());
        tex("body_grey", 16, 90, 90, 90);
        tex("body_red", 16, 250, 0, 0);
        tex("cap_grey", 8, 60, 60, 60);
        QvxDesc body;
        body.params = {{"diffuseMap", "body_grey"}, {"1diffuseMap", "body_red"}, {"diffuseMap", "cap_grey"}};
        file("tarnhold/models/player/bd_cm_c1/bd_cm_c1.qvx", make_qvx(body));
    }

    void model(const std::string& relative, const StudioDesc& desc)
    {
        fs::create_directories((root / relative).parent_path());
        ASSERT_TRUE(write_studio_model((root / relative).string(), desc)) << relative;
    }
    void file(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(write_fixture_bytes((root / relative).string(), bytes)) << relative;
    }
    void tex(const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b)
    {
        file("quellmark/tex/" + name + ".dds", make_dds_solid(size, size, r, g, b));
    }
    // A part in a slot folder; with colours, a .qvx gives it two colour sets.
    void part(const std::string& slot, const std::string& stem, int colour = -1)
    {
        model(GEAR + slot + "/" + stem + ".mdl", part_desc(stem));
        if (colour < 0) return;
        tex(stem + "_a", 8, 0, static_cast<uint8_t>(colour), 0);
        tex(stem + "_b", 8, 0, 0, static_cast<uint8_t>(colour));
        QvxDesc desc;
        desc.params = {{"diffuseMap", stem + "_a"}, {"1diffuseMap", stem + "_b"}};
        file(GEAR + slot + "/" + stem + ".qvx", make_qvx(desc));
    }

    // Runs the headless export; returns the file's path ("" when it failed).
    std::string export_model(const std::string& name, const std::vector<std::string>& extra)
    {
        const std::string out = (dir / (name + ".glb")).string();
        std::string command   = shell_quote(BRAKMAR_VIEWER_EXE) + " --game " + shell_quote(root.string()) +
                              " --model bd_cm_c1 --export " + shell_quote(out);
        for (const std::string& a : extra) command += " " + shell_quote(a);
        const CommandResult r = run_command(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
        EXPECT_EQ(r.output, "exported " + out + "\n");
        return r.status == 0 ? out : std::string();
    }

    Dump dump(const std::string& glb)
    {
        Dump d;
        const CommandResult r =
            run_command("/usr/bin/python3 " + shell_quote((dir / "dump_glb.py").string()) + " " + shell_quote(glb));
        EXPECT_EQ(r.status, 0) << r.output;
        std::istringstream lines(r.output);
        std::string word;
        while (lines >> word) {
            if (word == "node") {
                std::string name;
                lines >> name;
                d.nodes.push_back(name);
            } else if (word == "image") {
                std::vector<int> v(6);
                for (int& x : v) lines >> x;
                d.images.push_back(v);
            }
        }
        return d;
    }
};

}  // namespace

TEST_F(GearCli, NamedPartsAndColourSetReachTheExport)
{
    part("01_head", "ap_cm_hat", 200);
    part("04_arm", "ap_cm_glove");

    const std::string plain    = export_model("plain", {"--parts", "none_of_these"});
    const std::string dressed  = export_model("dressed", {"--parts", "AP_CM_HAT,ap_cm_glove"});
    const std::string coloured = export_model("coloured", {"--parts", "ap_cm_hat,ap_cm_glove", "--gear", "2"});
    ASSERT_FALSE(plain.empty() || dressed.empty() || coloured.empty());
    const CommandResult valid =
        validate_glb(shell_quote(plain) + " " + shell_quote(dressed) + " " + shell_quote(coloured),
                     std::string(DESIGN_INFOS) + "," + UNUSED_MATERIAL_INFO);
    for (const std::string& f : {plain, dressed, coloured})
        EXPECT_NE(valid.output.find(f + ": errors=0"), std::string::npos) << valid.output;

    const Dump p = dump(plain), d = dump(dressed), c = dump(coloured);
    EXPECT_FALSE(p.has_node("bone_ap_cm_hat"));
    EXPECT_TRUE(d.has_node("bone_ap_cm_hat"));
    EXPECT_TRUE(d.has_node("bone_ap_cm_glove"));
    EXPECT_TRUE(p.has_node("bd_cm_c1_custom"));  // merged with nothing, still renamed

    // Set 1: the body's grey and the hat's green; set 2: the body's red and the hat's blue.
    EXPECT_TRUE(d.has_colour(90, 90, 90));
    EXPECT_TRUE(d.has_colour(0, 200, 0));
    EXPECT_FALSE(d.has_colour(250, 0, 0));
    EXPECT_TRUE(c.has_colour(250, 0, 0));
    EXPECT_TRUE(c.has_colour(0, 0, 200));
    EXPECT_FALSE(c.has_colour(90, 90, 90));
    EXPECT_FALSE(c.has_colour(0, 200, 0));
    EXPECT_TRUE(c.has_colour(60, 60, 60));  // the cap has one set only and keeps it
}

TEST_F(GearCli, SkinChoiceWorksOnAMergedModel)
{
    // Without the body's materials (which point every skin at the same new texture).
    fs::remove(root / "tarnhold/models/player/bd_cm_c1/bd_cm_c1.qvx");
    part("01_head", "ap_cm_hat");
    const std::string skin0 = export_model("skin0", {"--parts", "ap_cm_hat"});
    const std::string skin1 = export_model("skin1", {"--parts", "ap_cm_hat", "--skin", "1"});
    ASSERT_FALSE(skin0.empty() || skin1.empty());
    const CommandResult valid = validate_glb(shell_quote(skin0) + " " + shell_quote(skin1),
                                             std::string(DESIGN_INFOS) + "," + UNUSED_MATERIAL_INFO);
    EXPECT_NE(valid.output.find(skin1 + ": errors=0"), std::string::npos) << valid.output;
    EXPECT_FALSE(read_bytes(skin0) == read_bytes(skin1));
    // The hat's own texture is drawn under either skin: its references were appended to every family.
    const Dump a = dump(skin0), b = dump(skin1);
    EXPECT_EQ(a.images.size(), b.images.size());
    EXPECT_TRUE(b.has_node("bone_ap_cm_hat"));
}

TEST_F(GearCli, RandomOutfitMatchesLibcAfterSrand7)
{
    const std::vector<std::vector<std::string>> slots = {
        {"ap_cm_hat_a", "ap_cm_hat_b", "ap_cm_hat_c"},
        {"ap_cm_pad_a", "ap_cm_pad_b"},
        {"ap_cm_coat_nf"},  // no coded suffix: fits
        {"ap_cm_glove_c1"},
        {"ap_cm_belt_a", "ap_cm_belt_b", "ap_cm_belt_c", "ap_cm_belt_d"},
        {"ap_cm_boot_a", "ap_cm_boot_b"},
    };
    const char* const folders[6] = {"01_head", "02_shoulder", "03_body", "04_arm", "05_waist", "06_leg"};
    for (size_t s = 0; s < slots.size(); ++s)
        for (const std::string& stem : slots[s]) part(folders[s], stem);
    part("04_arm", "ap_cm_glove_c2");  // does not fit this body: never a candidate
    const std::vector<std::vector<std::string>>& candidates = slots;

    std::string command = "/usr/bin/python3 " + shell_quote((dir / "libc_random.py").string());
    for (const auto& c : candidates) command += " " + std::to_string(c.size());
    const CommandResult drawn = run_command(command);
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    std::istringstream picks(drawn.output);
    std::vector<std::string> chosen, left_out;
    for (size_t s = 0; s < candidates.size(); ++s) {
        int k = -2;
        picks >> k;
        ASSERT_GE(k, -1) << drawn.output;
        for (size_t j = 0; j < candidates[s].size(); ++j)
            (static_cast<int>(j) == k ? chosen : left_out).push_back(candidates[s][j]);
    }
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen[0].substr(0, 9), "ap_cm_hat");  // the first slot always takes a part

    const std::string glb = export_model("random", {"--parts", "random"});
    ASSERT_FALSE(glb.empty());
    const Dump d = dump(glb);
    for (const std::string& stem : chosen)
        EXPECT_TRUE(d.has_node("bone_" + stem)) << stem << " (libc said: " << drawn.output << ")";
    for (const std::string& stem : left_out)
        EXPECT_FALSE(d.has_node("bone_" + stem)) << stem << " (libc said: " << drawn.output << ")";
    EXPECT_FALSE(d.has_node("bone_ap_cm_glove_c2"));
    const CommandResult valid = validate_glb(shell_quote(glb), std::string(DESIGN_INFOS) + "," + UNUSED_MATERIAL_INFO);
    EXPECT_NE(valid.output.find(glb + ": errors=0"), std::string::npos) << valid.output;
}
