// catalog_tree.cpp - a large synthetic models tree for the catalog walk.
#include "tests/common/catalog_tree.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool touch(const fs::path& p)
{
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fputc(0, f) == 0;
    return std::fclose(f) == 0 && ok;
}

// The names of one model slot, chosen by its number: mostly a main model
// with companions, sometimes lone companion names, other letter cases or
// files that are not models.
const char* const SLOT_SUFFIXES[8][5] = {
    {".mdl", "T.mdl", "01.mdl", "02.mdl", ".bmp"},
    {".mdl", "t.mdl", "01.mdl", ".txt", nullptr},
    {".MDL", "T.mdl", "03.mdl", nullptr, nullptr},
    {"T.mdl", "07.mdl", ".mdl.bak", nullptr, nullptr},  // no main model: both listed
    {".mdl", "1.mdl", ".qvx", nullptr, nullptr},        // one digit: a model of its own
    {".Mdl", "T.MDL", "01.MDL", ".dds", nullptr},
    {".mdl", nullptr, nullptr, nullptr, nullptr},
    {".mdl", "T.mdl", "01.mdl", "02.mdl", "03.mdl"},
};

}  // namespace

int write_catalog_tree(const std::string& root, int files)
{
    static const char* const GAME[3] = {"tarnhold", "quellmark", "ferrowind"};
    static const char* const KIND[4] = {"player", "attachment", "props", "npc"};
    int written                      = 0;
    std::error_code ec;
    for (int slot = 0; written < files; ++slot) {
        const int folder   = slot / 16;  // 16 slots a folder
        const fs::path dir = fs::path(root) / GAME[folder % 3] / "models" / KIND[(folder / 3) % 4] /
                             ("group" + std::to_string(folder / 12)) / ("set" + std::to_string(folder));
        if (slot % 16 == 0) {
            fs::create_directories(dir, ec);
            if (ec) return -1;
        }
        const std::string stem = (slot % 5 == 0 ? "V_item" : "item") + std::to_string(slot);
        for (const char* suffix : SLOT_SUFFIXES[slot % 8]) {
            if (!suffix || written >= files) break;
            if (!touch(dir / (stem + suffix))) return -1;
            ++written;
        }
    }
    return written;
}
