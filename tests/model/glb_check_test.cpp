// glb_check_test.cpp - the fuzz targets' in-process glTF check
// (tests/fuzz/glb_check.cpp) held against the Khronos validator: exports of
// loaded synthetic models pass both, and every broken copy of a good export
// in the table fails both, the in-process check naming the fault.
#include "tests/fuzz/glb_check.h"

#include "model/gltf.h"
#include "model/studio_reader.h"
#include "tests/common/studio_writer.h"

#include "export_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

using namespace export_checks;

namespace {

// Where the pieces of a good export lie, found in its JSON text (the
// exporter writes accessors and views in a fixed form).
struct Layout {
    std::vector<uint8_t> bytes;
    // Taken once from the good export and never rewritten: the put_ methods change only `bytes`,
    // so offsets found here stay valid while a copy is being broken.
    std::string json;
    size_t bin = 0;  // file offset of the BIN data

    // Start of the text of the k-th entry of a list ("accessors", ...).
    size_t entry(const char* list, int k) const
    {
        // Each step moves to the next opening brace, so k = 2 takes three steps. This counts
        // entries correctly only while the entries before the k-th hold no nested object, which is
        // so for accessors and buffer views.
        size_t at = json.find(std::string("\"") + list + "\":[");
        for (int i = 0; i <= k && at != std::string::npos; ++i) at = json.find('{', at + 1);
        return at;
    }
    int number_after(size_t from, const char* key) const
    {
        // The key text includes its quotes and colon, so the number starts right behind it and
        // atoi stops at the comma or brace that follows. The key has to occur at or after `from`.
        return std::atoi(json.c_str() + json.find(key, from) + std::strlen(key));
    }
    // File offset of accessor k's data.
    size_t accessor_data(int k) const
    {
        const int view = number_after(entry("accessors", k), "\"bufferView\":");
        // Two lookups: the accessor names its view and the view gives the offset within BIN. The
        // view's offset is enough because the exporter puts each accessor at the start of its own
        // view.
        return bin + static_cast<size_t>(number_after(entry("bufferViews", view), "\"byteOffset\":"));
    }
    // Index of the first accessor whose entry holds `text`.
    int accessor_with(const std::string& text) const
    {
        const size_t at = json.find(text, json.find("\"accessors\":["));
        int k           = 0;
        // Counts the entries that start before the match; the last one started is the one holding
        // it. A match in the third entry gives k = 3 and so the index 2.
        for (size_t e = entry("accessors", 0); e < at; e = json.find('{', e + 1)) ++k;
        return k - 1;
    }
    // Copying the bytes works at any offset, with no alignment needed. The bytes go in as the host
    // stores them, which matches the little-endian GLB on a little-endian machine.
    void put_float(size_t at, float v) { std::memcpy(&bytes[at], &v, 4); }
    void put_u32(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // The JSON text starts at file byte 20, after the 12-byte file header and the 8-byte chunk
    // header.
    void put_json_byte(size_t json_at, char c) { bytes[20 + json_at] = static_cast<uint8_t>(c); }
};

// Writes the description as a studio model, loads it back and exports that with skin 0 and
// in-place off. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value; the path comes back even after a failed step.
std::string export_loaded(const StudioDesc& desc, const std::string& dir, const std::string& name)
{
    const std::string mdl = dir + "/" + name + ".mdl";
    const std::string glb = dir + "/" + name + ".glb";
    EXPECT_TRUE(write_studio_model(mdl, desc));
    StudioModel m;
    EXPECT_TRUE(load_studio_model(m, mdl, true)) << m.error;
    std::string error;
    EXPECT_TRUE(export_glb(m, {}, 0, glb, &error, false)) << error;
    return glb;
}

TEST(GlbCheck, AcceptsExportsTheValidatorAccepts)
{
    const std::string dir = scratch_dir("glb_check_good");
    std::string files;
    for (const auto& model :
         {std::make_pair("simple", make_simple_model_desc()), std::make_pair("quad", make_quad_model_desc())}) {
        const std::string glb = export_loaded(model.second, dir, model.first);
        std::string problem;
        EXPECT_TRUE(check_glb_bytes(read_bytes(glb), problem)) << model.first << ": " << problem;
        // The leading space keeps the quoted paths apart, so one validator run covers both files.
        files += " " + shell_quote(glb);
    }
    const CommandResult v = validate_glb(files);
    EXPECT_EQ(v.status, 0) << v.output;
}

TEST(GlbCheck, RejectsBrokenCopiesAsTheValidatorDoes)
{
    const std::string dir = scratch_dir("glb_check_broken");
    Layout good;
    good.bytes           = read_bytes(export_loaded(make_simple_model_desc(), dir, "simple"));
    const GlbParts parts = parse_glb(good.bytes);
    ASSERT_TRUE(parts.ok);
    good.json       = parts.json;
    // 28 is the 12-byte file header plus two 8-byte chunk headers. The JSON size counts the
    // padding spaces too, since the parsed text keeps them.
    good.bin        = 28 + parts.json.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        std::function<void(Layout&)> breakage;
        const char* problem;  // part of the text check_glb_bytes gives
    };
    // Each edit keeps the file size. The total length field starts at byte 8, the BIN type
    // occupies the four bytes before its data, and the offsets 8 and 12 step over the key text to
    // the first digit of a number. Replacing the last closing brace with a space breaks the JSON
    // but leaves the container intact.
    const Case cases[] = {
        {"total length", [](Layout& l) { l.bytes[8] += 4; }, "total length"},
        {"BIN chunk type", [](Layout& l) { l.bytes[l.bin - 4] = 'X'; }, "second chunk is not BIN"},
        {"JSON cut short", [](Layout& l) { l.put_json_byte(l.json.rfind('}'), ' '); }, "json:"},
        {"accessor count beyond its view",
         [](Layout& l) { l.put_json_byte(l.json.find("\"count\":", l.json.find("\"accessors\":[")) + 8, '9'); },
         "runs past its buffer view"},
        {"child node out of range", [](Layout& l) { l.put_json_byte(l.json.find("\"children\":[") + 12, '9'); },
         "child out of range"},
        {"NaN in a normal", [&](Layout& l) { l.put_float(l.accessor_data(1), nan); }, "non-finite float"},
        {"vertex outside the position bounds", [](Layout& l) { l.put_float(l.accessor_data(0), 1e6f); },
         "min or max differs from the data"},
        {"vertex index out of range", [](Layout& l) { l.put_u32(l.accessor_data(5), 70000); },
         "vertex index out of range"},
        {"inverse bind matrix with a projective row",
         [](Layout& l) { l.put_float(l.accessor_data(l.accessor_with("\"MAT4\"")) + 3 * 4, 0.5f); },
         "last row is not 0, 0, 0, 1"},
        {"key times that go back",
         [](Layout& l) {
             // The index accessors are SCALAR as well but carry no min, so the longer text leads
             // to key times.
             const int times = l.accessor_with("\"SCALAR\",\"min\":[0],\"max\":[");
             // The second key becomes 0, equal to the first; equal times already break a strict
             // order.
             l.put_float(l.accessor_data(times) + 4, 0.0f);
         },
         "key times not strictly increasing"},
        {"rotation key that is not a unit quaternion",
         [](Layout& l) {
             const int times = l.accessor_with("\"SCALAR\",\"min\":[0]");
             // The accessors of a sequence run times, translation of bone 0, rotation of bone 0,
             // hence + 2. An x of 2 makes the length at least 2 whatever the other components are.
             l.put_float(l.accessor_data(times + 2), 2.0f);  // bone 0's first rotation key
         },
         "not of unit length"},
    };
    std::string problem;
    // The untouched export has to pass first, otherwise a rejection below would say nothing about
    // the edit.
    ASSERT_TRUE(check_glb_bytes(good.bytes, problem)) << problem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so faults do not pile up and hide one another.
        Layout broken = good;
        c.breakage(broken);
        // Guards the edit itself: writing a value that was already there would leave a good file.
        ASSERT_NE(broken.bytes, good.bytes);
        EXPECT_FALSE(check_glb_bytes(broken.bytes, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        const std::string path = dir + "/broken.glb";
        write_bytes(path, broken.bytes.data(), broken.bytes.size());
        EXPECT_NE(validate_glb(shell_quote(path)).status, 0);
    }
}

}  // namespace
