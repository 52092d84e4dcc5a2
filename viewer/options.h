// options.h - the viewer's command-line options as main reads them, handed
// to the headless roads and the windowed road.
#pragma once

#include <string>
#include <vector>

struct ViewerOptions {
    std::string game;          // --game or the first bare word
    std::string model;         // --model
    std::string seq;           // --seq (number or name; empty = default)
    float frame = 0.0f;        // --frame
    float yaw   = -1000.0f;    // --yaw, applied when > -999
    float pitch = -1000.0f;    // --pitch, applied when > -999
    int skin    = 0;           // --skin
    std::string body;          // --body, integers separated by ","
    std::string parts;         // --parts
    int gear         = 1;      // --gear, colour set from 1
    bool wire        = false;  // --wire
    bool skeleton    = false;  // --skeleton
    bool notex       = false;  // --notex
    bool root_motion = false;  // --root-motion
    int width        = 1400;   // --size WxH
    int height       = 860;
    std::string shot;         // --shot
    std::string export_path;  // --export
    std::string export_all;   // --export-all
};

// Reads the words after the program's name into o, in order; a later
// occurrence of an option replaces an earlier one. False when "--help" or
// "-h" was met: reading stops there and the usage line is asked for.
bool read_command_line(int argc, const char* const* argv, ViewerOptions& o);

// Decimal integer prefix as atoi reads it (leading white space, sign,
// digits), saturated instead of overflowing. False, with value and *end
// left at the start, when no digit is found.
bool read_int_prefix(const char* text, int& value, const char** end);
