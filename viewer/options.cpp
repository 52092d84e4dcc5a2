// options.cpp - the viewer's command line: every word read in order into a
// ViewerOptions, numbers read the way the C run-time's atoi and atof do
// (without their undefined overflow).
//
// Entry points: read_command_line (main), read_int_prefix (also the --body
// list of the windowed start-up).
#include "options.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

bool read_int_prefix(const char* text, int& value, const char** end)
{
    char* stop = nullptr;
    long v     = std::strtol(text, &stop, 10);
    if (end) *end = stop;
    if (stop == text) return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

namespace {

int read_int(const std::string& text)
{
    int value = 0;
    read_int_prefix(text.c_str(), value, nullptr);
    return value;
}

// atof narrowed to float; values beyond the float range become infinite.
float read_float(const std::string& text)
{
    const double d = std::atof(text.c_str());
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

// "%dx%d": each number that does not parse keeps its previous value, and
// the height is read only after a width and an "x".
void read_size(const std::string& text, int& width, int& height)
{
    const char* p = text.c_str();
    if (!read_int_prefix(p, width, &p) || *p != 'x') return;
    read_int_prefix(p + 1, height, nullptr);
}

}  // namespace

bool read_command_line(int argc, const char* const* argv, ViewerOptions& o)
{
    int i              = 1;
    auto take_next_arg = [&]() -> std::string {
        if (i + 1 < argc) {
            ++i;
            return argv[i];
        }
        return std::string();
    };
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") return false;
        else if (word == "--game") o.game = take_next_arg();
        else if (word == "--model") o.model = take_next_arg();
        else if (word == "--seq") o.seq = take_next_arg();
        else if (word == "--frame") o.frame = read_float(take_next_arg());
        else if (word == "--yaw") o.yaw = read_float(take_next_arg());
        else if (word == "--pitch") o.pitch = read_float(take_next_arg());
        else if (word == "--skin") o.skin = read_int(take_next_arg());
        else if (word == "--body") o.body = take_next_arg();
        else if (word == "--parts") o.parts = take_next_arg();
        else if (word == "--gear") o.gear = read_int(take_next_arg());
        else if (word == "--wire") o.wire = true;
        else if (word == "--skeleton") o.skeleton = true;
        else if (word == "--notex") o.notex = true;
        else if (word == "--root-motion") o.root_motion = true;
        else if (word == "--size") read_size(take_next_arg(), o.width, o.height);
        else if (word == "--shot") o.shot = take_next_arg();
        else if (word == "--export") o.export_path = take_next_arg();
        else if (word == "--export-all") o.export_all = take_next_arg();
        else if (!word.empty() && word[0] == '-') continue;  // unknown option: ignored
        else if (o.game.empty()) o.game = word;
    }
    return true;
}
