#pragma once
// The benchmarks' real inputs: windows of the program grabbed under Xvfb, kept as PNG files in
// corpus/ (see corpus/README.md), with their image data streams taken out for the inflate figures.
#include <cstdint>
#include <string>
#include <vector>

namespace imaging::bench {

struct CorpusFile {
    std::string name; // file name without the folder
    std::string path; // the file itself, for the cases that read it as the program does
    std::vector<uint8_t> png;
    int width = 0, height = 0, colourType = 0, bitDepth = 0, interlace = 0;
    std::vector<uint8_t> zlibStream; // the IDAT chunks' data, joined
    size_t inflatedSize = 0;         // what the stream inflates to (filter bytes included)
};

// Every PNG file of the corpus folder, sorted by name. Ends the process when the folder is missing
// or a file is not a PNG: a figure over a partial corpus would be misleading.
const std::vector<CorpusFile>& corpus();

} // namespace imaging::bench
