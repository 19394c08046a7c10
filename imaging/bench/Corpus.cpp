/*
 * Loads the PNG files of the folder named by IMAGING_BENCH_CORPUS into memory, once per process,
 * and readies their compressed image data for inflating on its own. The first call to corpus()
 * reads each file whole and has parse() join its IDAT data and work out from the header fields how
 * many bytes that data inflates to. Files are then sorted, and later calls return the same list. A
 * failed check prints a message and exits with status 1.
 */
#include "Corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace imaging::bench {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "corpus: %s\n", what.c_str());
    std::exit(1);
}

// Each row is one filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1 bit need 2
// bytes, so 3 a row. An empty pass has no rows and no filter bytes.
size_t passBytes(int w, int h, int channels, int depth) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<size_t>(h) * (1 + (static_cast<size_t>(w) * channels * depth + 7) / 8);
}

void parse(CorpusFile& f) {
    const auto& d = f.png;
    static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (d.size() < 8 || !std::equal(sig, sig + 8, d.begin())) fail(f.name + " is not a PNG file");
    size_t p = 8;
    // A chunk is 12 bytes besides its data: length, type and a trailing CRC, which is not checked
    // here.
    while (p + 12 <= d.size()) {
        const uint32_t len = be32(&d[p]);
        if (p + 12 + len > d.size()) fail(f.name + ": a chunk runs past the end");
        const std::string type(d.begin() + static_cast<ptrdiff_t>(p) + 4,
                               d.begin() + static_cast<ptrdiff_t>(p) + 8);
        const uint8_t* data = &d[p + 8];
        if (type == "IHDR") {
            f.width = static_cast<int>(be32(data));
            f.height = static_cast<int>(be32(data + 4));
            f.bitDepth = data[8];
            f.colourType = data[9];
            f.interlace = data[12];
        } else if (type == "IDAT") {
            f.zlibStream.insert(f.zlibStream.end(), data, data + len);
        } else if (type == "IEND") {
            break;
        }
        p += 12 + len;
    }
    const int channels = f.colourType == 2 ? 3 : f.colourType == 6 ? 4 : f.colourType == 4 ? 2 : 1;
    if (f.interlace == 0) {
        f.inflatedSize = passBytes(f.width, f.height, channels, f.bitDepth);
    } else {
        static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        // Adam7 stores seven reduced images, each with its own rows. The division rounds up: at
        // width 10, pass 0 has (10 - 0 + 7) / 8 = 2 columns and pass 1 has (10 - 4 + 7) / 8 = 1.
        for (int i = 0; i < 7; ++i)
            f.inflatedSize +=
                passBytes((f.width - start[i][0] + step[i][0] - 1) / step[i][0],
                          (f.height - start[i][1] + step[i][1] - 1) / step[i][1], channels, f.bitDepth);
    }
    // A file without an IHDR chunk ends here too, since its width and height stay 0.
    if (f.zlibStream.empty() || f.inflatedSize == 0) fail(f.name + " has no image data");
}

} // namespace

const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        const std::filesystem::path dir = IMAGING_BENCH_CORPUS;
        std::error_code ec;
        // A folder that cannot be opened sets ec and yields no entries, so the check after the
        // loop reports it.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() != ".png") continue;
            CorpusFile f;
            f.name = entry.path().filename().string();
            f.path = entry.path().string();
            std::ifstream in(entry.path(), std::ios::binary);
            f.png.assign(std::istreambuf_iterator<char>(in), {});
            parse(f);
            out.push_back(std::move(f));
        }
        if (ec || out.empty()) fail("no PNG files in " + dir.string());
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return out;
    }();
    return files;
}

} // namespace imaging::bench
