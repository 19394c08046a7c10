#pragma once
// A short list of what the data layer worked out last, the most recently used first: the forms
// statements take, whether a statement reads the key tables, where a list's hidden row id goes. A
// list, a count or a print passes the same few statements again and again; the least recently used
// entry goes once the list holds `Most`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace data {

template <class Entry, std::size_t Most> class RecentFirst {
public:
    // The entry `same` picks, brought to the front; null when none is kept.
    template <class Same> Entry* find(Same same) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), same);
        if (found == entries_.end()) return nullptr;
        std::rotate(entries_.begin(), found, found + 1);
        return &entries_.front();
    }
    // Keeps the entry in front.
    Entry& keep(Entry entry) {
        entries_.insert(entries_.begin(), std::move(entry));
        if (entries_.size() > Most) entries_.pop_back();
        return entries_.front();
    }
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

// Statement texts matched against a pattern on this thread (statementTextsMatched()).
inline thread_local std::uint64_t textsMatchedOnThisThread = 0;

} // namespace data
