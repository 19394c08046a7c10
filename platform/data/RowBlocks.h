#pragma once
// The memory a list's rows are read into: blocks that stay where they are once written. A list read
// into vectors that double as they grow copied everything it held each time its rows passed a power
// of two, inside one slice of its reading between the user's events (a list of 200,000 clients
// stood the events still for most of a second at 131,072 rows), and held up to twice what its rows
// need. Here growing never moves what is held, and holds at most one block more than the rows need;
// an emptied list keeps only its first blocks (a quarter of a megabyte of each kind) for its next rows.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace data {

// Elements in blocks that never move. The blocks begin small, so that a list of a few rows takes
// little, and double up to kMost elements each.
template <class T> class BlockVector {
public:
    static constexpr std::size_t kFirst = 64;
    static constexpr std::size_t kMost = 8192;
    // What an emptied list keeps for its next rows.
    static constexpr std::size_t kKeptBytes = 256 * 1024;

    BlockVector() = default;
    BlockVector(BlockVector&& other) noexcept
        : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
    BlockVector& operator=(BlockVector&& other) noexcept {
        blocks_ = std::move(other.blocks_);
        size_ = std::exchange(other.size_, 0);
        other.blocks_.clear();
        return *this;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) {
        const auto [block, at] = place(i);
        return blocks_[block][at];
    }
    const T& operator[](std::size_t i) const {
        const auto [block, at] = place(i);
        return blocks_[block][at];
    }
    // Adds n elements at the end, each as T() makes it.
    void grow(std::size_t n) {
        const std::size_t end = size_ + n, held = std::min(end, capacity());
        // Those of a block already held may hold what earlier rows left; new blocks' are new.
        for (std::size_t i = size_; i < held;) {
            const auto [block, at] = place(i);
            const std::size_t run = std::min(held - i, blockSize(block) - at);
            std::fill_n(blocks_[block].get() + at, run, T());
            i += run;
        }
        while (capacity() < end)
            blocks_.emplace_back(new T[blockSize(blocks_.size())]());
        size_ = end;
    }
    void push_back(const T& value) {
        grow(1);
        (*this)[size_ - 1] = value;
    }
    // Keeps the first n elements; the blocks past them go.
    void shrink(std::size_t n) {
        if (n >= size_) return;
        size_ = n;
        const std::size_t keep = n == 0 ? 0 : blockOf(n - 1) + 1;
        blocks_.resize(keep);
    }
    void pop_back() { shrink(size_ - 1); }
    // Empties the list. Its first blocks, up to kKeptBytes, stay for the next rows; the others go
    // back. A list opened again and again (a listing's first page, a count, a print) so takes no
    // memory and gives none back each time: the blocks given back at each open, the heap's top
    // handed back to the system and asked for again, were much of such an open's time.
    void clear() {
        std::size_t kept = 0;
        while (kept < blocks_.size() && capacityBefore(kept + 1) * sizeof(T) <= kKeptBytes)
            ++kept;
        blocks_.resize(kept);
        size_ = 0;
    }
    // The bytes the blocks take.
    [[nodiscard]] std::size_t bytesHeld() const { return capacity() * sizeof(T); }

private:
    // The blocks of growing size before the first of kMost elements, and the elements they hold.
    static constexpr std::size_t kGrowing = std::countr_zero(kMost / kFirst);
    static constexpr std::size_t kInGrowing = kFirst * ((std::size_t(1) << kGrowing) - 1);

    static std::size_t blockSize(std::size_t block) { return block < kGrowing ? kFirst << block : kMost; }
    // The elements the blocks before `block` hold.
    static std::size_t capacityBefore(std::size_t block) {
        return block <= kGrowing ? kFirst * ((std::size_t(1) << block) - 1)
                                 : kInGrowing + (block - kGrowing) * kMost;
    }
    static std::size_t blockOf(std::size_t i) {
        return i < kInGrowing ? std::size_t(std::bit_width(i / kFirst + 1)) - 1
                              : kGrowing + (i - kInGrowing) / kMost;
    }
    static std::pair<std::size_t, std::size_t> place(std::size_t i) {
        const std::size_t block = blockOf(i);
        return {block, i - capacityBefore(block)};
    }
    [[nodiscard]] std::size_t capacity() const { return capacityBefore(blocks_.size()); }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// The texts and bytes of a list's cells, copied into blocks that never move; each is found again by
// the place add() gives (its block and its offset in it). Blocks begin at 1 KB and double up to
// 256 KB; a text longer than that has a block of its own, and the texts after it go on filling the
// block they filled.
class ByteBlocks {
public:
    static constexpr std::size_t kFirst = 1024;
    static constexpr std::size_t kMost = 256 * 1024;
    static constexpr std::size_t kKeptBytes = 256 * 1024;

    [[nodiscard]] std::int64_t add(const void* bytes, std::size_t n) {
        if (n == 0) return kNowhere;
        if (n > kMost) {
            blocks_.push_back({std::unique_ptr<char[]>(new char[n]), n, n});
            std::memcpy(blocks_.back().bytes.get(), bytes, n);
            return placeOf(blocks_.size() - 1, 0);
        }
        if (current_ >= blocks_.size() || blocks_[current_].size - blocks_[current_].used < n) {
            // A block kept by clear() is filled before a new one is made.
            if (current_ + 1 < blocks_.size() && blocks_[current_ + 1].used == 0 &&
                blocks_[current_ + 1].size >= n) {
                ++current_;
                return addTo(current_, bytes, n);
            }
            std::size_t size = std::min(kMost, kFirst << std::min<std::size_t>(filling_, 8));
            while (size < n)
                size *= 2;
            blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
            current_ = blocks_.size() - 1;
            ++filling_;
        }
        return addTo(current_, bytes, n);
    }
    [[nodiscard]] const char* at(std::int64_t place) const {
        const auto block = std::size_t(std::uint64_t(place) >> 32);
        return place != kNowhere && block < blocks_.size()
                   ? blocks_[block].bytes.get() + (std::uint64_t(place) & 0xffffffffu)
                   : "";
    }
    // Empties the blocks. The first of those of short texts, up to kKeptBytes together, stay for the
    // next texts (as BlockVector::clear() keeps its first blocks); the others go back.
    void clear() {
        std::size_t kept = 0, bytes = 0;
        while (kept < blocks_.size() && blocks_[kept].size <= kMost &&
               bytes + blocks_[kept].size <= kKeptBytes) {
            bytes += blocks_[kept].size;
            blocks_[kept++].used = 0;
        }
        blocks_.resize(kept);
        current_ = 0;
        filling_ = kept;
    }
    // Empties the blocks but the first, which is kept for the next texts (a pass that reads one row
    // at a time).
    void rewind() {
        if (blocks_.size() > 1 || (!blocks_.empty() && blocks_.front().size > kMost)) {
            clear();
            return;
        }
        if (!blocks_.empty()) blocks_.front().used = 0;
        current_ = 0;
    }
    [[nodiscard]] std::size_t bytesHeld() const {
        std::size_t held = 0;
        for (const Block& b : blocks_)
            held += b.size;
        return held;
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    // Where an empty text is: no block at all.
    static constexpr std::int64_t kNowhere = -1;
    std::int64_t addTo(std::size_t block, const void* bytes, std::size_t n) {
        Block& b = blocks_[block];
        const std::size_t at = b.used;
        std::memcpy(b.bytes.get() + at, bytes, n);
        b.used += n;
        return placeOf(block, at);
    }
    static std::int64_t placeOf(std::size_t block, std::size_t at) {
        return std::int64_t((std::uint64_t(block) << 32) | std::uint64_t(at));
    }
    std::vector<Block> blocks_;
    std::size_t current_ = 0; // the block the short texts fill
    std::size_t filling_ = 0; // the blocks of short texts made so far
};

} // namespace data
