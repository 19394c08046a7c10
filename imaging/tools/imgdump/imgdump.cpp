// imgdump: decodes a picture with the image library's own readers and writes its pixels as PAM
// (RGBA, straight alpha) on standard output, for comparison with other decoders.
//   imgdump [--no-zlib] [--icon W H DEPTH] [--png OUT.png] FILE > out.pam
// With --png the picture is also re-encoded by the library's own PNG writer, so its files can be
// checked with other readers.
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string file, pngOut;
    int32_t cx = 0, cy = 0, depth = 32;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-zlib") == 0) {
            imaging::setZlibDisabled(true);
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            pngOut = argv[++i];
        } else if (std::strcmp(argv[i], "--icon") == 0 && i + 3 < argc) {
            cx = std::atoi(argv[i + 1]);
            cy = std::atoi(argv[i + 2]);
            depth = std::atoi(argv[i + 3]);
            i += 3;
        } else {
            file = argv[i];
        }
    }
    if (file.empty()) {
        std::fprintf(stderr,
                     "usage: imgdump [--no-zlib] [--icon W H DEPTH] [--png OUT.png] FILE > out.pam\n");
        return 2;
    }
    imaging::cImage32 img;
    img.setGDIplusEnabled(false);
    if (!img.LoadPicture_File(file, cx, cy, false, depth)) {
        std::fprintf(stderr, "imgdump: %s: not decoded\n", file.c_str());
        return 1;
    }
    if (!pngOut.empty() && !img.SaveToFile_PNG(pngOut, false)) {
        std::fprintf(stderr, "imgdump: %s: PNG not written (is zlib present?)\n", pngOut.c_str());
        return 1;
    }
    const int32_t w = img.Width(), h = img.Height();
    std::printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = img.pixelAt(0, y);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[3];
            auto straight = [a](unsigned c) {
                return static_cast<uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
            };
            row[4 * x] = straight(p[2]);
            row[4 * x + 1] = straight(p[1]);
            row[4 * x + 2] = straight(p[0]);
            row[4 * x + 3] = static_cast<uint8_t>(a);
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    std::fprintf(stderr, "imgdump: %s: %dx%d, image type %d, alpha %s\n", file.c_str(), w, h, img.ImageType(),
                 img.Alpha() ? "yes" : "no");
    return 0;
}
