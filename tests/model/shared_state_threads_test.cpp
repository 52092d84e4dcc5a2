// shared_state_threads_test.cpp - the model library's process-wide state
// used from several threads at once, as the export of all models does: the
// DDS finder's tex-folder cache (new folders and known ones) and the PNG
// encoder's CRC table (its first fill). Each thread's answers must equal the
// answers of one thread alone. Run again under ThreadSanitizer.

#include "model/dds.h"
#include "model/png.h"

#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const int THREADS = 4;

// Runs body(t) on THREADS threads released together.
template <class Body>
void run_together(Body body)
{
    std::atomic<int> waiting{THREADS};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {}
            body(t);
        });
    for (std::thread& th : threads) th.join();
}

// The first PNG of the process comes from several threads at once: every
// file is the same, and the CRC of the empty IEND chunk is the standard one.
TEST(SharedStateThreads, FirstPngsOnSeveralThreads)
{
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::vector<uint8_t>> pngs(THREADS);
    run_together([&](int t) { pngs[t] = encode_png(rgba.data(), 2, 2, 4, false); });
    const std::vector<uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(pngs[t], pngs[0]) << t;
        ASSERT_GE(pngs[t].size(), iend.size());
        EXPECT_TRUE(std::equal(iend.begin(), iend.end(), pngs[t].end() - 12)) << t;
    }
}

// Each thread asks about model folders of its own and of the others, new
// to the cache or already in it; some lie below a tex folder, some not.
TEST(SharedStateThreads, TexFolderCacheOnSeveralThreads)
{
    TempGameFolder game(true);
    ASSERT_TRUE(game.ok);
    ASSERT_FALSE(game.file("quellmark/tex/skin.dds", make_dds_solid(4, 4, 1, 2, 3)).empty());
    const std::string outside = make_temp_dir("brakmar_no_tex");
    ASSERT_FALSE(outside.empty());
    const int FOLDERS = 40;
    auto model_path   = [&](int k) {
        return (k % 4 == 3 ? outside : game.root() + "/tarnhold/models") + "/f" + std::to_string(k) + "/m.mdl";
    };
    const std::string found = game.root() + "/quellmark/tex/skin.dds";
    std::vector<std::vector<std::string>> answers(THREADS);
    run_together([&](int t) {
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < FOLDERS; ++k)
                answers[t].push_back(find_dds_for_texture(model_path((k + t * 7) % FOLDERS), "Skin.bmp"));
    });
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(answers[t].size(), static_cast<size_t>(3 * FOLDERS));
        for (int i = 0; i < 3 * FOLDERS; ++i) {
            const int k = (i % FOLDERS + t * 7) % FOLDERS;
            EXPECT_EQ(answers[t][i], k % 4 == 3 ? std::string() : found) << t << " " << k;
        }
    }
    remove_temp_dir(outside);
}

}  // namespace
