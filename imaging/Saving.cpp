/*
 * Saves an image as BMP or PNG, to memory or to a file, and keeps the properties a PNG save
 * writes. A file save first settles whether an old file may be replaced, then encodes everything
 * in memory, and only then calls writeFileReplacing, so a failed encoding leaves the old file
 * alone. PNG saves go through savePngWith, which has two encoders and turns to the second when the
 * first fails. The overwrite prompt is shared by the whole process and guarded by a mutex.
 */
#include "imaging/Saving.h"

#include "imaging/GdipBridge.h"
#include "imaging/Parsers.h"
#include "imaging/PngWriter.h"
#include "imaging/cImage32.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {
std::mutex gPromptMutex;
OverwritePrompt gPrompt;

bool mayReplace(const std::string& fileName, bool promptOverwrite) {
    if (!promptOverwrite || !FileExistsUnicodeAware(fileName)) return true;
    // The prompt is copied under the lock and called outside it, so a slow answer blocks no other
    // thread and the prompt may itself call setOverwritePrompt.
    OverwritePrompt prompt;
    {
        std::lock_guard lock(gPromptMutex);
        prompt = gPrompt;
    }
    return prompt && prompt("Overwrite existing file?", "Overwrite Confirmation");
}

// BMP numbers are little-endian, and writing byte by byte gives that on any processor. The caller
// must have sized the buffer already.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

void setOverwritePrompt(OverwritePrompt prompt) {
    std::lock_guard lock(gPromptMutex);
    gPrompt = std::move(prompt);
}

bool writeFileReplacing(const std::string& path, const uint8_t* data, size_t size) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return false;
    // A read-only file is not replaced, as the platform refused to open one for writing.
    if (existed && ::access(path.c_str(), W_OK) != 0) return false;
    // The same folder means the same file system, which rename needs. mkstemp replaces the six X
    // characters in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < size) {
        // A write may take only part of the data; the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // mkstemp creates a file only its owner can use, so the old file's mode, or 0644 for a new
    // one, is set before the rename.
    if (ok) ::fchmod(fd, existed ? (st.st_mode & 07777) : 0644);
    // close stands first so that the descriptor is released even after a failed write; an error it
    // reports counts as a failed save.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool cImage32::SaveToStream(std::vector<uint8_t>& out) const {
    out.clear();
    if (!Handle()) return false;
    const uint32_t bits = alpha_ ? 32 : 24;
    const auto rowBytes = static_cast<size_t>(*PaddedRowBytes(bits, width_));
    const size_t pixelBytes = rowBytes * static_cast<size_t>(height_);
    // The BMP size field has 32 bits, so a larger file cannot be described.
    if (pixelBytes + 54 > 0xFFFFFFFFu) return false;
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
    // row padding and the header fields not set below.
    out.assign(54 + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(pixelBytes + 54));
    put32(out, 10, 54);
    put32(out, 14, 40);
    put32(out, 18, static_cast<uint32_t>(width_));
    // A positive height means rows run bottom-up, the order of bits_, so no row has to be flipped.
    put32(out, 22, static_cast<uint32_t>(height_));
    put16(out, 26, 1);
    put16(out, 28, bits);
    put32(out, 34, static_cast<uint32_t>(pixelBytes));
    if (alpha_) {
        std::memcpy(out.data() + 54, bits_.get(), byteCount());
    } else {
        // Each pixel drops its fourth byte, and rows start at padded offsets: a width of 5 needs
        // 15 bytes and takes 16.
        for (int32_t r = 0; r < height_; ++r) {
            const uint8_t* s = bits_.get() + static_cast<size_t>(r) * width_ * 4;
            uint8_t* d = out.data() + 54 + static_cast<size_t>(r) * rowBytes;
            for (int32_t x = 0; x < width_; ++x)
                std::memcpy(d + 3 * x, s + 4 * x, 3);
        }
    }
    return true;
}

bool cImage32::SaveToFile(const std::string& fileName, bool promptOverwrite) const {
    if (fileName.empty() || !Handle()) return false;
    if (!mayReplace(fileName, promptOverwrite)) return false;
    std::vector<uint8_t> bmp;
    if (!SaveToStream(bmp)) return false;
    return writeFileReplacing(fileName, bmp.data(), bmp.size());
}

bool cImage32::savePngWith(bool ownFirst, const std::string& fileName, std::vector<uint8_t>& out) const {
    auto own = [&](std::vector<uint8_t>& bytes) {
        if (pngProperties_) {
            // Encoding never changes the properties; a copy keeps this method const.
            cPngWriter writer = *pngProperties_;
            return writer.SavePng(*this, bytes);
        }
        return cPngWriter().SavePng(*this, bytes);
    };
    auto platform = [&](std::vector<uint8_t>& bytes) { return SaveToPNG("", bytes, *this, gdiToken_); };
    std::vector<uint8_t> bytes;
    // The second encoder runs only if the first returns false.
    bool ok = ownFirst ? (own(bytes) || platform(bytes)) : (platform(bytes) || own(bytes));
    if (!ok) {
        out.clear();
        return false;
    }
    // An empty name asks for the bytes in out; with a file name, a successful encoding leaves out
    // untouched.
    if (fileName.empty()) {
        out = std::move(bytes);
        return true;
    }
    return writeFileReplacing(fileName, bytes.data(), bytes.size());
}

bool cImage32::SaveToFile_PNG(const std::string& fileName, bool promptOverwrite) const {
    if (fileName.empty() || !Handle()) return false;
    if (!mayReplace(fileName, promptOverwrite)) return false;
    std::vector<uint8_t> unused;
    // Once properties are set the own encoder goes first, since its writer holds them.
    return savePngWith(pngProperties_ != nullptr, fileName, unused);
}

bool cImage32::SaveToStream_PNG(std::vector<uint8_t>& outStream) const {
    if (!Handle()) return false;
    return savePngWith(pngProperties_ != nullptr, "", outStream);
}

// An id of -1 drops all properties, and an empty value removes one, failing if none were ever set.
bool cImage32::PngPropertySet(int32_t id, const std::any& value, const std::string& caption) {
    if (id == -1) {
        pngProperties_.reset();
        return true;
    }
    if (!value.has_value()) return pngProperties_ && pngProperties_->RemoveProperty(id, caption);
    // Checked before the writer is created, because its mere existence changes which encoder goes
    // first.
    if (!cPngWriter::IsValidPropertyId(id)) return false;
    if (!pngProperties_) pngProperties_ = std::make_shared<cPngWriter>();
    return pngProperties_->SetProperty(id, value, caption);
}

std::any cImage32::PngPropertyGet(int32_t id, const std::string& caption) const {
    if (pngProperties_) return pngProperties_->GetProperty(id, caption);
    // With no properties set, the type held still depends on the id: int32_t for 4096, PngTime for
    // 2048 and a string otherwise, which a caller's any_cast must match.
    if (id == 4096) return int32_t{-1};
    if (id == 2048) return PngTime{};
    return std::string();
}

} // namespace imaging
