// fuzz_catalog.cpp - libFuzzer target for the model catalog (build_catalog)
// on a folder tree built from the input.
//
// Input: lines of one operation each, on paths relative to a scratch tree
// that holds the game root `root` and a folder `outside` beside it:
//   d PATH          a folder (with its parents)
//   f PATH          an empty file (with its parent folders)
//   l PATH>TARGET   a symbolic link at PATH to TARGET: into or out of the
//                   root, dot-dot, loops; an absolute TARGET is taken below
//                   the tree, and one that climbs out of the tree is dropped
// The byte after the operation letter is skipped. Names keep backslashes,
// dots and spaces; only the components "", "." and ".." are dropped from
// PATH, so nothing is made outside the tree. The walk must end, and every
// entry must name an .mdl file below the root: a relative path that is
// empty or leads, without "..", to a regular file under the canonical root;
// a full path under the root; its own stem; one of the categories; and the
// list sorted. (A backslash in a name turns into '/', so only names without
// one are looked up again.) The tree is removed before the next input.
#include "fuzz_common.h"

#include "viewer/catalog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// PATH below `tree` with the empty, "." and ".." components dropped.
fs::path tree_path(const fs::path& tree, const std::string& text)
{
    fs::path out = tree;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        part.erase(std::remove(part.begin(), part.end(), '\0'), part.end());
        if (part.size() > 64) part.resize(64);
        if (!part.empty() && part != "." && part != "..") out /= part;
        start = end + 1;
    }
    return out;
}

// The target to write into a link at `link`, or false when it would reach
// outside the tree: an absolute target is taken below the tree; a relative
// one may climb ("..") only before its first name, and not above the tree.
// Every link then points inside the tree, so a walk through links stays in
// it too.
bool link_target_in_tree(const fs::path& tree, const fs::path& link, const std::string& text, fs::path& target)
{
    const fs::path t(text);
    if (t.is_absolute()) {
        for (const fs::path& part : t.relative_path())
            if (part == "..") return false;
        target = tree / t.relative_path();
        return true;
    }
    std::error_code ec;
    fs::path at = fs::canonical(link.parent_path(), ec);
    if (ec) return false;
    bool named = false;
    for (const fs::path& part : t) {
        if (part == "..") {
            if (named) return false;
            at = at.parent_path();
        } else if (!part.empty() && part != ".") {
            named = true;
        }
    }
    const fs::path rel = at.lexically_relative(tree);
    if (rel.empty() || *rel.begin() == "..") return false;
    target = t;
    return true;
}

void build_tree(const fs::path& tree, const uint8_t* data, size_t size)
{
    std::error_code ec;
    fs::create_directories(tree / "root", ec);
    fs::create_directories(tree / "outside", ec);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int ops = 0; start < input.size() && ops < 64; ops++) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start                  = end + 1;
        if (line.size() < 3) continue;
        const char op          = line[0];
        const std::string rest = line.substr(2);
        if (op == 'd') {
            fs::create_directories(tree_path(tree, rest), ec);
        } else if (op == 'f') {
            const fs::path file = tree_path(tree, rest);
            if (file == tree) continue;
            fs::create_directories(file.parent_path(), ec);
            fuzz::write_fuzz_file(file.string(), nullptr, 0);
        } else if (op == 'l') {
            const size_t arrow = rest.find('>');
            if (arrow == std::string::npos) continue;
            const fs::path link = tree_path(tree, rest.substr(0, arrow));
            std::string text    = rest.substr(arrow + 1);
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            if (link == tree || text.empty()) continue;
            fs::create_directories(link.parent_path(), ec);
            fs::path target;
            if (link_target_in_tree(tree, link, text, target)) fs::create_symlink(target, link, ec);
        }
    }
}

bool is_category(CatalogCategory category)
{
    return *category_label(category) != '\0';  // one of the eight, not None
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ec;
    const fs::path tree = fs::canonical(fuzz::fuzz_dir(), ec) / "tree";
    fs::remove_all(tree, ec);  // removes links, never follows them
    build_tree(tree, data, size);
    const fs::path root           = tree / "root";
    const fs::path canonical_root = fs::canonical(root, ec);
    fuzz::check(!ec, "the root exists");

    const std::vector<CatalogEntry> catalog = build_catalog(root);
    fuzz::check(std::is_sorted(catalog.begin(), catalog.end(), catalog_entry_less), "sorted");
    std::set<std::string> full_paths;
    const std::string root_prefix = root.string() + "/";
    for (const CatalogEntry& e : catalog) {
        fuzz::check(full_paths.insert(e.full_path).second, "each file once");
        fuzz::check(e.full_path.compare(0, root_prefix.size(), root_prefix) == 0, "full path under the root");
        const fs::path full(e.full_path);
        fuzz::check(lower_copy(full.extension().string()) == ".mdl", "an .mdl file");
        fuzz::check(e.stem == full.stem().string(), "stem of the file name");
        fuzz::check(is_category(e.category), "a catalog category");
        if (e.relative_path.empty()) continue;
        const fs::path rel(e.relative_path);
        fuzz::check(rel.is_relative() && e.relative_path[0] != '/', "relative path is relative");
        fuzz::check(e.relative_path.find('\\') == std::string::npos, "no backslash in a relative path");
        for (const fs::path& part : rel) fuzz::check(part != ".." && !part.empty(), "no .. component");
        // A backslash in a name becomes '/', so such a path names no file.
        if (e.full_path.find('\\') == std::string::npos)
            fuzz::check(fs::is_regular_file(canonical_root / rel, ec), "relative path names a file under the root");
    }
    fs::remove_all(tree, ec);
    return 0;
}
