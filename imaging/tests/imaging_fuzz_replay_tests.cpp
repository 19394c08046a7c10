// Replays the kept fuzz corpus and every crasher the fuzzers found through the same entry points,
// so a regression shows up in the ordinary test run (and under the sanitizers).
#include "FuzzEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(FuzzReplay, CorpusAndCrashers) {
    const std::pair<const char*, int (*)(const uint8_t*, size_t)> targets[] = {
        {"png", imaging::fuzz::fuzzPng},   {"pngrows", imaging::fuzz::fuzzPngrows},
        {"gif", imaging::fuzz::fuzzGif},   {"ico", imaging::fuzz::fuzzIco},
        {"bmp", imaging::fuzz::fuzzBmp},   {"inflate", imaging::fuzz::fuzzInflate},
        {"load", imaging::fuzz::fuzzLoad}, {"draw", imaging::fuzz::fuzzDraw}};
    int replayed = 0;
    for (const auto& [name, entry] : targets) {
        const fs::path dir = fs::path(IMAGING_FUZZ_CORPUS) / name;
        if (!fs::exists(dir)) continue;
        for (const auto& f : fs::directory_iterator(dir)) {
            std::ifstream in(f.path(), std::ios::binary);
            const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            SCOPED_TRACE(f.path().string());
            EXPECT_EQ(entry(data.data(), data.size()), 0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "the corpus folders are missing";
}
