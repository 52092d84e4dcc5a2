// glb_check.cpp - check_glb_bytes: the container, a small JSON reader, and
// the document checks (buffers and views, accessors, meshes, nodes, skin,
// animations, images, textures and materials).
//
// Index
// - JSON reader
// - Container
// - Accessors
// - Document checks
// - check_glb_bytes
#include "glb_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// JSON reader
// ---------------------------------------------------------------------------

struct Json {
    // A new value starts as NUL. The kind decides which of the fields below carry meaning; the
    // others keep their defaults.
    enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    // Holds a NUMBER's value, and for a BOOLEAN 1 when true and 0 when false.
    double number                                                  = 0;
    std::string text;
    std::vector<Json> items;
    // Kept as a list in document order, not as a map. JsonReader::value refuses a repeated key, so
    // a name matches at most one entry.
    std::vector<std::pair<std::string, Json>> members;

    // Linear search that gives null when the key is absent. A value that is not an object has no
    // members, so it also gives null, and callers can look up a key without testing the kind
    // first. The pointer stays valid while the tree is left unchanged.
    const Json* member(const char* key) const
    {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
};

// Recursive-descent reader over one string. The methods share the position p and the first error.
// Each parsing method returns false on failure, and callers pass that straight up, so parsing
// stops at the first bad byte.
struct JsonReader {
    // A reference, not a copy: the text must outlive the reader.
    const std::string& s;
    // Index of the next unread byte. After value() succeeds on the root it stands just behind the
    // document, which check_glb_bytes uses to examine what follows.
    size_t p = 0;
    std::string error;

    explicit JsonReader(const std::string& text) : s(text) {}

    bool fail(const char* what)
    {
        // The first message wins, because it has the byte position closest to the cause. The
        // result is false so that callers can write "return fail(...)".
        if (error.empty()) error = std::string("json: ") + what + " at byte " + std::to_string(p);
        return false;
    }
    void skip_space()
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) p++;
    }
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        // compare() clamps the length at the end of the text, so a cut-off word such as "tru" is a
        // mismatch and not a read past the end.
        if (s.compare(p, n, word) != 0) return fail("bad literal");
        p += n;
        return true;
    }
    // Appends the string's content to out and leaves p behind the closing quote. The caller must
    // have seen the opening quote at p, because it is skipped here without a test.
    bool string_value(std::string& out)
    {
        p++;  // the opening quote
        while (p < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[p++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("control byte in a string");
            if (c >= 0x80) return fail("byte above 0x7f in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (p >= s.size()) break;
            const char e = s[p++];
            if (e == 'u') {
                // Four more bytes must exist before the digit loop indexes them. With fewer left,
                // the string cannot be complete either.
                if (p + 4 > s.size()) break;
                for (int i = 0; i < 4; i++)
                    if (!std::isxdigit(static_cast<unsigned char>(s[p + i]))) return fail("bad \\u escape");
                out += static_cast<char>(std::strtol(s.substr(p, 4).c_str(), nullptr, 16) & 0x7f);
                p += 4;
            } else if (std::strchr("\"\\/bfnrt", e) && e != 0) {
                out += e;
            } else {
                return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }
    // Walks the JSON number grammar by hand before strtod sees the text, since strtod alone would
    // also take forms such as "inf", "0x10" or "+1".
    bool number_value(double& out)
    {
        const size_t start = p;
        if (p < s.size() && s[p] == '-') p++;
        // Skips a run of digits and returns its length. A length of 0 means that a required digit
        // is missing, which the three callers below turn into an error.
        auto digits = [&] {
            const size_t from = p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') p++;
            return p - from;
        };
        // Start of the integer part, behind a minus sign if there is one, so that "-012" is caught
        // as well as "012". A single "0" has length 1 and passes.
        const size_t whole = p;
        if (digits() == 0) return fail("number without digits");
        if (s[whole] == '0' && p - whole > 1) return fail("number with a leading zero");
        if (p < s.size() && s[p] == '.') {
            p++;
            if (digits() == 0) return fail("number without fraction digits");
        }
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            p++;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) p++;
            if (digits() == 0) return fail("number without exponent digits");
        }
        out = std::strtod(s.substr(start, p - start).c_str(), nullptr);
        // A well-formed number can still overflow a double: 1e999 becomes infinity and is refused.
        // The checks that follow can therefore count on finite numbers.
        if (!std::isfinite(out)) return fail("number out of range");
        return true;
    }
    // Parses one value of whatever kind into out, which must be a fresh Json because items and
    // members are appended to it. Objects and arrays call this method again with depth + 1.
    bool value(Json& out, int depth)
    {
        // Bounds the recursion and with it the stack use. The root has depth 0, so a value inside
        // 32 nested containers is still read and one level more is refused. no_empty_arrays
        // recurses over the same tree and relies on this bound too.
        if (depth > 32) return fail("nesting too deep");
        skip_space();
        if (p >= s.size()) return fail("value expected");
        const char c = s[p];
        if (c == '{') {
            out.kind = Json::OBJECT;
            p++;
            skip_space();
            // The empty object needs its own exit, because the loop below demands a key first. For
            // the same reason a trailing comma, as in {"a":1,}, ends in "key expected".
            if (p < s.size() && s[p] == '}') return p++, true;
            for (;;) {
                skip_space();
                if (p >= s.size() || s[p] != '"') return fail("key expected");
                std::string key;
                if (!string_value(key)) return false;
                // Tested before the new member is added, otherwise the key would find itself. JSON
                // parsers differ on which duplicate counts, so a document with one is refused.
                if (out.member(key.c_str())) return fail("duplicate key");
                skip_space();
                if (p >= s.size() || s[p] != ':') return fail("':' expected");
                p++;
                // The member is added first and its value parsed in place, which avoids copying a
                // subtree. The reference stays good during the recursion, because deeper calls
                // only append to vectors inside that new value.
                out.members.emplace_back(key, Json());
                if (!value(out.members.back().second, depth + 1)) return false;
                skip_space();
                if (p < s.size() && s[p] == ',') {
                    p++;
                    continue;
                }
                if (p < s.size() && s[p] == '}') return p++, true;
                return fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            out.kind = Json::ARRAY;
            p++;
            skip_space();
            // The empty array is valid JSON and is accepted here; no_empty_arrays refuses it later
            // under glTF's rule. In the loop below, "[1,]" fails because ']' does not start a
            // value.
            if (p < s.size() && s[p] == ']') return p++, true;
            for (;;) {
                out.items.emplace_back();
                if (!value(out.items.back(), depth + 1)) return false;
                skip_space();
                if (p < s.size() && s[p] == ',') {
                    p++;
                    continue;
                }
                if (p < s.size() && s[p] == ']') return p++, true;
                return fail("',' or ']' expected");
            }
        }
        // The comma operator sets the kind and then returns the result of the parse. From here on
        // the first byte alone selects the branch.
        if (c == '"') return out.kind = Json::STRING, string_value(out.text);
        if (c == 't') return out.kind = Json::BOOLEAN, out.number = 1, literal("true");
        if (c == 'f') return out.kind = Json::BOOLEAN, literal("false");
        if (c == 'n') return out.kind = Json::NUL, literal("null");
        // Whatever is left must be a number. A stray byte such as ']' or 'x' ends up here and is
        // reported as a number without digits.
        out.kind = Json::NUMBER;
        return number_value(out.number);
    }
};

// ---------------------------------------------------------------------------
// Container
// ---------------------------------------------------------------------------

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted by
    // 24 would overflow a signed int. Building the value from bytes makes it independent of the
    // host's byte order. The caller must ensure that at + 3 lies inside the vector.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The two chunks of a GLB file once the container is accepted.
struct Glb {
    std::string json;
    // Points into the caller's file bytes and owns nothing, so the vector given to check_glb_bytes
    // must stay unchanged while this is in use.
    const uint8_t* bin = nullptr;
    size_t bin_size    = 0;
};

// Checks the fixed layout: a 12-byte header, an 8-byte chunk header with the JSON, then an 8-byte
// chunk header with the binary data. Both chunks must be present and nothing may follow them. glb
// is filled in only after the last check has passed.
bool read_container(const std::vector<uint8_t>& f, Glb& glb, std::string& problem)
{
    // 12 + 8 + 8 = 28 bytes. This makes the fixed-offset reads up to byte 20 below valid.
    if (f.size() < 28) return problem = "glb: shorter than the header and two chunk headers", false;
    if (std::memcmp(f.data(), "glTF", 4) != 0) return problem = "glb: magic", false;
    if (le32(f, 4) != 2) return problem = "glb: version", false;
    if (le32(f, 8) != f.size()) return problem = "glb: total length differs from the file size", false;
    // 64 bits wide, so that the sums with j below cannot wrap, even for a length field near 4 GiB.
    const uint64_t j = le32(f, 12);
    if (std::memcmp(f.data() + 16, "JSON", 4) != 0) return problem = "glb: first chunk is not JSON", false;
    if (j % 4 != 0) return problem = "glb: JSON chunk length not a multiple of 4", false;
    // Must come before the second chunk header is read: the reads below reach up to byte 28 + j.
    if (20 + j + 8 > f.size()) return problem = "glb: JSON chunk runs past the file", false;
    const uint64_t b = le32(f, 20 + j);
    // The fourth byte of the type is zero, hence memcmp over 4 bytes instead of a string
    // comparison.
    if (std::memcmp(f.data() + 24 + j, "BIN\0", 4) != 0) return problem = "glb: second chunk is not BIN", false;
    if (b % 4 != 0) return problem = "glb: BIN chunk length not a multiple of 4", false;
    // Equality, not just a limit, so trailing bytes are refused too. With 100 bytes of JSON and 40
    // of binary data the file must have exactly 28 + 100 + 40 = 168 bytes.
    if (28 + j + b != f.size()) return problem = "glb: chunk lengths do not add up to the file size", false;
    glb.json.assign((const char*)f.data() + 20, static_cast<size_t>(j));
    glb.bin      = f.data() + 28 + j;
    glb.bin_size = static_cast<size_t>(b);
    return true;
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

struct Checker {
    // Both references must outlive the checker. The check methods build on each other's results in
    // views, accessors, parent and joint_count, so they have to run in the order that
    // check_glb_bytes uses.
    const Json& doc;
    const Glb& glb;
    std::string problem;

    Checker(const Json& d, const Glb& g) : doc(d), glb(g) {}

    bool fail(const std::string& where, const char* what)
    {
        // Keeps the first problem. Where a caller of accessor_at or index_in just returns false,
        // the message set deeper down is the one reported.
        if (problem.empty()) problem = where + ": " + what;
        return false;
    }

    // Gives null both for a missing member and for one that is not an array, so callers treat the
    // two cases alike.
    const Json* list(const char* key) const
    {
        const Json* l = doc.member(key);
        return l && l->kind == Json::ARRAY ? l : nullptr;
    }
    size_t list_size(const char* key) const
    {
        const Json* l = list(key);
        // A missing list counts as empty, so index_in refuses every index into it.
        return l ? l->items.size() : 0;
    }

    // A non-negative integer member; false when missing or not one.
    static bool index_of(const Json& object, const char* key, size_t& out)
    {
        const Json* v = object.member(key);
        // The upper limit of 2^32 - 1 keeps the cast to size_t defined even where size_t has 32
        // bits. out is left untouched on failure, so a caller's default survives.
        if (!v || v->kind != Json::NUMBER || v->number < 0 || v->number != std::floor(v->number) ||
            v->number > 4294967295.0)
            return false;
        out = static_cast<size_t>(v->number);
        return true;
    }
    // Reads an index and checks it against the length of a top-level list. It proves the range
    // only, not that the entry itself is well formed.
    bool index_in(const Json& object, const char* key, const char* list_key, size_t& out, const std::string& where)
    {
        // fail() takes a C string. The temporary that holds it lives until the end of the full
        // expression, and fail() copies the text into problem before that.
        if (!index_of(object, key, out)) return fail(where, (std::string(key) + " missing or not an index").c_str());
        if (out >= list_size(list_key)) return fail(where, (std::string(key) + " out of range").c_str());
        return true;
    }

    struct View {
        size_t offset = 0, length = 0;
    };
    // Same order and, once read_views has succeeded, same length as "bufferViews". An index
    // accepted by index_in may then be used here directly.
    std::vector<View> views;

    bool read_views()
    {
        const Json* buffers = list("buffers");
        if (!buffers || buffers->items.size() != 1) return fail("/buffers", "not exactly one buffer");
        size_t length = 0;
        // The two sizes must agree exactly; no slack is allowed for padding bytes at the end of
        // the chunk.
        if (!index_of(buffers->items[0], "byteLength", length) || length != glb.bin_size)
            return fail("/buffers/0", "byteLength differs from the BIN chunk");
        if (buffers->items[0].member("uri")) return fail("/buffers/0", "a GLB buffer with a uri");
        const Json* vs = list("bufferViews");
        if (!vs) return fail("/bufferViews", "missing");
        for (size_t i = 0; i < vs->items.size(); i++) {
            const Json& v           = vs->items[i];
            const std::string where = "/bufferViews/" + std::to_string(i);
            size_t buffer           = 0;
            View view;
            if (!index_in(v, "buffer", "buffers", buffer, where)) return false;
            // byteOffset is optional and stays 0 when absent. When present it must be a valid
            // index value.
            if (v.member("byteOffset") && !index_of(v, "byteOffset", view.offset)) return fail(where, "byteOffset");
            if (!index_of(v, "byteLength", view.length) || view.length < 1) return fail(where, "byteLength");
            // Added in 64 bits, because two values near 2^32 would wrap a 32-bit sum and seem to
            // fit. Ranges proven here are relied on by read_accessor and by the PNG test.
            if (static_cast<uint64_t>(view.offset) + view.length > glb.bin_size)
                return fail(where, "runs past the BIN chunk");
            // read_accessor walks the data as tightly packed, so a stride would make it read the
            // wrong bytes.
            if (v.member("byteStride")) return fail(where, "unexpected byteStride");
            views.push_back(view);
        }
        return true;
    }

    // An accessor with its data decoded. Doubles hold floats as well as 16-bit and 32-bit integers
    // exactly, so the later checks need no case per type.
    struct Accessor {
        size_t count       = 0;
        int components     = 0;  // per element
        int component_type = 0;
        // Component c of element e is at e * components + c.
        std::vector<double> values;  // count x components
    };
    // Parallel to the document's "accessors". It is sized once in read_accessors and not resized
    // afterwards, which keeps the pointers from accessor_at valid.
    std::vector<Accessor> accessors;

    static int components_of(const std::string& type)
    {
        if (type == "SCALAR") return 1;
        if (type == "VEC2") return 2;
        if (type == "VEC3") return 3;
        if (type == "VEC4") return 4;
        if (type == "MAT4") return 16;
        // 0 marks an unknown type name, which read_accessor turns into an error.
        return 0;
    }

    // Validates the layout first, then decodes the data and last compares the declared bounds with
    // it. The views must have been read before.
    bool read_accessor(const Json& a, const std::string& where, Accessor& out)
    {
        size_t view_index = 0, offset = 0;
        if (!index_in(a, "bufferView", "bufferViews", view_index, where)) return false;
        if (a.member("byteOffset") && !index_of(a, "byteOffset", offset)) return fail(where, "byteOffset");
        const Json* type = a.member("type");
        out.components   = type && type->kind == Json::STRING ? components_of(type->text) : 0;
        if (out.components == 0) return fail(where, "type");
        size_t ct = 0;
        if (!index_of(a, "componentType", ct) || (ct != 5126 && ct != 5125 && ct != 5123))
            return fail(where, "componentType");
        out.component_type = static_cast<int>(ct);
        // Bytes per component: the 16-bit type has 2, the 32-bit integer and the float have 4.
        const size_t size  = ct == 5123 ? 2 : 4;
        if (!index_of(a, "count", out.count) || out.count < 1) return fail(where, "count");
        const View& view = views[view_index];
        // The offset within the binary chunk counts, so both offsets are added: a view at 6 with
        // an accessor offset of 2 gives 8, which suits 4-byte components.
        if ((view.offset + offset) % size != 0) return fail(where, "data not aligned to its component size");
        // At most 2^32 x 16 x 4 = 2^38, which fits 64 bits. Example: 10 elements of VEC3 floats
        // take 10 x 3 x 4 = 120 bytes.
        const uint64_t bytes = static_cast<uint64_t>(out.count) * static_cast<uint64_t>(out.components) * size;
        // Must stay ahead of the resize below. It ties the count to bytes that exist in the file,
        // so a huge count cannot cause a huge allocation.
        if (offset + bytes > view.length) return fail(where, "runs past its buffer view");
        const uint8_t* p = glb.bin + view.offset + offset;
        out.values.resize(out.count * static_cast<size_t>(out.components));
        for (size_t i = 0; i < out.values.size(); i++, p += size) {
            if (ct == 5126) {
                float f;
                // memcpy is used because the file buffer gives no guarantee that p is aligned for
                // the type.
                std::memcpy(&f, p, 4);
                if (!std::isfinite(f)) return fail(where, "non-finite float");
                out.values[i] = f;
            } else if (ct == 5125) {
                uint32_t u;
                std::memcpy(&u, p, 4);
                out.values[i] = u;
            } else {
                uint16_t u;
                std::memcpy(&u, p, 2);
                out.values[i] = u;
            }
        }
        // Declared bounds must be those of the data, component by component.
        const Json* mins = a.member("min");
        const Json* maxs = a.member("max");
        // The negations turn the pointers into booleans, so this is true when exactly one of the
        // two is present. Later checks can test "min" alone and know that "max" is there as well.
        if (!mins != !maxs) return fail(where, "min without max or max without min");
        if (mins) {
            if (mins->kind != Json::ARRAY || maxs->kind != Json::ARRAY ||
                mins->items.size() != static_cast<size_t>(out.components) ||
                maxs->items.size() != static_cast<size_t>(out.components))
                return fail(where, "min or max of the wrong length");
            for (int c = 0; c < out.components; c++) {
                // Starting from the first element is possible because a count of 0 was refused
                // above.
                double lo = out.values[static_cast<size_t>(c)], hi = lo;
                for (size_t e = 0; e < out.count; e++) {
                    const double v = out.values[e * static_cast<size_t>(out.components) + static_cast<size_t>(c)];
                    lo             = v < lo ? v : lo;
                    hi             = v > hi ? v : hi;
                }
                const Json& dmin = mins->items[static_cast<size_t>(c)];
                const Json& dmax = maxs->items[static_cast<size_t>(c)];
                if (dmin.kind != Json::NUMBER || dmax.kind != Json::NUMBER)
                    return fail(where, "min or max not a number");
                // Float bounds are compared after rounding to float, because the JSON text is
                // parsed as a double: the text 0.1 differs from the stored float, about
                // 0.10000000149, until both are cast. Integers are exact in a double and need no
                // rounding.
                const bool match = ct == 5126 ? static_cast<float>(dmin.number) == static_cast<float>(lo) &&
                                                    static_cast<float>(dmax.number) == static_cast<float>(hi)
                                              : dmin.number == lo && dmax.number == hi;
                if (!match) return fail(where, "min or max differs from the data");
            }
        }
        return true;
    }

    bool read_accessors()
    {
        const Json* as = list("accessors");
        if (!as) return fail("/accessors", "missing");
        // Sized before the loop so that each accessor is decoded in place, at the index the
        // document uses for it.
        accessors.resize(as->items.size());
        for (size_t i = 0; i < as->items.size(); i++)
            if (!read_accessor(as->items[i], "/accessors/" + std::to_string(i), accessors[i])) return false;
        return true;
    }

    // The accessor named by object[key], which must have `components` per
    // element and the component type (0: any).
    const Accessor* accessor_at(const Json& object, const char* key, int components, int component_type,
                                const std::string& where)
    {
        // index_in is enough to make accessors[i] valid, since that vector has the length of the
        // document's list.
        size_t i = 0;
        if (!index_in(object, key, "accessors", i, where)) return nullptr;
        const Accessor& a = accessors[i];
        if (a.components != components || (component_type && a.component_type != component_type)) {
            fail(where, (std::string(key) + " has the wrong type").c_str());
            return nullptr;
        }
        return &a;
    }

    // Checks that each element, taken as a vector, has length 1 within the tolerance. A zero
    // vector has length 0 and fails. Used for normals and for rotation keys.
    bool all_unit(const Accessor& a, double tolerance, const std::string& where)
    {
        for (size_t e = 0; e < a.count; e++) {
            double sum = 0;
            for (int c = 0; c < a.components; c++) {
                const double v = a.values[e * static_cast<size_t>(a.components) + static_cast<size_t>(c)];
                sum += v * v;
            }
            if (std::fabs(std::sqrt(sum) - 1.0) > tolerance) return fail(where, "not of unit length");
        }
        return true;
    }

    // -----------------------------------------------------------------------
    // Document checks
    // -----------------------------------------------------------------------

    std::vector<long> parent;  // per node, -1 = none

    // Builds the parent table from the child lists, then proves that the nodes form a forest and
    // that the scenes name its roots. check_skins needs the finished table.
    bool check_nodes()
    {
        const Json* nodes = list("nodes");
        if (!nodes || nodes->items.empty()) return fail("/nodes", "missing");
        const size_t n = nodes->items.size();
        parent.assign(n, -1);
        for (size_t i = 0; i < n; i++) {
            const Json& node        = nodes->items[i];
            const std::string where = "/nodes/" + std::to_string(i);
            if (const Json* children = node.member("children")) {
                if (children->kind != Json::ARRAY) return fail(where, "children");
                for (const Json& c : children->items) {
                    if (c.kind != Json::NUMBER || c.number < 0 || c.number >= static_cast<double>(n) ||
                        c.number != std::floor(c.number))
                        return fail(where, "child out of range");
                    const size_t child = static_cast<size_t>(c.number);
                    // The table can hold one parent per node, so a second claim is an error. This
                    // also catches a child listed twice under the same node.
                    if (child == i || parent[child] != -1) return fail(where, "child with two parents");
                    parent[child] = static_cast<long>(i);
                }
            }
            for (const char* key : {"translation", "rotation", "scale"}) {
                const Json* v = node.member(key);
                if (!v) continue;
                // The first letter tells the three keys apart: a rotation has 4 numbers, the other
                // two have 3.
                const size_t want = key[0] == 'r' ? 4 : 3;
                if (v->kind != Json::ARRAY || v->items.size() != want) return fail(where, key);
                double sum = 0;
                for (const Json& x : v->items) {
                    if (x.kind != Json::NUMBER) return fail(where, key);
                    sum += x.number * x.number;
                }
                // Only the rotation has a length rule. The sum is gathered for the other keys too,
                // but not used.
                if (key[0] == 'r' && std::fabs(std::sqrt(sum) - 1.0) > 5e-4)
                    return fail(where, "rotation not a unit quaternion");
            }
            size_t index = 0;
            if (node.member("mesh") && !index_in(node, "mesh", "meshes", index, where)) return false;
            if (node.member("skin") && !index_in(node, "skin", "skins", index, where)) return false;
        }
        for (size_t i = 0; i < n; i++) {  // no cycles: every chain of parents ends
            size_t steps = 0;
            // A chain without repeats visits at most n nodes, so step n + 1 proves a cycle. For
            // two nodes that are each other's child, the third step exceeds n = 2. Without this
            // check is_descendant might not end.
            for (long at = static_cast<long>(i); at != -1; at = parent[static_cast<size_t>(at)])
                if (++steps > n) return fail("/nodes", "a cycle of children");
        }
        const Json* scenes = list("scenes");
        if (!scenes || scenes->items.empty()) return fail("/scenes", "missing");
        for (size_t s = 0; s < scenes->items.size(); s++) {
            const Json* roots       = scenes->items[s].member("nodes");
            const std::string where = "/scenes/" + std::to_string(s);
            if (!roots || roots->kind != Json::ARRAY) return fail(where, "nodes");
            // A node with a parent is already reached through that parent, so a scene may list
            // roots only. This needs the complete parent table from the loops above.
            for (const Json& r : roots->items)
                if (r.kind != Json::NUMBER || r.number < 0 || r.number >= static_cast<double>(n) ||
                    parent[static_cast<size_t>(r.number)] != -1)
                    return fail(where, "a scene node that is out of range or not a root");
        }
        size_t scene = 0;
        if (doc.member("scene") && !index_in(doc, "scene", "scenes", scene, "/scene")) return false;
        return true;
    }

    bool is_descendant(size_t node, size_t ancestor) const
    {
        // Climbs from the node itself, so a node counts as its own descendant and a skeleton root
        // may also be a joint. The walk ends because check_nodes has refused cycles.
        for (long at = static_cast<long>(node); at != -1; at = parent[static_cast<size_t>(at)])
            if (static_cast<size_t>(at) == ancestor) return true;
        return false;
    }

    // Set by check_skins and read by check_meshes. Without a skin it stays 0, so a mesh with
    // JOINTS_0 then fails even for joint index 0.
    size_t joint_count = 0;

    bool check_skins()
    {
        const Json* skins = list("skins");
        // Skins are optional, and a model without them passes.
        if (!skins) return true;
        for (size_t s = 0; s < skins->items.size(); s++) {
            const Json& skin        = skins->items[s];
            const std::string where = "/skins/" + std::to_string(s);
            const Json* joints      = skin.member("joints");
            if (!joints || joints->kind != Json::ARRAY || joints->items.empty()) return fail(where, "joints");
            size_t skeleton         = 0;
            const bool has_skeleton = skin.member("skeleton") != nullptr;
            if (has_skeleton && !index_in(skin, "skeleton", "nodes", skeleton, where)) return false;
            std::set<size_t> seen;
            for (const Json& j : joints->items) {
                // The parent table has one entry per node, so its size serves as the node count
                // here.
                if (j.kind != Json::NUMBER || j.number < 0 || j.number >= static_cast<double>(parent.size()))
                    return fail(where, "joint out of range");
                const size_t node = static_cast<size_t>(j.number);
                // insert() reports whether the node was new, which finds a repeated joint without
                // a second lookup.
                if (!seen.insert(node).second) return fail(where, "joint listed twice");
                if (has_skeleton && !is_descendant(node, skeleton)) return fail(where, "joint outside the skeleton");
            }
            if (skin.member("inverseBindMatrices")) {
                const Accessor* ibm = accessor_at(skin, "inverseBindMatrices", 16, 5126, where);
                if (!ibm) return false;
                if (ibm->count != joints->items.size())
                    return fail(where, "one inverse bind matrix per joint expected");
                for (size_t e = 0; e < ibm->count; e++) {
                    const double* m = &ibm->values[e * 16];
                    // glTF stores matrices column by column, so elements 3, 7, 11 and 15 form the
                    // last row. An affine matrix has exactly 0, 0, 0, 1 there, and the comparison
                    // allows no tolerance.
                    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
                        return fail(where, "inverse bind matrix whose last row is not 0, 0, 0, 1");
                }
            }
            joint_count = joints->items.size();
        }
        return true;
    }

    // Checks each primitive's attributes against one another and its indices against the vertex
    // count. joint_count must already be set.
    bool check_meshes()
    {
        const Json* meshes = list("meshes");
        if (!meshes || meshes->items.empty()) return fail("/meshes", "missing");
        for (size_t m = 0; m < meshes->items.size(); m++) {
            const Json* prims            = meshes->items[m].member("primitives");
            const std::string mesh_where = "/meshes/" + std::to_string(m);
            if (!prims || prims->kind != Json::ARRAY || prims->items.empty()) return fail(mesh_where, "primitives");
            for (size_t p = 0; p < prims->items.size(); p++) {
                const Json& prim        = prims->items[p];
                const std::string where = mesh_where + "/primitives/" + std::to_string(p);
                const Json* attributes  = prim.member("attributes");
                if (!attributes || attributes->kind != Json::OBJECT) return fail(where, "attributes");
                // Read ahead of the loop because its count is the vertex count that the other
                // attributes and the indices are measured against.
                const Accessor* position = accessor_at(*attributes, "POSITION", 3, 5126, where);
                if (!position) return false;
                // The decoded Accessor does not record whether bounds were declared, so the JSON
                // is consulted again. The lookups cannot fail, since accessor_at has just accepted
                // the same index.
                const Json& pos_json =
                    list("accessors")->items[static_cast<size_t>(attributes->member("POSITION")->number)];
                if (!pos_json.member("min")) return fail(where, "POSITION without bounds");
                const size_t vertices = position->count;
                for (const auto& attr : attributes->members) {
                    const std::string& name = attr.first;
                    // A name not listed here must have 4 components, as JOINTS_0 and WEIGHTS_0 do.
                    // A new attribute of another shape needs its own case, or valid files will be
                    // refused.
                    const int comps   = name == "TEXCOORD_0" ? 2 : name == "NORMAL" ? 3 : name == "POSITION" ? 3 : 4;
                    const int type    = name == "JOINTS_0" ? 0 : 5126;
                    const Accessor* a = accessor_at(*attributes, name.c_str(), comps, type, where);
                    if (!a) return false;
                    if (a->count != vertices) return fail(where, "attributes of different counts");
                    if (name == "NORMAL" && !all_unit(*a, 5e-4, where + "/attributes/NORMAL")) return false;
                    if (name == "JOINTS_0") {
                        if (a->component_type == 5125) return fail(where, "JOINTS_0 of 32-bit components");
                        for (double j : a->values)
                            if (j >= static_cast<double>(joint_count))
                                return fail(where, "joint index beyond the skin's joints");
                    }
                    // Each vertex has four weights, none negative, with a sum of 1 within 0.002:
                    // 0.5, 0.3, 0.2 and 0 pass, while 0.5, 0.3, 0.1 and 0 give 0.9 and fail.
                    if (name == "WEIGHTS_0")
                        for (size_t e = 0; e < a->count; e++) {
                            const double* w = &a->values[e * 4];
                            if (w[0] < 0 || w[1] < 0 || w[2] < 0 || w[3] < 0 ||
                                std::fabs(w[0] + w[1] + w[2] + w[3] - 1.0) > 2e-3)
                                return fail(where, "weights that do not sum to 1");
                        }
                }
                if (prim.member("indices")) {
                    // Component type 0 accepts the types that read_accessor knows. Floats are then
                    // refused below, which leaves the 16-bit and 32-bit integers.
                    const Accessor* indices = accessor_at(prim, "indices", 1, 0, where);
                    if (!indices) return false;
                    if (indices->component_type == 5126) return fail(where, "float indices");
                    if (indices->count % 3 != 0) return fail(where, "index count not a multiple of 3");
                    // No test for negative values is needed, because the indices were decoded from
                    // unsigned integers.
                    for (double i : indices->values)
                        if (i >= static_cast<double>(vertices)) return fail(where, "vertex index out of range");
                }
                size_t material = 0;
                if (prim.member("material") && !index_in(prim, "material", "materials", material, where)) return false;
            }
        }
        return true;
    }

    // Samplers are checked first, on their own terms. The channels then decide what each sampler's
    // output must look like, because only a channel knows which node property it drives.
    bool check_animations()
    {
        const Json* animations = list("animations");
        if (!animations) return true;
        for (size_t an = 0; an < animations->items.size(); an++) {
            const Json& anim        = animations->items[an];
            const std::string where = "/animations/" + std::to_string(an);
            const Json* samplers    = anim.member("samplers");
            const Json* channels    = anim.member("channels");
            if (!samplers || samplers->kind != Json::ARRAY || samplers->items.empty()) return fail(where, "samplers");
            if (!channels || channels->kind != Json::ARRAY || channels->items.empty()) return fail(where, "channels");
            // The number of output components per sampler as text, "3" or "4" for the usable ones,
            // to be compared with what each channel's path wants.
            std::vector<std::string> output_kind(samplers->items.size());
            for (size_t s = 0; s < samplers->items.size(); s++) {
                const Json& sampler   = samplers->items[s];
                const std::string at  = where + "/samplers/" + std::to_string(s);
                const Accessor* input = accessor_at(sampler, "input", 1, 5126, at);
                if (!input) return false;
                const Json& in_json = list("accessors")->items[static_cast<size_t>(sampler.member("input")->number)];
                if (!in_json.member("min")) return fail(at, "input without bounds");
                // Key times must start at 0 or later and strictly rise, since interpolation
                // divides by the gap between two keys: 0, 0.5, 0.5 fails at the third key.
                for (size_t k = 0; k < input->count; k++) {
                    if (input->values[k] < 0) return fail(at, "negative key time");
                    if (k > 0 && !(input->values[k] > input->values[k - 1]))
                        return fail(at, "key times not strictly increasing");
                }
                size_t output = 0;
                if (!index_in(sampler, "output", "accessors", output, at)) return false;
                // One output element per key holds for LINEAR and STEP. CUBICSPLINE would need
                // three per key, and the interpolation test below refuses it.
                if (accessors[output].count != input->count) return fail(at, "output count differs from input count");
                if (accessors[output].component_type != 5126) return fail(at, "output not float");
                output_kind[s]            = std::to_string(accessors[output].components);
                const Json* interpolation = sampler.member("interpolation");
                // The member may be absent, in which case glTF's default of LINEAR applies.
                if (interpolation && (interpolation->kind != Json::STRING ||
                                      (interpolation->text != "LINEAR" && interpolation->text != "STEP")))
                    return fail(at, "interpolation");
            }
            // The node and path pairs already driven in this animation. Two channels on one pair
            // would leave the result undefined.
            std::set<std::pair<size_t, std::string>> targets;
            for (size_t c = 0; c < channels->items.size(); c++) {
                const Json& channel  = channels->items[c];
                const std::string at = where + "/channels/" + std::to_string(c);
                size_t sampler = 0, node = 0;
                // The index refers to this animation's own samplers and not to a top-level list,
                // so index_in cannot be used.
                if (!index_of(channel, "sampler", sampler) || sampler >= samplers->items.size())
                    return fail(at, "sampler out of range");
                const Json* target = channel.member("target");
                if (!target || target->kind != Json::OBJECT) return fail(at, "target");
                if (!index_in(*target, "node", "nodes", node, at)) return false;
                const Json* path = target->member("path");
                if (!path || path->kind != Json::STRING) return fail(at, "path");
                const std::string want = path->text == "rotation"      ? "4"
                                         : path->text == "translation" ? "3"
                                         : path->text == "scale"       ? "3"
                                                                       : "";
                // An empty want means a path outside the three above, such as "weights", which is
                // refused whatever the sampler holds.
                if (want.empty() || output_kind[sampler] != want) return fail(at, "output type does not fit the path");
                if (!targets.insert({node, path->text}).second) return fail(at, "two channels with one target");
                if (path->text == "rotation") {
                    const Json& s = samplers->items[sampler];
                    // Unit length is required only when the values are used as rotations, so it is
                    // tested per channel. The output index was validated in the sampler loop.
                    if (!all_unit(accessors[static_cast<size_t>(s.member("output")->number)], 5e-4,
                                  at + " rotation output"))
                        return false;
                }
            }
        }
        return true;
    }

    // Follows the chain from materials through textures to images and on to the embedded data. The
    // three lists are optional, and a missing one skips its loop.
    bool check_materials()
    {
        const Json* images = list("images");
        for (size_t i = 0; images && i < images->items.size(); i++) {
            const std::string where = "/images/" + std::to_string(i);
            size_t view             = 0;
            // bufferView is required, so an image that refers to an outside file by uri is
            // refused.
            if (!index_in(images->items[i], "bufferView", "bufferViews", view, where)) return false;
            const Json* mime = images->items[i].member("mimeType");
            if (!mime || mime->kind != Json::STRING || mime->text != "image/png") return fail(where, "mimeType");
            static const uint8_t PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            // The length test comes first, so that the comparison stays inside the view. Only the
            // signature is compared; the image itself is not decoded.
            if (views[view].length < 8 || std::memcmp(glb.bin + views[view].offset, PNG, 8) != 0)
                return fail(where, "data is not a PNG file");
        }
        const Json* textures = list("textures");
        for (size_t i = 0; textures && i < textures->items.size(); i++) {
            const std::string where = "/textures/" + std::to_string(i);
            // Receives the parsed index, but just the range check matters here, so one variable
            // serves several lookups.
            size_t index            = 0;
            if (!index_in(textures->items[i], "source", "images", index, where)) return false;
            if (textures->items[i].member("sampler") &&
                !index_in(textures->items[i], "sampler", "samplers", index, where))
                return false;
        }
        const Json* materials = list("materials");
        for (size_t i = 0; materials && i < materials->items.size(); i++) {
            const Json& m           = materials->items[i];
            const std::string where = "/materials/" + std::to_string(i);
            size_t index            = 0;
            const Json* pbr         = m.member("pbrMetallicRoughness");
            // Each link may be missing, and a missing one means that there is no texture to check.
            const Json* base        = pbr ? pbr->member("baseColorTexture") : nullptr;
            if (base && !index_in(*base, "index", "textures", index, where)) return false;
            const Json* emissive = m.member("emissiveTexture");
            if (emissive && !index_in(*emissive, "index", "textures", index, where)) return false;
            const Json* mode = m.member("alphaMode");
            // The cutoff has a meaning in MASK mode only. An absent alphaMode means OPAQUE, so it
            // counts as a mismatch as well.
            if (m.member("alphaCutoff") && (!mode || mode->kind != Json::STRING || mode->text != "MASK"))
                return fail(where, "alphaCutoff without alphaMode MASK");
        }
        return true;
    }
};

// glTF's arrays all hold at least one element.
bool no_empty_arrays(const Json& v, std::string& problem)
{
    // Walks the whole tree, unknown members and extras included, and stops at the first empty
    // array. Plain values have neither items nor members and end the recursion.
    if (v.kind == Json::ARRAY && v.items.empty()) return problem = "json: an empty array", false;
    for (const Json& item : v.items)
        if (!no_empty_arrays(item, problem)) return false;
    for (const auto& m : v.members)
        if (!no_empty_arrays(m.second, problem)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// check_glb_bytes
// ---------------------------------------------------------------------------

bool check_glb_bytes(const std::vector<uint8_t>& file, std::string& problem)
{
    // Cleared first so that a message from an earlier call cannot remain when this file passes.
    problem.clear();
    Glb glb;
    if (!read_container(file, glb, problem)) return false;
    // The reader refers to glb.json and does not copy it, so glb must stay in place until parsing
    // and the scan behind it are done.
    JsonReader reader{glb.json};
    Json doc;
    if (!reader.value(doc, 0)) return problem = reader.error, false;
    // The JSON chunk is padded with spaces to a multiple of 4: a document of 101 bytes gets 3 of
    // them to reach 104. Other bytes after the root value, even a newline, are refused.
    for (size_t i = reader.p; i < glb.json.size(); i++)
        if (glb.json[i] != ' ') return problem = "json: bytes other than spaces after the document", false;
    if (doc.kind != Json::OBJECT) return problem = "json: the document is not an object", false;
    const Json* asset   = doc.member("asset");
    // member() gives null when asset is not an object, so the one test below covers a missing
    // asset, a missing version and a wrong kind.
    const Json* version = asset ? asset->member("version") : nullptr;
    if (!version || version->kind != Json::STRING || version->text != "2.0") return problem = "/asset/version", false;
    if (!no_empty_arrays(doc, problem)) return false;
    Checker c{doc, glb};
    // The order matters: accessors need the views, skins need the accessors and the parent table,
    // and meshes need the joint count. && stops at the first failure, so no check runs on
    // half-built tables.
    const bool ok = c.read_views() && c.read_accessors() && c.check_nodes() && c.check_skins() && c.check_meshes() &&
                    c.check_animations() && c.check_materials();
    // Empty when all checks passed, because fail() is the one place that writes to it.
    problem = c.problem;
    return ok;
}
