// catalog_test.cpp - build_catalog on synthetic game folders: which files are
// listed (extensions, companions, links), their paths, stems and categories,
// the sort order, the walk against the plain reference walk
// (catalog_reference.h) entry for entry, and set_game_root's status texts.

#include "viewer/catalog.h"

#include "tests/common/catalog_tree.h"
#include "tests/common/studio_writer.h"
#include "tests/viewer/catalog_reference.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the model catalog against small folder trees made on disk. Each test fills the tree with
// files and links, builds the catalog and compares paths, stems, categories and order, either with
// a written list or with the result of build_catalog_plain. The later tests hand the catalog to a
// ViewerState and look at what set_game_root and export_all_models leave behind: status text,
// stderr output and files. SetUp gives every test an empty root of its own, and TearDown removes
// it with all that lies beside it.
class Catalog : public ::testing::Test {
protected:
    // The game root is one level below tmp, so a test can put files outside the root, as in
    // tmp/outside, and still have them removed with the rest.
    fs::path tmp;
    fs::path root;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test programs that run at the same time out of
        // each other's folders.
        tmp = fs::temp_directory_path() / ("brakmar_catalog_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(tmp);
        root = tmp / "root";
        fs::create_directories(root);
        // canonical fails on a path that does not exist, so the folder is made first. From here on
        // root has no links in it.
        root = fs::canonical(root);
    }

    void TearDown() override
    {
        // The error code keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // An empty file at root / relative (parents made).
    void touch(const std::string& relative)
    {
        const fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        // One zero byte is written. That is enough for a listing, which goes by name and kind, but
        // a test that needs a loadable model has to use write_studio_model.
        std::ofstream(p, std::ios::binary).put('\0');
    }

    // Each call walks the disk again, so a test can change the tree between two calls. The paths
    // keep the catalog's order, which means that comparing them with a list checks the sorting
    // too.
    std::vector<std::string> relative_paths()
    {
        std::vector<std::string> out;
        for (const CatalogEntry& e : build_catalog(root)) out.push_back(e.relative_path);
        return out;
    }

    // The result points into the caller's vector and is good only while that vector lives
    // unchanged. Where several entries share a relative path the first one is returned.
    const CatalogEntry* find(const std::vector<CatalogEntry>& catalog, const std::string& rel)
    {
        for (const CatalogEntry& e : catalog)
            if (e.relative_path == rel) return &e;
        return nullptr;
    }
};

using Paths = std::vector<std::string>;

//-----------------------------------------------------------------------------
// Which files are listed
//-----------------------------------------------------------------------------

TEST_F(Catalog, ExtensionsAndKindsOfEntry)
{
    const std::string m = "tarnhold/models/";
    // The extension is what follows the last dot, so "d.mdl.bak" has .bak and "g.mdl." has a lone
    // dot. A name that only starts with a dot, ".mdl", has no extension at all.
    for (const char* name : {"a.mdl", "b.MDL", "c.Mdl", "d.mdl.bak", "e.mdlx", "f", ".mdl", "g.mdl."}) touch(m + name);
    fs::create_directories(root / m / "dir.mdl");  // a folder is not a file
    // The link's target does not exist, so following it finds no regular file and the name must be
    // missing from the list.
    fs::create_symlink("nowhere.mdl", root / m / "dangling.mdl");
    fs::create_symlink("a.mdl", root / m / "alias.mdl");  // a link to a file counts as a file
    // The link's relative path is that of its target.
    EXPECT_EQ(relative_paths(), (Paths{m + "a.mdl", m + "a.mdl", m + "b.MDL", m + "c.Mdl"}));
}

TEST_F(Catalog, OnlyTheModelsFoldersOfTheThreeGameFolders)
{
    // Three of these seven files belong in the list. The others have the right extension but lie
    // beside a models folder, above it, or under a folder that is no game's.
    touch("tarnhold/models/a.mdl");
    touch("tarnhold/other/b.mdl");
    touch("tarnhold/c.mdl");
    touch("quellmark/models/deep/er/d.mdl");
    touch("ferrowind/models/e.mdl");
    touch("otherfolder/models/f.mdl");
    touch("g.mdl");
    EXPECT_EQ(relative_paths(),
              (Paths{"ferrowind/models/e.mdl", "quellmark/models/deep/er/d.mdl", "tarnhold/models/a.mdl"}));
    // Missing game folders give fewer entries, never a failure.
    fs::remove_all(root / "tarnhold");
    // Here the game folder stays and only its models folder goes, whereas tarnhold was removed
    // whole; both must simply add no entries.
    fs::remove_all(root / "ferrowind" / "models");
    EXPECT_EQ(relative_paths(), (Paths{"quellmark/models/deep/er/d.mdl"}));
    EXPECT_TRUE(build_catalog(tmp / "missing").empty());
}

TEST_F(Catalog, CompanionFilesAreLeftOut)
{
    // A companion is a main model's name plus T or two digits, and it is dropped only when that
    // main model is present. Each case is one folder's content and what should remain of it.
    struct Case {
        std::vector<const char*> files;   // in one folder
        std::vector<const char*> listed;  // sorted
    };
    // The listed names have to be in catalog order because the comparison is exact: ".mdl.mdl"
    // stands before "01.mdl" since '.' (0x2E) is lower than '0' (0x30).
    const std::vector<Case> cases = {
        {{"abc.mdl", "abcT.mdl"}, {"abc.mdl"}},
        {{"abcT.mdl"}, {"abcT.mdl"}},  // main model missing
        {{"abc.mdl", "abct.mdl"}, {"abc.mdl"}},
        {{"abc.mdl", "abc01.mdl", "abc12.mdl"}, {"abc.mdl"}},
        {{"abc.mdl", "abc1.mdl"}, {"abc.mdl", "abc1.mdl"}},  // one digit is no group file
        {{"abc01.mdl"}, {"abc01.mdl"}},
        {{"T.mdl", "01.mdl", ".mdl.mdl"}, {".mdl.mdl", "01.mdl", "T.mdl"}},
        {{"abcT.MDL", "abc.mdl"}, {"abc.mdl"}},
        {{"ABC.mdl", "abcT.mdl", "Abc05.mdl"}, {"ABC.mdl"}},  // letter case ignored
        {{"abc.MDL", "abcT.mdl", "abc02.mdl"}, {"abc.MDL"}},
        {{"abcx.mdl", "abc.mdl"}, {"abc.mdl", "abcx.mdl"}},
        {{"abT.mdl", "abTT.mdl"}, {"abT.mdl"}},  // abTT is the texture file of abT
    };
    for (const Case& c : cases) {
        // Without this a main model left over from the case before could turn a lone "abcT.mdl"
        // into a companion.
        fs::remove_all(root / "tarnhold");
        for (const char* f : c.files) touch(std::string("tarnhold/models/x/") + f);
        Paths expected;
        for (const char* f : c.listed) expected.push_back(std::string("tarnhold/models/x/") + f);
        EXPECT_EQ(relative_paths(), expected) << c.files.front() << " ... (" << c.files.size() << ")";
    }
}

TEST_F(Catalog, IsCompanionMdlLooksOnlyBesideTheFile)
{
    // The main model is in folder a and the suffixed files are in b, so a test that searched any
    // wider than the file's own folder would wrongly report those in b.
    touch("tarnhold/models/a/abc.mdl");
    touch("tarnhold/models/b/abcT.mdl");
    touch("tarnhold/models/b/abc01.mdl");
    const fs::path a = root / "tarnhold/models/a";
    const fs::path b = root / "tarnhold/models/b";
    EXPECT_FALSE(is_companion_mdl(b / "abcT.mdl"));
    EXPECT_FALSE(is_companion_mdl(b / "abc01.mdl"));
    EXPECT_TRUE(is_companion_mdl(a / "abcT.mdl"));  // the file itself need not exist
    EXPECT_TRUE(is_companion_mdl(a / "abc99.mdl"));
    // A main model is not its own companion, and a folder that does not exist holds no main model,
    // so both answers are false.
    EXPECT_FALSE(is_companion_mdl(a / "abc.mdl"));
    EXPECT_FALSE(is_companion_mdl(tmp / "missing" / "abcT.mdl"));
    // Any kind of entry answers for the main model.
    fs::create_directories(b / "xyz.mdl");
    EXPECT_TRUE(is_companion_mdl(b / "xyzt.mdl"));
}

//-----------------------------------------------------------------------------
// Entry fields and categories
//-----------------------------------------------------------------------------

TEST_F(Catalog, EntryFields)
{
    // The name has two dots and mixed case: only the last extension is cut for the stem, and both
    // paths keep their letters as they are on disk.
    touch("tarnhold/models/player/Hero/Hero.Big.MDL");
    const std::vector<CatalogEntry> catalog = build_catalog(root);
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].relative_path, "tarnhold/models/player/Hero/Hero.Big.MDL");
    EXPECT_EQ(catalog[0].full_path, (root / "tarnhold" / "models" / "player" / "Hero" / "Hero.Big.MDL").string());
    EXPECT_EQ(catalog[0].stem, "Hero.Big");
    EXPECT_STREQ(category_label(catalog[0].category), "Characters");
}

TEST_F(Catalog, Categories)
{
    struct Case {
        const char* path;
        const char* category;
    };
    // The rows pin the order of the rules as well as the rules. Ferrowind wins over the player
    // folder and the v_ prefix, but Quellmark loses to both and is left with tree.mdl.
    // "player.mdl" shows that the player rule needs a folder of that name, not a file.
    const std::vector<Case> cases = {
        {"ferrowind/models/player/a.mdl", "Ferrowind"},
        {"ferrowind/models/v_gun.mdl", "Ferrowind"},
        {"quellmark/models/player/a.mdl", "Characters"},
        {"quellmark/models/v_gun.mdl", "First-person weapons"},
        {"quellmark/models/tree.mdl", "Quellmark"},
        {"quellmark/models/npc/n.mdl", "NPCs and hostages"},
        {"tarnhold/models/tree.mdl", "Props and effects"},
        {"tarnhold/models/hostage2.mdl", "NPCs and hostages"},
        {"tarnhold/models/NP_guard.mdl", "NPCs and hostages"},
        {"tarnhold/models/Player/x/b.mdl", "Characters"},
        {"tarnhold/models/attachment/c/01_head/ap_cm_c1.mdl", "Character parts"},
        {"tarnhold/models/attachment/v_x.mdl", "Character parts"},  // folder rule first
        {"tarnhold/models/NPC/guard.mdl", "NPCs and hostages"},
        {"tarnhold/models/V_knife.mdl", "First-person weapons"},
        {"tarnhold/models/p_knife.mdl", "Weapons (held / dropped)"},
        {"tarnhold/models/w_knife.mdl", "Weapons (held / dropped)"},
        {"tarnhold/models/sub/w_nade.mdl", "Weapons (held / dropped)"},
        {"tarnhold/models/v_/x.mdl", "Props and effects"},  // only the file name counts
        {"tarnhold/models/xv_knife.mdl", "Props and effects"},
        {"tarnhold/models/player.mdl", "Props and effects"},
    };
    // All the paths share one tree, so none may be a companion of another, or the size check below
    // would fail.
    for (const Case& c : cases) touch(c.path);
    const std::vector<CatalogEntry> catalog = build_catalog(root);
    ASSERT_EQ(catalog.size(), cases.size());
    for (const Case& c : cases) {
        // Entries are looked up by path because the catalog is sorted and the table is not.
        const CatalogEntry* e = find(catalog, c.path);
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_STREQ(category_label(e->category), c.category) << c.path;
    }
    // Every category text is one of the eight, in the panel's order.
    EXPECT_STREQ(CATALOG_CATEGORIES[0], "Characters");
    EXPECT_STREQ(CATALOG_CATEGORIES[7], "Ferrowind");
    // Each category's label is its text in the list; None has none.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_STREQ(category_label(static_cast<CatalogCategory>(i)), CATALOG_CATEGORIES[i]) << i;
    EXPECT_STREQ(category_label(CatalogCategory::None), "");
    EXPECT_EQ(category_named("Weapons (held / dropped)"), CatalogCategory::Weapons);
}

//-----------------------------------------------------------------------------
// Order
//-----------------------------------------------------------------------------

TEST_F(Catalog, SortIgnoresLetterCaseWithRawByteTieBreak)
{
    const std::string m = "tarnhold/models/";
    // The names differ at characters around the letters. '-' (0x2D) comes before '.' (0x2E), so
    // "a-b.mdl" precedes "a.mdl"; '_' (0x5F) comes after '.' but before 'a' (0x61), so "a_b.mdl"
    // falls between "a.mdl" and "aa/z.mdl".
    for (const char* name :
         {"B.mdl", "a_c.mdl", "ab.mdl", "a_b.mdl", "a.mdl", "A.mdl", "aa/z.mdl", "Z.mdl", "\xc3\xa9.mdl", "a-b.mdl"})
        touch(m + name);
    touch("ferrowind/models/zz.mdl");
    touch("quellmark/models/Q.mdl");
    // "A.mdl" and "a.mdl" have equal lower-case keys, and the raw bytes put 0x41 before 0x61. The
    // last name starts with byte 0xC3, which follows every ASCII letter only when bytes compare as
    // unsigned.
    EXPECT_EQ(relative_paths(), (Paths{"ferrowind/models/zz.mdl", "quellmark/models/Q.mdl", m + "a-b.mdl", m + "A.mdl",
                                       m + "a.mdl", m + "a_b.mdl", m + "a_c.mdl", m + "aa/z.mdl", m + "ab.mdl",
                                       m + "B.mdl", m + "Z.mdl", m + "\xc3\xa9.mdl"}));
}

TEST_F(Catalog, EntryLessTable)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Some pairs appear in both directions and one compares a path with itself, because std::sort
    // needs a strict order: never true both ways, and false for equal entries. By raw bytes 'B'
    // (0x42) would precede 'a', so the first row fails unless case is folded.
    const std::vector<Case> cases = {
        {"x/a_c.mdl", "x/B.mdl", true},
        {"x/B.mdl", "x/a_c.mdl", false},
        {"x/a_b", "x/ab", true},       // '_' sorts before the lower-case letters
        {"x/a", "x/a.mdl", true},      // a prefix comes first
        {"x/A.mdl", "x/a.mdl", true},  // equal keys: raw bytes, 'A' before 'a'
        {"x/a.mdl", "x/A.mdl", false},
        {"x/a.mdl", "x/a.mdl", false},
        {"x/z", "x/\xe9", true},  // bytes compare unsigned
        {"", "a", true},
    };
    for (const Case& c : cases) {
        CatalogEntry a, b;
        a.relative_path = c.a;
        b.relative_path = c.b;
        EXPECT_EQ(catalog_entry_less(a, b), c.less) << c.a << " < " << c.b;
    }
    // Two entries without a relative path are ordered by their full paths.
    CatalogEntry a, b;
    // Both relative paths are empty here, as they are for files that links place outside the root,
    // so the full path has to decide.
    a.full_path = "/r/1.mdl";
    b.full_path = "/r/2.mdl";
    EXPECT_TRUE(catalog_entry_less(a, b));
    EXPECT_FALSE(catalog_entry_less(b, a));
}

//-----------------------------------------------------------------------------
// Links and folders that cannot be read
//-----------------------------------------------------------------------------

TEST_F(Catalog, LinksOutsideTheRootGetNoRelativePath)
{
    // The outside folder is a sibling of root, so it can be reached through links only.
    fs::create_directories(tmp / "outside" / "deep");
    std::ofstream(tmp / "outside" / "deep" / "evil.mdl").put('\0');
    std::ofstream(tmp / "outside" / "far.mdl").put('\0');
    touch("tarnhold/models/in.mdl");
    // One link holds an absolute target and the next a relative one. The relative target is
    // resolved from the link's own folder: three steps up from root/tarnhold/models is tmp.
    fs::create_symlink(tmp / "outside" / "deep" / "evil.mdl", root / "tarnhold" / "models" / "evil.mdl");
    fs::create_symlink("../../../outside/far.mdl", root / "tarnhold" / "models" / "far.mdl");
    // A link inside the root resolves to the target's own place.
    fs::create_symlink("in.mdl", root / "tarnhold" / "models" / "alias.mdl");
    // Links to folders are not followed by the walk.
    fs::create_symlink(tmp / "outside", root / "tarnhold" / "models" / "dirlink");
    const std::vector<CatalogEntry> catalog = build_catalog(root);
    // The four are evil, far, alias and in. Had the walk entered dirlink, far.mdl and
    // deep/evil.mdl would have been listed a second time.
    ASSERT_EQ(catalog.size(), 4u);
    for (const CatalogEntry& e : catalog) {
        EXPECT_NE(e.relative_path.rfind("..", 0), 0u) << e.full_path;
        EXPECT_EQ(e.relative_path.find(".."), std::string::npos) << e.full_path;
    }
    // Sorted: the two without a relative path first, by full path.
    EXPECT_EQ(catalog[0].relative_path, "");
    EXPECT_EQ(catalog[0].full_path, (root / "tarnhold" / "models" / "evil.mdl").string());
    EXPECT_EQ(catalog[0].stem, "evil");
    EXPECT_EQ(catalog[1].relative_path, "");
    EXPECT_EQ(catalog[1].stem, "far");
    EXPECT_EQ(catalog[2].relative_path, "tarnhold/models/in.mdl");
    // The two entries share a relative path, since alias.mdl resolves to in.mdl, and differ in
    // stem, which comes from the link's own name.
    EXPECT_EQ(catalog[2].stem, "alias");
    EXPECT_EQ(catalog[3].relative_path, "tarnhold/models/in.mdl");
    EXPECT_EQ(catalog[3].stem, "in");
}

TEST_F(Catalog, ModelsFolderThroughALinkIsWalked)
{
    fs::create_directories(tmp / "data" / "player");
    std::ofstream(tmp / "data" / "player" / "a.mdl").put('\0');
    fs::create_directories(root / "tarnhold");
    // Here the link is the folder the walk starts from, which is followed, while a link to a
    // folder found during a walk is not.
    fs::create_symlink(tmp / "data", root / "tarnhold" / "models");
    const std::vector<CatalogEntry> catalog = build_catalog(root);
    ASSERT_EQ(catalog.size(), 1u);
    // The full path runs through the link as it was reached, not through tmp/data where the file
    // really is.
    EXPECT_EQ(catalog[0].full_path, (root / "tarnhold" / "models" / "player" / "a.mdl").string());
    EXPECT_EQ(catalog[0].relative_path, "");  // its files lie outside the root
}

// The catalog's relative paths as an unprivileged user sees them: root reads
// every folder whatever its mode, so under root the walk runs in a forked
// child that gave its privileges up. The paths come back one a line; false
// when the child could not drop them or did not finish.
bool relative_paths_unprivileged(const fs::path& root, std::vector<std::string>& paths)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    // The child leaves through _exit on every path below, so it neither runs the test program's
    // exit handlers nor flushes output buffers copied from the parent.
    if (child == 0) {
        close(fds[0]);
        // The groups go first and the user id last, because after setuid the process may no longer
        // change its groups. A process that is not root skips all three calls and walks as it is.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string text;
        for (const CatalogEntry& e : build_catalog(root)) text += e.relative_path + "\n";
        size_t done = 0;
        // write may take only part of the text, so the loop goes on from the number of bytes
        // already accepted.
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(3);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // The parent has to close its own copy of the write end, or read would never report the end of
    // the data and the loop below would hang.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    // The pipe is read to its end before waiting for the child. In the other order a list larger
    // than the pipe's buffer would block the child in write while the parent waited for it to
    // exit.
    close(fds[0]);
    int status = 0;
    // Exit codes 2 and 3 from the child, like death by a signal, end here with paths left as the
    // caller passed it.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    paths.clear();
    size_t start = 0;
    // Each path ends in a newline, so "a\nb\n" gives "a" and then "b" and nothing is left over. An
    // entry with an empty relative path arrives as an empty line and stays in the list as an empty
    // string.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        paths.push_back(text.substr(start, end - start));
    return true;
}

TEST_F(Catalog, UnreadableFolderEndsThatWalkOnly)
{
    touch("tarnhold/models/a/x.mdl");
    touch("quellmark/models/q.mdl");
    // The unprivileged child must be able to walk the rest of the tree.
    fs::permissions(root.parent_path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Folders also need the execute bit to be entered; files only get read. This comes before the
    // one folder is closed, as the loop has to read that folder too.
    for (const auto& e : fs::recursive_directory_iterator(root))
        fs::permissions(e.path(),
                        fs::perms::others_read | (e.is_directory() ? fs::perms::others_exec : fs::perms::none),
                        fs::perm_options::add);
    fs::permissions(root / "tarnhold" / "models" / "a", fs::perms::none);
    Paths paths;
    const bool walked = relative_paths_unprivileged(root, paths);
    // The mode is restored before the first ASSERT, which may leave the test, so that TearDown can
    // always empty the folder.
    fs::permissions(root / "tarnhold" / "models" / "a", fs::perms::owner_all);
    ASSERT_TRUE(walked);
    ASSERT_FALSE(paths.empty());  // the child walked a tree it could read
    // The walk that failed belongs to tarnhold; the separate walk of quellmark must still deliver
    // its model.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "quellmark/models/q.mdl"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "tarnhold/models/a/x.mdl"), paths.end());
}

//-----------------------------------------------------------------------------
// The walk against the plain walk
//-----------------------------------------------------------------------------

// Every field of every entry, one line each, in catalog order.
std::vector<std::string> describe(const std::vector<CatalogEntry>& catalog)
{
    // As plain strings, two catalogs can be compared in one EXPECT_EQ, and a failure prints the
    // entries with all their fields.
    std::vector<std::string> lines;
    for (const CatalogEntry& e : catalog)
        lines.push_back(e.relative_path + " | " + e.full_path + " | " + e.stem + " | " + category_label(e.category));
    return lines;
}

TEST_F(Catalog, BackslashNamesCannotClimbOut)
{
    // One name each where '\' is no separator.
    touch("tarnhold/models/..\\..\\escape.mdl");
    // With separators in place of the backslashes this reads tarnhold/models/sub/../../../up.mdl,
    // which has ".." parts and therefore gets no relative path.
    touch("tarnhold/models/sub\\..\\..\\..\\up.mdl");
    touch("tarnhold/models/a\\b.mdl");
    touch("tarnhold/models/..\\x/in.mdl");  // a folder of that name
    // The leading backslash turns into a second slash, "models//rooted.mdl". That path does not
    // climb, so it is kept with the double slash.
    touch("quellmark/models/\\rooted.mdl");
    const std::vector<CatalogEntry> catalog = build_catalog(root);
    std::vector<std::string> rel, stems;
    for (const CatalogEntry& e : catalog) {
        rel.push_back(e.relative_path);
        stems.push_back(e.stem);
    }
    // The three climbing names come first with empty paths, ordered by full path: "..\.." before
    // "..\x" before "sub".
    EXPECT_EQ(rel, (Paths{"", "", "", "quellmark/models//rooted.mdl", "tarnhold/models/a/b.mdl"}));
    // Stems are taken from the file name as it is on disk, so their backslashes stay.
    EXPECT_EQ(stems, (Paths{"..\\..\\escape", "in", "sub\\..\\..\\..\\up", "\\rooted", "a\\b"}));
}

TEST_F(Catalog, WalkMatchesThePlainWalk)
{
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures. Returning void lets them
        // use the ASSERT macros.
        void (*make)(const fs::path& tmp, const fs::path& root);
    };
    auto file = [](const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).put('\0');
    };
    // A static variable can be used inside the lambdas below without being captured, which keeps
    // them convertible to function pointers.
    static auto touch_at          = file;
    const std::vector<Case> cases = {
        {"links in and out of the root, loops, dangling",
         [](const fs::path& tmp, const fs::path& root) {
             const fs::path m = root / "tarnhold" / "models";
             touch_at(m / "in.mdl");
             touch_at(m / "deep" / "er" / "x.mdl");
             touch_at(root / "quellmark" / "models" / "q.mdl");
             touch_at(tmp / "outside" / "far.mdl");
             // No far.mdl lies beside this file in sub, so it is no companion and should be listed
             // when the folder is walked through ferrowind/models.
             touch_at(tmp / "outside" / "sub" / "farT.mdl");
             fs::create_symlink("in.mdl", m / "alias.mdl");
             fs::create_symlink("deep/er/x.mdl", m / "alias2.MDL");
             fs::create_symlink("../../quellmark/models/q.mdl", m / "cross.mdl");
             fs::create_symlink(tmp / "outside" / "far.mdl", m / "far.mdl");
             fs::create_symlink("../../../outside/far.mdl", m / "deep" / "relfar.mdl");
             fs::create_symlink("nowhere.mdl", m / "dangling.mdl");
             // The two links point at each other, so following either one ends in an error instead
             // of a file.
             fs::create_symlink("loop_b.mdl", m / "loop_a.mdl");
             fs::create_symlink("loop_a.mdl", m / "loop_b.mdl");
             fs::create_symlink("..", m / "deep" / "up");  // a folder loop, not followed
             fs::create_symlink(tmp / "outside", m / "dirlink");
             fs::create_directories(root / "ferrowind");
             fs::create_symlink(tmp / "outside", root / "ferrowind" / "models");  // walked through the link
             fs::create_symlink("in.mdl", m / "inT.mdl");                         // a companion, though a link
         }},
        {"a models folder through a link inside the root",
         [](const fs::path&, const fs::path& root) {
             // Both links below lead here, so p.mdl is found twice under different full paths,
             // each time with the relative path data/player/p/p.mdl. Without "/models/player/" in
             // it, that path does not count as a character.
             touch_at(root / "data" / "player" / "p" / "p.mdl");
             touch_at(root / "data" / "player" / "p" / "pT.mdl");
             fs::create_directories(root / "tarnhold");
             fs::create_symlink("../data", root / "tarnhold" / "models");
             fs::create_directories(root / "quellmark");
             fs::create_symlink("..", root / "quellmark" / "models");  // the root itself
         }},
        {"backslash names and odd dots",
         [](const fs::path&, const fs::path& root) {
             const fs::path m = root / "tarnhold" / "models";
             for (const char* name : {"..\\..\\escape.mdl", "a\\b.mdl", "..\\up\\x.mdl", "\\r.mdl", "..mdl", ".x.mdl",
                                      "x.mdl.mdl", ".mdl", "y.mdl.", "..\\..\\escapeT.mdl", "..\\..\\escape01.mdl"})
                 touch_at(m / name);
             touch_at(m / "..\\dir" / "in.mdl");
             // The folder is a single name, but once its backslash is replaced the path contains
             // sub/.. and is rejected, even though it would end up inside the root.
             touch_at(m / "sub\\.." / "in.mdl");
         }},
        {"letter-case ties",
         [](const fs::path&, const fs::path& root) {
             const fs::path m = root / "tarnhold" / "models";
             // The first four names all fold to "a.mdl", so their order rests on the tie-break
             // alone.
             for (const char* name : {"A.mdl", "a.mdl", "a.MDL", "A.Mdl", "b_c.mdl", "B_C.mdl", "bc.mdl"})
                 touch_at(m / name);
             touch_at(m / "X" / "a.mdl");
             touch_at(m / "x" / "A.mdl");
             touch_at(root / "Tarnhold" / "models" / "other.mdl");  // not a game folder name
             touch_at(root / "quellmark" / "models" / "X" / "a.mdl");
         }},
        {"paths beyond the system's length limit",
         [](const fs::path&, const fs::path& root) {
             const fs::path m = root / "tarnhold" / "models";
             touch_at(m / "a.mdl");
             touch_at(m / "zz" / "b.mdl");
             // 25 levels of 200-letter names, made from the parent's descriptor:
             // a model file at every level, and a folder past the limit.
             int fd = open(m.c_str(), O_DIRECTORY);
             ASSERT_GE(fd, 0);
             const std::string name(200, 'd');
             // Each level adds 201 bytes with its slash, so 25 levels make 5025, beyond Linux's
             // limit of 4096 for one path. Calls relative to a descriptor only ever pass a short
             // name.
             for (int level = 0; level < 25; ++level) {
                 const std::string file = "m" + std::to_string(level) + ".mdl";
                 const int f            = openat(fd, file.c_str(), O_CREAT | O_WRONLY, 0644);
                 ASSERT_GE(f, 0);
                 close(f);
                 ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
                 const int next = openat(fd, name.c_str(), O_DIRECTORY);
                 close(fd);
                 ASSERT_GE(next, 0);
                 // Only the current level's descriptor stays open; the parent's was closed once
                 // the child folder had been opened.
                 fd = next;
             }
             close(fd);
         }},
        {"many files",
         [](const fs::path&, const fs::path& root) { ASSERT_EQ(write_catalog_tree(root.string(), 3000), 3000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // root lies inside tmp, so this clears the previous case's tree, its outside files and
        // root_link together, and root has to be made again.
        fs::remove_all(tmp);
        fs::create_directories(root);
        c.make(tmp, root);
        const std::vector<CatalogEntry> plain = catalog_reference::build_catalog_plain(root);
        // Two empty catalogs would match, so the reference must have found something for the
        // comparison to count.
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(describe(build_catalog(root)), describe(plain));
        // The same root given through a link, with a trailing separator, and relative.
        fs::create_symlink(root, tmp / "root_link");
        // Full paths begin with the root as it was given, so the reference is built again for each
        // spelling instead of reusing the first result.
        for (const fs::path& alias :
             {tmp / "root_link", fs::path(root.string() + "/"), root.lexically_relative(fs::current_path())}) {
            SCOPED_TRACE(alias.string());
            EXPECT_EQ(describe(build_catalog(alias)), describe(catalog_reference::build_catalog_plain(alias)));
        }
    }
}

//-----------------------------------------------------------------------------
// set_game_root
//-----------------------------------------------------------------------------

TEST_F(Catalog, SetGameRootStatusTexts)
{
    ViewerState state;
    // No catalog in this test has more than two entries, so index 3 would show any resetting or
    // clamping by set_game_root.
    state.library.selected_index = 3;
    set_game_root(state, fs::path());
    EXPECT_TRUE(state.library.catalog.empty());
    EXPECT_TRUE(state.library.game_root.empty());
    EXPECT_EQ(state.status_text,
              "Game files not found: run build.bat first (it extracts them to game\\brakmar2\\linux)");
    EXPECT_EQ(state.library.selected_index, 3);

    set_game_root(state, root);
    // A root that exists but has no models folder is not treated as missing: the text reports a
    // count of 0.
    EXPECT_EQ(state.status_text, "0 models in " + root.string());
    EXPECT_EQ(state.library.game_root, root);

    touch("tarnhold/models/a.mdl");
    // A companion of a.mdl, which is why three files give a count of 2.
    touch("tarnhold/models/aT.mdl");
    touch("ferrowind/models/b.mdl");
    set_game_root(state, root);
    EXPECT_EQ(state.library.catalog.size(), 2u);
    EXPECT_EQ(state.status_text, "2 models in " + root.string());
    EXPECT_EQ(state.library.selected_index, 3);  // the caller selects afterwards
}

//-----------------------------------------------------------------------------
// export_all_models
//-----------------------------------------------------------------------------

TEST_F(Catalog, ExportAllWithNothingLoadableWritesNothing)
{
    touch("tarnhold/models/player/x/x.mdl");  // one zero byte: never loads
    ViewerState state;
    state.library.catalog = build_catalog(root);
    const fs::path out    = tmp / "out" / "all";
    testing::internal::CaptureStderr();
    // The result counts the models written, not the entries tried: one entry, none written.
    EXPECT_EQ(export_all_models(state, out.string(), true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // failed loads print nothing
    EXPECT_TRUE(fs::is_directory(out));                     // the folder is made first
    EXPECT_TRUE(fs::is_empty(out));
}

// Entries with loadable models: the verbose switch, the target files, and
// relative paths that would lead outside the output folder.
TEST_F(Catalog, ExportAllModelsTargetsAndGuards)
{
    const std::string box = (root / "tarnhold" / "models" / "player" / "x" / "x.mdl").string();
    fs::create_directories(fs::path(box).parent_path());
    ASSERT_TRUE(write_studio_model(box, make_quad_model_desc()));
    ViewerState state;
    state.library.catalog = build_catalog(root);
    ASSERT_EQ(state.library.catalog.size(), 1u);
    // These two values are set so that the checks after the export can tell whether it touched the
    // selection or the status text.
    state.library.selected_index = 0;
    state.status_text            = "unchanged";
    // None of these three levels exists yet, so the export has to create them all.
    const fs::path out           = tmp / "a" / "b" / "out";

    testing::internal::CaptureStderr();
    EXPECT_EQ(export_all_models(state, out.string(), false), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_regular_file(out / "tarnhold" / "models" / "player" / "x" / "x.glb"));
    EXPECT_EQ(state.library.selected_index, 0);
    EXPECT_EQ(state.status_text, "unchanged");

    // Hand-made entries whose relative paths climb out or are absolute are
    // not written; one without a relative path lands at the top.
    const std::vector<std::string> bad = {"../../../escape/x.mdl", "tarnhold/../../../escape/x.mdl",
                                          (tmp / "abs" / "x.mdl").string()};
    // From tmp/a/b/out the first path would lead to tmp/escape and the second to tmp/a/escape.
    // Both are still under tmp, where the search below would find a file written there.
    state.library.catalog.clear();
    for (const std::string& rel : bad) {
        CatalogEntry e;
        e.relative_path = rel;
        // Every entry points at the same loadable model, so whether it is written depends on the
        // relative path alone.
        e.full_path     = box;
        state.library.catalog.push_back(e);
    }
    CatalogEntry top;
    top.full_path = box;
    state.library.catalog.push_back(top);
    // The first export's x.glb has to go, or the search below would find it as well.
    fs::remove_all(out);
    testing::internal::CaptureStderr();
    // The return value leaves out the three refused entries, while the total of 4 in the progress
    // text covers the whole catalog.
    EXPECT_EQ(export_all_models(state, out.string(), true), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[export] 0 / 4\n");
    std::vector<std::string> written;
    // The search covers tmp and not just the output folder, so a file that escaped would be
    // noticed.
    for (const auto& e : fs::recursive_directory_iterator(tmp))
        if (e.path().extension() == ".glb") written.push_back(e.path().lexically_relative(tmp).string());
    EXPECT_EQ(written, (std::vector<std::string>{"a/b/out/x.glb"}));
}

// A name that would climb out once its backslashes became separators has
// no relative path, so its model is written at the top of the output
// folder, like one behind a link out of the root.
TEST_F(Catalog, ExportAllWritesBackslashNamesFlat)
{
    const fs::path m = root / "tarnhold" / "models";
    fs::create_directories(m / "player" / "x");
    // On disk this is one file name directly in the models folder; the backslashes become
    // separators only when the relative path is made.
    ASSERT_TRUE(write_studio_model((m / "..\\..\\escape.mdl").string(), make_quad_model_desc()));
    ASSERT_TRUE(write_studio_model((m / "player" / "x" / "x.mdl").string(), make_quad_model_desc()));
    ViewerState state;
    state.library.catalog = build_catalog(root);
    ASSERT_EQ(state.library.catalog.size(), 2u);
    const fs::path out = tmp / "out";
    testing::internal::CaptureStderr();
    // Both models count as written: the one without a relative path is moved to the top, not
    // refused.
    EXPECT_EQ(export_all_models(state, out.string(), true), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[export] 0 / 2\n");
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(tmp))
        if (e.is_regular_file() && e.path().extension() == ".glb")
            written.push_back(e.path().lexically_relative(tmp).string());
    // A directory iterator returns entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"out/escape.glb", "out/tarnhold/models/player/x/x.glb"}));
}

}  // namespace
