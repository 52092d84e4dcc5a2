// shot_gl_test.cpp - one-frame shots (--shot) of the real viewer under Xvfb
// with Mesa's software OpenGL 3.3 core, on synthetic game folders. The PNG
// is checked with pngcheck, decoded here (stored deflate blocks; PIL reads a
// few pixels back the same) and its pixels compared with what the renderer's
// formulas give: texture
// orientation, skins, the two-light shading factor, --notex, masked and
// additive textures, hidden body parts, the skeleton over the model,
// framing (also the first-person rule), root motion, --seq, gear parts and
// colour sets, the empty scene.
//
// Most scenes look at flat quads in the plane x = 0 from yaw 0 and pitch 0:
// the camera then sits on +x, model +y is screen right and +z screen up.

#include "tests/common/command.h"
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/qvx_writer.h"
#include "tests/viewer/camera_reference.h"
#include "tests/viewer/quad_descs.h"

#include "model/studio_model.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// These are also the default sizes of the shots and of the pixel prediction below. A test that
// takes a shot of another size must pass that size to both.
constexpr int W         = 320;
constexpr int H         = 200;
// 0.22 x 255 = 56.1 and 0.25 x 255 = 63.75 are rounded to the nearest whole number.
const int BACKGROUND[3] = {51, 56, 64};  // (0.20, 0.22, 0.25) x 255

// ---------------------------------------------------------------------------
// PNG reading (stored deflate blocks, as the encoder writes them)
// ---------------------------------------------------------------------------
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom
    // Does not check the range; pixel_is does so before it calls this. In a 320-wide image column
    // 2 of row 1 starts at byte (320 + 2) x 3 = 966.
    std::array<int, 3> at(int column, int row) const
    {
        size_t i = (static_cast<size_t>(row) * width + column) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// PNG numbers have the high byte first. The bytes are widened to unsigned before the shift, since
// a byte of 128 or more shifted by 24 would not fit a signed int. The caller must make sure that
// four bytes are there.
uint32_t be32(const std::vector<uint8_t>& b, size_t i)
{
    return static_cast<uint32_t>(b[i]) << 24 | static_cast<uint32_t>(b[i + 1]) << 16 |
           static_cast<uint32_t>(b[i + 2]) << 8 | b[i + 3];
}

// Picks the neighbour closest to a + b - c. Ties go to a, then b, and that order is part of the
// PNG format. With a = 10, b = 20 and c = 15 the estimate is 15, so c is taken.
int paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Gathers the compressed data of all chunks, unpacks the stored blocks, then undoes the row
// filters. Checksums are not looked at here; take_shot runs pngcheck for that. On failure `why` is
// set, and the image may already have a size but no pixels.
bool decode_png(const std::string& path, Image& image, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The signature takes 8 bytes and the header chunk 25: length, type, 13 bytes of data and
    // checksum. A file that could not be opened is empty and ends here too.
    if (b.size() < 8 + 25) {
        why = "short file";
        return false;
    }
    std::vector<uint8_t> z;
    size_t at       = 8;
    int colour_type = -1;
    // Length, type and checksum take 12 bytes around the data of a chunk, so a shorter rest cannot
    // hold another one.
    while (at + 12 <= b.size()) {
        uint32_t length = be32(b, at);
        std::string type(b.begin() + at + 4, b.begin() + at + 8);
        // The chunk must end inside the file before its data is copied. The length comes from the
        // file and can be as large as 32 bits allow.
        if (at + 12 + static_cast<uint64_t>(length) > b.size()) {
            why = "chunk past the end";
            return false;
        }
        if (type == "IHDR") {
            image.width  = static_cast<int>(be32(b, at + 8));
            image.height = static_cast<int>(be32(b, at + 12));
            // The chunk data starts at +8 with width and height, four bytes each, then the bit
            // depth at +16 and the colour type at +17.
            colour_type  = b[at + 17];
        } else if (type == "IDAT") {
            // The picture data may be split over several chunks at arbitrary places, so they are
            // joined into one stream before it is unpacked.
            z.insert(z.end(), b.begin() + at + 8, b.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    // Type 2 is plain RGB. The start value -1 also ends here when there was no header chunk.
    if (colour_type != 2) {
        why = "not RGB";
        return false;
    }
    std::vector<uint8_t> raw;
    size_t p = 2;  // zlib header
    for (bool last = false; !last;) {
        // A stored block begins with five bytes: one for the flags, two for the length and two for
        // its complement. The flags can be read as a whole byte because stored blocks end on a
        // byte boundary.
        if (p + 5 > z.size()) {
            why = "deflate past the end";
            return false;
        }
        last = (z[p] & 1) != 0;
        if ((z[p] >> 1 & 3) != 0) {
            why = "not a stored block";
            return false;
        }
        // The length is 16 bits, low byte first, so a block holds at most 65535 bytes. A 320 x 200
        // shot needs (960 + 1) x 200 = 192200 bytes and so at least three blocks.
        size_t len = z[p + 1] | z[p + 2] << 8;
        if (p + 5 + len > z.size()) {
            why = "stored block past the end";
            return false;
        }
        raw.insert(raw.end(), z.begin() + p + 5, z.begin() + p + 5 + len);
        p += 5 + len;
    }
    size_t stride = static_cast<size_t>(image.width) * 3;
    // Each row has one filter byte in front of its pixels, hence the + 1. The exact match makes
    // the row offsets below stay inside the data.
    if (raw.size() != (stride + 1) * image.height) {
        why = "wrong data size";
        return false;
    }
    image.rgb.assign(stride * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        int filter        = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out      = &image.rgb[y * stride];
        // The first row has no row above; its missing neighbours count as 0, as do those left of
        // the first pixel.
        const uint8_t* up = y ? &image.rgb[(y - 1) * stride] : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            // The neighbours are the decoded bytes one pixel to the left, one row up, and both.
            // They are read from the output, so rows and bytes must be processed in order.
            int a = x >= 3 ? out[x - 3] : 0, u = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
            int predictor = filter == 1   ? a
                            : filter == 2 ? u
                            : filter == 3 ? (a + u) / 2
                            : filter == 4 ? paeth(a, u, c)
                                          : 0;
            // The sum wraps at 256, as the filter needs: 250 + 10 gives 4.
            out[x]        = static_cast<uint8_t>(in[x] + predictor);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Running the viewer
// ---------------------------------------------------------------------------
struct Shot {
    // Stays -1 until a command has run.
    int status = -1;
    std::string path;
    std::string out;
    Image image;
    // Tests assert this before they look at pixels, because a failed decode leaves no pixel data
    // to index.
    bool decoded = false;
};

// xvfb-run on a display number of its own: starting the search for a free
// number from one drawn from the process id keeps parallel tests apart.
std::string viewer_command(const std::string& args)
{
    // The start number lies between 1000 and 20999; process 45678 starts at 6678. The arguments
    // are appended unquoted so that the shell splits them into options, so a path among them has
    // to be quoted by the caller.
    return "xvfb-run -a -n " + std::to_string(1000 + getpid() % 20000) + " -s \"-screen 0 1920x1200x24\" " +
           shell_quote(BRAKMAR_VIEWER_EXE) + " " + args;
}

// One shot of `args` into a file of the temp folder; checks the line, pngcheck and the size.
Shot take_shot(const std::string& dir, const std::string& root, const std::string& args, int w = W, int h = H)
{
    // Counts over all tests of the process, so two shots in one folder do not share a file name.
    static int count = 0;
    std::string png  = dir + "/shot" + std::to_string(++count) + ".png";
    Shot shot;
    shot.path = png;
    const CommandResult run =
        run_command(viewer_command("--game " + shell_quote(root) + " --size " + std::to_string(w) + "x" +
                                   std::to_string(h) + " --shot " + shell_quote(png) + " " + args + " 2>/dev/null"));
    // Standard error was discarded, so the output is exactly what the viewer reports on standard
    // output.
    shot.out    = run.output;
    shot.status = run.status;
    // Expectations and not assertions, because the function has to return a Shot. A failure is
    // recorded and the test decides by `decoded` whether to go on.
    EXPECT_EQ(shot.out, "wrote " + png + "\n");
    EXPECT_EQ(shot.status, 0);
    EXPECT_EQ(std::system(("pngcheck -q " + shell_quote(png) + " >/dev/null 2>&1").c_str()), 0) << "pngcheck " << png;
    if (const char* keep = std::getenv("SHOT_KEEP"))  // a folder to keep every shot in, for a look at a failure
        std::system(("cp " + shell_quote(png) + " " + keep).c_str());
    std::string why;
    shot.decoded = decode_png(png, shot.image, why);
    EXPECT_TRUE(shot.decoded) << why;
    EXPECT_EQ(shot.image.width, w);
    EXPECT_EQ(shot.image.height, h);
    return shot;
}

::testing::AssertionResult pixel_is(const Image& image, int column, int row, int r, int g, int b, int tolerance = 2)
{
    // A point outside the image counts as a mismatch, not as an access out of range. This matters
    // for colour_near, whose square may reach over the edge.
    if (column < 0 || row < 0 || column >= image.width || row >= image.height)
        return ::testing::AssertionFailure() << "pixel " << column << "," << row << " outside the image";
    std::array<int, 3> p = image.at(column, row);
    // The tolerance holds for each channel by itself and takes up the rounding difference between
    // the shader and the calculation here.
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << column << "," << row << " is (" << p[0] << ", " << p[1] << ", "
                                         << p[2] << "), expected (" << r << ", " << g << ", " << b << ")";
}

// Some pixel within `radius` of (column, row) has the colour.
bool colour_near(const Image& image, double column, double row, int r, int g, int b, int radius = 1)
{
    // A line is so thin that rounding may put it into a neighbouring pixel. Radius 1 looks at 9
    // pixels and radius 2 at 25.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (pixel_is(image, static_cast<int>(column) + dx, static_cast<int>(row) + dy, r, g, b, 3)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Synthetic models: quads in the plane x = 0
// ---------------------------------------------------------------------------
struct Rgb {
    uint8_t r, g, b;
};

// 16 x 16 texture, one colour per quadrant (top-left, top-right, bottom-left,
// bottom-right of the image); a quadrant of `clear_quadrant` uses index 255.
DescTexture quadrant_texture(const std::string& name, int32_t flags, const Rgb (&colours)[4], int clear_quadrant = -1)
{
    DescTexture t;
    t.name  = name;
    t.flags = flags;
    t.width = t.height = 16;
    // 256 entries of three bytes. Entry 0 stays black and is not used by the quadrants, which take
    // entries 1 to 4.
    t.palette.assign(768, 0);
    for (int q = 0; q < 4; ++q) {
        t.palette[(q + 1) * 3]     = colours[q].r;
        t.palette[(q + 1) * 3 + 1] = colours[q].g;
        t.palette[(q + 1) * 3 + 2] = colours[q].b;
    }
    // Entry 255 gets a near-black of its own, different from the quadrant colours and the
    // background, so a test can tell a pixel drawn with it from a dropped one.
    t.palette[255 * 3] = t.palette[255 * 3 + 1] = t.palette[255 * 3 + 2] = 9;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The lower half adds 2 and the right half adds 1: x = 12, y = 3 is quadrant 1,
            // top-right, and stores index 2.
            int q = (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0);
            t.indices.push_back(q == clear_quadrant ? 255 : static_cast<uint8_t>(q + 1));
        }
    return t;
}

// A 20 x 20 quad centred on (0, 0, 36).
StudioDesc billboard_desc(const std::vector<DescTexture>& textures)
{
    return quad_model_desc(textures, -10, 10, 26, 46);
}

// Four clearly different colours, so a flipped or turned texture puts a wrong colour at each
// sample point that moved.
const Rgb QUADRANTS[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {230, 230, 230}};

// The members are public because the gear test, which does not use this fixture, calls the static
// camera helpers.
class Shots : public ::testing::Test {
public:
    TempGameFolder game;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(game.ok);
        dir = game.folder.temp_dir;
    }

    Shot shot(const std::string& args, int w = W, int h = H) { return take_shot(dir, game.root(), args, w, h); }

    // The framed camera of a model whose bounds are `min`..`max`, seen from yaw 0 and pitch 0.
    static ReferenceCamera front_camera(Float3 min, Float3 max)
    {
        ReferenceCamera c;
        c.yaw     = 0;
        c.pitch   = 0;
        double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
        // 1.2 times the diagonal of the bounds, and at least 4 so that a tiny model is not inside
        // the camera. The 20 x 20 board has a diagonal of 28.28 and is seen from 33.94.
        c.distance  = std::max(1.2 * std::sqrt(dx * dx + dy * dy + dz * dz), 4.0);
        c.target[0] = (min.x + max.x) * 0.5;
        c.target[1] = (min.y + max.y) * 0.5;
        c.target[2] = (min.z + max.z) * 0.5;
        return c;
    }
    // Predicts the pixel of a point in the plane x = 0. The fraction is cut off, which gives the
    // pixel that contains the point.
    static void pixel_of(const ReferenceCamera& c, double y, double z, int& column, int& row, int w = W, int h = H)
    {
        double fc, fr;
        reference_pixel(c, w, h, 0, y, z, fc, fr);
        column = static_cast<int>(fc);
        row    = static_cast<int>(fr);
    }
};

const char* const FRONT = "--yaw 0 --pitch 0";

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------
TEST_F(Shots, EmptySceneShowsTheGridAndTheAxisMarkOverIt)
{
    Shot s = shot("");  // an empty game folder: no model
    ASSERT_TRUE(s.decoded);
    EXPECT_TRUE(pixel_is(s.image, 2, 2, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
    ReferenceCamera camera;  // the state's own yaw 30, pitch 15, distance 100: grid step 16
    double column, row;
    reference_pixel(camera, W, H, 16, 0, 0, column, row);  // middle of the axis mark, on the x = 0.. grid line
    // Mark and grid line lie at the same place, so finding the mark's colour here shows that it is
    // not hidden by the line. The value is (1, 0.3, 0.3) x 255.
    EXPECT_TRUE(colour_near(s.image, column, row, 255, 77, 77)) << "axis mark at " << column << "," << row;
    reference_pixel(camera, W, H, 0, -80, 0, column, row);  // the centre line along y
    EXPECT_TRUE(colour_near(s.image, column, row, 115, 115, 128)) << "grid centre line at " << column << "," << row;
    reference_pixel(camera, W, H, 8, -40, 0, column, row);  // between lines: background
    EXPECT_TRUE(pixel_is(s.image, static_cast<int>(column), static_cast<int>(row), BACKGROUND[0], BACKGROUND[1],
                         BACKGROUND[2], 1));
}

TEST_F(Shots, FullbrightTextureKeepsItsOrientationAndColours)
{
    game.model("tarnhold/models/board.mdl",
               billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)}));
    Shot s = shot(FRONT);
    ASSERT_TRUE(s.decoded);
    ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
    // The centres of the four quadrants, as far as possible from the borders where texture
    // filtering mixes colours. The upper samples at z = 41 must show the top half of the image.
    const struct {
        double y, z;
        int quadrant;
    } samples[] = {{-5, 41, 0}, {5, 41, 1}, {-5, 31, 2}, {5, 31, 3}};
    for (const auto& sample : samples) {
        int column, row;
        pixel_of(c, sample.y, sample.z, column, row);
        const Rgb& want = QUADRANTS[sample.quadrant];
        EXPECT_TRUE(pixel_is(s.image, column, row, want.r, want.g, want.b)) << "quadrant " << sample.quadrant;
        // PIL reads the same pixel from the file.
        const CommandResult run =
            run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                        "print(im.mode, *im.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\" " +
                        shell_quote(s.path) + " " + std::to_string(column) + " " + std::to_string(row));
        // An independent reader confirms the decoder above, on which the other pixel checks rest.
        const std::string pil   = run.output;
        std::array<int, 3> mine = s.image.at(column, row);
        EXPECT_EQ(pil, "RGB " + std::to_string(mine[0]) + " " + std::to_string(mine[1]) + " " +
                           std::to_string(mine[2]) + "\n");
    }
}

TEST_F(Shots, FramingPutsTheBoundsInTheMiddleAtTheirSize)
{
    game.model("tarnhold/models/board.mdl",
               billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)}));
    Shot s = shot(FRONT);
    ASSERT_TRUE(s.decoded);
    ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
    int left, top, right, bottom;
    // Model -y is screen left and +z is up, so (-10, 46) is the top-left corner and (10, 26) the
    // bottom-right one.
    pixel_of(c, -10, 46, left, top);
    pixel_of(c, 10, 26, right, bottom);
    // The target is the centre of the bounds and projects to the middle of the view, so opposite
    // edges add up to the full width. The tolerance covers two cut-off fractions.
    EXPECT_NEAR(left + right, W, 2);
    EXPECT_NEAR(top + bottom, H, 2);
    const Rgb& tl = QUADRANTS[0];
    const Rgb& br = QUADRANTS[3];
    EXPECT_TRUE(pixel_is(s.image, left + 6, top + 6, tl.r, tl.g, tl.b));  // clear of the filter's wrap at the edge
    EXPECT_TRUE(pixel_is(s.image, right - 6, bottom - 6, br.r, br.g, br.b));
    // Just outside two edges there is background, and six pixels inside there is texture, which
    // pins the drawn size as well as the position.
    EXPECT_TRUE(pixel_is(s.image, left - 3, top + 2, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
    EXPECT_TRUE(pixel_is(s.image, left + 2, top - 3, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
}

// The light factor of the mesh shader for a normal, in double precision.
double light_factor(double x, double y, double z)
{
    // The normal is brought to length 1 here, so callers may pass any length except 0.
    double nl = std::sqrt(x * x + y * y + z * z);
    x /= nl, y /= nl, z /= nl;
    // Lengths of the two light directions, (0.4, -0.3, 0.85) for the key light and (-0.5, 0.6,
    // -0.2) for the fill light.
    double kl = std::sqrt(0.4 * 0.4 + 0.3 * 0.3 + 0.85 * 0.85), fl = std::sqrt(0.25 + 0.36 + 0.04);
    double key = (x * 0.4 - y * 0.3 + z * 0.85) / kl, fill = (-x * 0.5 + y * 0.6 - z * 0.2) / fl;
    // Light from behind the surface counts as 0 and does not darken it. For (1, 0, 0) the key term
    // is 0.4 / 0.986 = 0.406 and the fill term is negative, so the factor is 0.35 + 0.65 x 0.406 =
    // 0.614.
    return 0.35 + 0.65 * std::max(key, 0.0) + 0.15 * std::max(fill, 0.0);
}

TEST_F(Shots, NotexDrawsGreyWithTheTwoLightShading)
{
    // Three quads side by side with their own normals; the fullbright one is unshaded.
    StudioDesc desc = one_bone_desc();
    desc.textures   = {quadrant_texture("plain.bmp", 0, QUADRANTS),
                       quadrant_texture("bright.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)};
    DescBodyPart body;
    body.name = "body";
    DescSubmodel sub;
    sub.name                = "quads";
    // The first two normals catch just the key light. The third points straight along the fill
    // light and away from the key light, so it gives 0.35 + 0.15 = 0.5 and tests the fill term
    // alone.
    const Float3 normals[3] = {{1, 0, 0}, {0, 0, 1}, {-0.5f, 0.6f, -0.2f}};
    // The quads cover y from -15 to -5, -5 to 5 and 5 to 15, and leave the strip above them to the
    // fullbright texture.
    for (int i = 0; i < 3; ++i) add_quad(sub, 0, -15 + 10 * i, -5 + 10 * i, 26, 36, normals[i]);
    add_quad(sub, 1, -15, 15, 36, 46);  // fullbright strip above
    // The submodel is copied here, so its quads have to be complete by now; the same holds for the
    // body part on the next line.
    body.submodels  = {sub};
    desc.body_parts = {body};
    game.model("tarnhold/models/shade.mdl", desc);

    Shot s = shot(std::string(FRONT) + " --notex");
    ASSERT_TRUE(s.decoded);
    ReferenceCamera c = front_camera({0, -15, 26}, {0, 15, 46});
    for (int i = 0; i < 3; ++i) {
        int column, row;
        pixel_of(c, -10 + 10 * i, 31, column, row);
        // Untextured surfaces have a base grey of 0.75. The three normals give 117, 174 and 96.
        int grey = static_cast<int>(std::lround(0.75 * light_factor(normals[i].x, normals[i].y, normals[i].z) * 255.0));
        EXPECT_TRUE(pixel_is(s.image, column, row, grey, grey, grey)) << "normal " << i;
    }
    int column, row;
    pixel_of(c, 0, 41, column, row);
    // Fullbright skips the light factor: 0.75 x 255 = 191.25.
    EXPECT_TRUE(pixel_is(s.image, column, row, 191, 191, 191)) << "fullbright";

    Shot textured = shot(FRONT);  // the same with textures: texel x light factor
    ASSERT_TRUE(textured.decoded);
    pixel_of(c, -12.5, 28.5, column, row);  // bottom-left quadrant of the first quad's texture
    // The texel is the blue quadrant (30, 30, 200); times 0.614 it comes out as (18, 18, 123).
    double l = light_factor(1, 0, 0);
    EXPECT_TRUE(pixel_is(textured.image, column, row, static_cast<int>(std::lround(30 * l)),
                         static_cast<int>(std::lround(30 * l)), static_cast<int>(std::lround(200 * l))));
}

TEST_F(Shots, MaskedTextureDropsIndex255AndUnmaskedKeepsIt)
{
    // The same picture is drawn with and without the masked flag. Both keep fullbright, so the
    // colours can be compared without shading.
    for (int32_t flags : {TEXTURE_FLAG_MASKED | TEXTURE_FLAG_FULLBRIGHT, TEXTURE_FLAG_FULLBRIGHT}) {
        SCOPED_TRACE(flags);
        // A folder for each pass, so the viewer finds just the model with the flags under test.
        TempGameFolder own;
        ASSERT_TRUE(own.ok);
        own.model("tarnhold/models/mask.mdl", billboard_desc({quadrant_texture("mask.bmp", flags, QUADRANTS, 0)}));
        Shot s = take_shot(own.folder.temp_dir, own.root(), FRONT);
        ASSERT_TRUE(s.decoded);
        ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
        int column, row;
        pixel_of(c, -5, 41, column, row);  // top-left quadrant: index 255
        if (flags & TEXTURE_FLAG_MASKED)
            EXPECT_TRUE(pixel_is(s.image, column, row, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
        else EXPECT_TRUE(pixel_is(s.image, column, row, 9, 9, 9));
        // The neighbouring quadrant is drawn in both passes, so the mask removes single texels and
        // not the whole quad.
        pixel_of(c, 5, 41, column, row);
        EXPECT_TRUE(pixel_is(s.image, column, row, QUADRANTS[1].r, QUADRANTS[1].g, QUADRANTS[1].b));
    }
}

TEST_F(Shots, AdditiveTextureAddsOntoWhatIsBehind)
{
    // One colour in all four quadrants, so the result does not depend on where in the texture the
    // sample falls.
    const Rgb colours[4] = {{100, 50, 20}, {100, 50, 20}, {100, 50, 20}, {100, 50, 20}};
    game.model("tarnhold/models/glow.mdl",
               billboard_desc({quadrant_texture("glow.bmp", TEXTURE_FLAG_ADDITIVE, colours)}));
    Shot s = shot(FRONT);
    ASSERT_TRUE(s.decoded);
    ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
    int column, row;
    pixel_of(c, 0, 43, column, row);  // over the background, above the horizon
    // The sums are (151, 106, 84). None reaches 255, so no channel is clipped and a wrong sum
    // cannot hide. The texture has no fullbright flag, yet its full colour is expected: additive
    // surfaces are not shaded.
    EXPECT_TRUE(pixel_is(s.image, column, row, 100 + BACKGROUND[0], 50 + BACKGROUND[1], 20 + BACKGROUND[2]));
}

TEST_F(Shots, SkinFamilyAndBodyChoicesPickWhatIsDrawn)
{
    const Rgb red[4]   = {{220, 0, 0}, {220, 0, 0}, {220, 0, 0}, {220, 0, 0}};
    const Rgb green[4] = {{0, 220, 0}, {0, 220, 0}, {0, 220, 0}, {0, 220, 0}};
    StudioDesc desc    = one_bone_desc();
    desc.textures      = {quadrant_texture("red.bmp", TEXTURE_FLAG_FULLBRIGHT, red),
                          quadrant_texture("green.bmp", TEXTURE_FLAG_FULLBRIGHT, green)};
    // The first family maps each reference to its own texture, the second swaps the two.
    desc.skin_families = {{0, 1}, {1, 0}};
    DescBodyPart left, right;  // left: two submodels (red quad, green quad); right: one (skin ref 1)
    left.name  = "left";
    right.name = "right";
    DescSubmodel a, b, r;
    a.name = "a";
    b.name = "b";
    r.name = "r";
    // Both left submodels cover the same area, so the colour of one pixel tells which of them was
    // drawn.
    add_quad(a, 0, -12, -2, 26, 46);
    add_quad(b, 1, -12, -2, 26, 46);
    add_quad(r, 1, 2, 12, 26, 46);
    left.submodels  = {a, b};
    right.submodels = {r};
    desc.body_parts = {left, right};
    game.model("tarnhold/models/skins.mdl", desc);
    ReferenceCamera c = front_camera({0, -12, 26}, {0, 12, 46});
    int lc, rc, row;
    // Both probes are at the same height, so the second call stores the same row again.
    pixel_of(c, -7, 40, lc, row);
    pixel_of(c, 7, 40, rc, row);

    enum Seen { RED, GREEN, NONE };
    struct Case {
        const char* args;
        Seen left, right;
    };
    // Skin and body choices combine: with "--body 1,5 --skin 1" the left part shows submodel b,
    // whose reference 1 is red in family 1, and the right part has no submodel 5 and draws
    // nothing. A shorter list leaves the remaining parts at 0, as "--body 1" shows.
    const Case cases[] = {
        {"", RED, GREEN},
        {"--skin 1", GREEN, RED},
        {"--skin 7", RED, GREEN},  // beyond: family 0
        {"--body 1", GREEN, GREEN},
        {"--body 0,-1", RED, NONE},
        {"--body -1,0", NONE, GREEN},
        {"--body 1,5 --skin 1", RED, NONE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        Shot s = shot(std::string(FRONT) + " " + k.args);
        ASSERT_TRUE(s.decoded);
        const struct {
            int column;
            Seen seen;
        } probes[] = {{lc, k.left}, {rc, k.right}};
        for (const auto& probe : probes) {
            // A hidden part must leave the plain background, so it is checked against that colour
            // and not merely for the absence of red or green.
            if (probe.seen == NONE)
                EXPECT_TRUE(pixel_is(s.image, probe.column, row, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
            else
                EXPECT_TRUE(pixel_is(s.image, probe.column, row, probe.seen == RED ? 220 : 0,
                                     probe.seen == GREEN ? 220 : 0, 0));
        }
    }
}

TEST_F(Shots, SkeletonIsDrawnOverTheModel)
{
    StudioDesc desc = billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)});
    DescBone hidden;  // behind the quad, at (-5, 4, 40)
    hidden.name     = "behind";
    // The root is at the origin, so the offset below is also the position in the model.
    hidden.parent   = 0;
    hidden.value[0] = -5;
    hidden.value[1] = 4;
    hidden.value[2] = 40;
    // Appended after the root, so the quad stays attached to bone 0. The framing is still worked
    // out from the quad alone.
    desc.bones.push_back(hidden);
    game.model("tarnhold/models/bones.mdl", desc);
    ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
    double column, row;
    reference_pixel(c, W, H, -5, 4, 40, column, row);

    Shot plain = shot(FRONT);
    ASSERT_TRUE(plain.decoded);
    // The plain shot has to lack the joint colour at this place; otherwise finding it in the
    // second shot would prove nothing.
    EXPECT_FALSE(colour_near(plain.image, column, row, 255, 128, 51, 2));
    Shot with = shot(std::string(FRONT) + " --skeleton");
    ASSERT_TRUE(with.decoded);
    EXPECT_TRUE(colour_near(with.image, column, row, 255, 128, 51, 2)) << "joint at " << column << "," << row;
    // The link from the root (0, 0, 0) to it crosses the quad's lower half in (1, 1, 0.3).
    double lc, lr;
    // Three quarters of the way along the link, at height 30, the point is (-3.75, 3, 30). It lies
    // behind the quad as seen from +x, so the line is visible there just if it is drawn over the
    // model.
    reference_pixel(c, W, H, -5 * 30.0 / 40, 4 * 30.0 / 40, 30, lc, lr);
    EXPECT_TRUE(colour_near(with.image, lc, lr, 255, 255, 77, 2)) << "link at " << lc << "," << lr;
}

TEST_F(Shots, WireframeLinesLieOverTheShadedModel)
{
    game.model("tarnhold/models/board.mdl",
               billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)}));
    // The front view and two slanted ones, from either side, above and below. Depth varies along
    // the lines in the slanted views, where wires could sink into the surface.
    const struct {
        double yaw, pitch;
    } views[] = {{0, 0}, {30, 15}, {-50, -20}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.yaw);
        Shot s = shot("--wire --yaw " + std::to_string(view.yaw) + " --pitch " + std::to_string(view.pitch));
        ASSERT_TRUE(s.decoded);
        ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
        // Turning the camera changes neither target nor distance, so the framed camera is reused
        // with new angles.
        c.yaw             = view.yaw;
        c.pitch           = view.pitch;
        // Along the diagonal edge inside the quad, every step shows the wire colour (0.075, 0.9, 0.3).
        int missing = 0;
        // 17 points from (-8, 28) to (8, 44). The corners are left out, since other edges meet
        // there and would also show the wire colour.
        for (int k = 2; k <= 18; ++k) {
            double column, row;
            reference_pixel(c, W, H, 0, -10 + k, 26 + k, column, row);
            // Gaps are counted and not reported one by one, so a broken line gives one failure
            // with the number of missing points.
            if (!colour_near(s.image, column, row, 19, 230, 77, 1)) ++missing;
        }
        EXPECT_EQ(missing, 0);
    }
}

TEST_F(Shots, FirstPersonModelsAreFramedFromTheirOwnAngles)
{
    StudioDesc desc = billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)});
    // The same model data under two names, so a difference between the pictures can come from the
    // name alone.
    game.model("tarnhold/models/v_board.mdl", desc);
    game.model("tarnhold/models/p_board.mdl", desc);
    Shot first_person = shot("--model v_board");
    Shot held         = shot("--model p_board");
    Shot held_turned  = shot("--model p_board --yaw 330 --pitch 10");
    ASSERT_TRUE(first_person.decoded && held.decoded && held_turned.decoded);
    // Without angle options the v_ model must match, byte for byte, the p_ model turned to yaw 330
    // and pitch 10. The comparison with the unturned p_ model then shows that the angles do change
    // the picture.
    EXPECT_EQ(first_person.image.rgb, held_turned.image.rgb);
    EXPECT_NE(first_person.image.rgb, held.image.rgb);
}

// A quad on the root bone; sequence "idle" still, "slide" moves the root 5
// units along y at frame 1 (MOTION_Y), "lift" moves it up without a motion type.
StudioDesc moving_desc()
{
    StudioDesc desc = billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)});
    DescSequence slide;
    slide.name        = "slide";
    slide.num_frames  = 2;
    slide.motion_type = MOTION_Y;
    slide.motion_bone = 0;
    slide.anim.resize(1);
    // Index 1 is the movement along y and index 2, used for the lift, the one along z. Frame 1 has
    // the full 5 units.
    slide.anim[0][1].frames = {0, 5};
    DescSequence lift       = slide;
    lift.name               = "lift";
    // Without a motion type the shift is ordinary animation and shows without --root-motion.
    lift.motion_type        = 0;
    lift.anim[0][1].frames.clear();
    lift.anim[0][2].frames = {0, 5};
    // Appended after the board's own sequence, so "slide" is number 1 and "lift" number 2 of
    // three. The numeric cases of the test depend on this order.
    desc.sequences.push_back(slide);
    desc.sequences.push_back(lift);
    return desc;
}

TEST_F(Shots, RootMotionAndSequenceChoice)
{
    game.model("tarnhold/models/mover.mdl", moving_desc());
    ReferenceCamera c = front_camera({0, -10, 26}, {0, 10, 46});
    // Probes: the quad's top-left quadrant where it stands, moved right, and moved up.
    int home_c, home_r, right_c, right_r, up_c, up_r;
    // The red quadrant covers y -10 to 0 and z 36 to 46. Moved right it covers y -5 to 5, moved up
    // z 41 to 51. Each probe lies in one of these three areas and outside the other two, so one of
    // them at a time is red.
    pixel_of(c, -7, 38, home_c, home_r);
    pixel_of(c, 2, 38, right_c, right_r);
    pixel_of(c, -7, 49, up_c, up_r);
    const Rgb& tl = QUADRANTS[0];
    enum Where { HOME, RIGHT, UP };
    struct Case {
        const char* args;
        Where where;
    };
    // Without --root-motion the slide is cancelled and the quad stays home. An unknown name keeps
    // the idle sequence, and numbers wrap at the sequence count.
    const Case cases[] = {
        {"--seq slide --frame 1", HOME},
        {"--seq slide --frame 1 --root-motion", RIGHT},
        {"--seq 1 --frame 1 --root-motion", RIGHT},
        {"--seq 4 --frame 1 --root-motion", RIGHT},  // 4 mod 3
        {"--seq 2 --frame 1", UP},
        {"--seq lift --frame 1", UP},
        {"--seq nosuch --frame 1 --root-motion", HOME},
        {"--seq 99999999999999999999 --frame 1 --root-motion", RIGHT},  // saturates: 2147483647 mod 3 = 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        Shot s = shot(std::string(FRONT) + " " + k.args);
        ASSERT_TRUE(s.decoded);
        // All three probes are checked in each case, so a quad in the wrong place fails twice:
        // where it is missing and where it appears.
        EXPECT_EQ(pixel_is(s.image, home_c, home_r, tl.r, tl.g, tl.b), k.where == HOME);
        EXPECT_EQ(pixel_is(s.image, right_c, right_r, tl.r, tl.g, tl.b), k.where == RIGHT);
        EXPECT_EQ(pixel_is(s.image, up_c, up_r, tl.r, tl.g, tl.b), k.where == UP);
    }
}

// A plain test and not one of the fixture, because its game folder is built with a constructor
// argument of its own.
TEST(ShotsGear, PartsByNameAndColourSetsReachTheView)
{
    TempGameFolder game(true);
    ASSERT_TRUE(game.ok);
    // White is in none of the expected results. If the model's built-in texture were drawn in
    // place of the material's, the body would show white.
    const Rgb white[4] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    // The body (the default first model) on the left, its one material with two colour sets.
    game.model("tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl",
               quad_model_desc({quadrant_texture("body.bmp", TEXTURE_FLAG_FULLBRIGHT, white)}, -10, 0, 26, 46));
    game.file("quellmark/tex/body_grey.dds", make_dds_solid(16, 16, 90, 90, 90));
    game.file("quellmark/tex/body_red.dds", make_dds_solid(16, 16, 250, 0, 0));
    QvxDesc materials;
    // The first set has no prefix and the second has the prefix 1, while --gear counts from 1. So
    // --gear 1 gives the grey texture and --gear 2 the red one.
    materials.params = {{"diffuseMap", "body_grey"}, {"1diffuseMap", "body_red"}};
    game.file("tarnhold/models/player/bd_cm_c1/bd_cm_c1.qvx", make_qvx(materials));
    // A head part on the right.
    const Rgb green[4] = {{0, 200, 0}, {0, 200, 0}, {0, 200, 0}, {0, 200, 0}};
    game.model("tarnhold/models/attachment/c/01_head/ap_cm_hat.mdl",
               quad_model_desc({quadrant_texture("hat.bmp", TEXTURE_FLAG_FULLBRIGHT, green)}, 2, 10, 30, 40));

    ReferenceCamera c = Shots::front_camera({0, -10, 26}, {0, 0, 46});  // framed on the body alone
    int body_c, hat_c, row;
    // y = 6 is inside the hat and well clear of the body, which ends at y = 0; without the hat
    // this pixel is background.
    Shots::pixel_of(c, -5, 35, body_c, row);
    Shots::pixel_of(c, 6, 35, hat_c, row);
    struct Case {
        const char* args;
        int body_r, body_g, body_b;
        bool hat;
    };
    // Part names match in any letter case. An unknown name adds nothing and does not make the shot
    // fail, since take_shot still expects exit status 0.
    const Case cases[] = {
        {"", 90, 90, 90, false},
        {"--gear 2", 250, 0, 0, false},
        {"--gear 1", 90, 90, 90, false},
        {"--parts ap_cm_hat", 90, 90, 90, true},
        {"--parts AP_CM_HAT --gear 2", 250, 0, 0, true},
        {"--parts nothing_like_it", 90, 90, 90, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        Shot s = take_shot(game.folder.temp_dir, game.root(), std::string(FRONT) + " " + k.args);
        ASSERT_TRUE(s.decoded);
        EXPECT_TRUE(pixel_is(s.image, body_c, row, k.body_r, k.body_g, k.body_b));
        if (k.hat) EXPECT_TRUE(pixel_is(s.image, hat_c, row, 0, 200, 0));
        else EXPECT_TRUE(pixel_is(s.image, hat_c, row, BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1));
    }
}

TEST_F(Shots, UnwritableShotReportsFailedAndTheExportDoesNotCount)
{
    game.model("tarnhold/models/board.mdl",
               billboard_desc({quadrant_texture("board.bmp", TEXTURE_FLAG_FULLBRIGHT, QUADRANTS)}));
    std::string png         = dir + "/no/such/folder/x.png";
    // Runs the command directly, because take_shot expects a written file and status 0.
    const CommandResult run = run_command(viewer_command("--game " + shell_quote(game.root()) +
                                                         " --size 64x64 --shot " + shell_quote(png) + " 2>/dev/null"));
    EXPECT_EQ(run.output, "failed " + png + "\n");
    EXPECT_EQ(run.status, 1);

    // --export beside --shot: written when it can be, never reported.
    Shot unwritable = shot("--export " + shell_quote(dir + "/no/such/folder/x.glb"));
    // take_shot has already compared the whole output with the single "wrote" line, so the failed
    // export shows neither there nor in the exit status.
    EXPECT_EQ(unwritable.status, 0);
    std::string glb = dir + "/board.glb";
    Shot written    = shot("--export " + shell_quote(glb));
    EXPECT_EQ(written.status, 0);
    EXPECT_TRUE(std::ifstream(glb).good()) << glb;
}

TEST_F(Shots, MissingOpenGL33ShowsTheErrorAndEndsWith1)
{
    // Mesa offering only OpenGL 3.0: the 3.3 core context cannot be made. SDL's
    // off-screen video driver without an X display can show no error box, so
    // the text goes to standard error (and nothing waits for a click).
    std::string err = dir + "/err.txt";
    // Built without viewer_command, since a virtual X display is just what this case must not
    // have. If the viewer hangs, the timeout ends it with a status other than 1 and the test
    // fails.
    const CommandResult run =
        run_command("env -u DISPLAY SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.0 timeout 60 " +
                    shell_quote(BRAKMAR_VIEWER_EXE) + " --game " + shell_quote(game.root()) + " --size 64x64 --shot " +
                    shell_quote(dir + "/never.png") + " 2>" + shell_quote(err));
    EXPECT_EQ(run.status, 1);
    // Neither "wrote" nor "failed" is printed: the run ends before it gets as far as the shot.
    EXPECT_EQ(run.output, "");
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "OpenGL 3.3 is required.\n");
    EXPECT_NE(access((dir + "/never.png").c_str(), F_OK), 0);
}

TEST_F(Shots, VideoAndWindowFailuresEndWith1)
{
    struct Case {
        const char* driver;
        const char* line;
    };
    // The prefix tells which step failed, so a driver that fails earlier or later than intended is
    // noticed although the exit status would be the same.
    const Case cases[] = {
        {"no_such_driver", "SDL_Init: "},  // SDL cannot start its video
        {"dummy", "window: "},             // no OpenGL windows, with or without multisampling
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.driver);
        // An error file for each driver keeps the texts of both cases apart.
        std::string err         = dir + "/err_" + k.driver + ".txt";
        const CommandResult run = run_command(std::string("env -u DISPLAY SDL_VIDEODRIVER=") + k.driver + " " +
                                              shell_quote(BRAKMAR_VIEWER_EXE) + " --game " + shell_quote(game.root()) +
                                              " --shot " + shell_quote(dir + "/never.png") + " 2>" + shell_quote(err));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "");
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The message must begin a line, but not necessarily the first one, since libraries may
        // write lines of their own to standard error before it.
        EXPECT_TRUE(text.rfind(k.line, 0) == 0 || text.find(std::string("\n") + k.line) != std::string::npos) << text;
    }
}

}  // namespace
