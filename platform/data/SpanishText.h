#pragma once
// The text rules of the firm's data. Names sort in Spanish order (accented vowels beside their plain
// ones, ñ after n; case ignored), registered on every connection as the collation "ES". A search
// reads a text as a person typing without accents does: "like" and the search keys ignore letter
// case and marks ("alv" finds "Álvarez", "nun" "Núñez", "pena" "Peña"). A name of the firm's lists
// (a court, a department, a user) is one name whatever its case, marks (Á, á and A; Ü and U) and
// blanks (nameForm(); data::names); ñ stays a letter of its own there.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace data::spanish {

// The case-folded code point (Latin-1 and Latin Extended-A folded directly, others through Qt).
[[nodiscard]] char32_t foldCase(char32_t c);

// A text as a reader reads it, for every comparison, sort and search of the text rules (the stored
// text is kept as typed): what no reader sees dropped, by its Unicode properties (every default
// ignorable code point and every format character: zero-width spaces and joiners, direction marks,
// variation selectors, Hangul fillers, tag characters …), composed (NFC), with the compatibility
// forms folded where a reader sees one character (full-width letters, ligatures, "№"; º and ª stay),
// every kind of space a blank (the Braille blank too), a number sign before a number written one
// way ("Nº 3", "N° 3", "N.º 3", "Nro. 3", "No. 3", "No 3" and "N o 3" all read "Nº 3"), and the degree
// sign after a number or a word's N read as the ordinal ("1°" is "1º", "N°" is "Nº"). Whatever reads a
// text through these rules reads this form.
[[nodiscard]] QString readingForm(const QString& text);
// The same form, worked out in full: readingForm() gives back a text at once where a look at its
// code points tells that the rules change nothing of it, and that look is held to this, code point
// by code point.
[[nodiscard]] QString readingFormInFull(const QString& text);

// The code point as a search reads it: case folded as foldCase(), and the marks taken off the
// letter (á, à, ä are a; ç is c; ñ is n).
[[nodiscard]] char32_t searchFold(char32_t c);
// The text with every letter case-folded as foldCase(), marks kept.
[[nodiscard]] QString caseFolded(const QString& text);
// A name as the firm's lists compare it: blanks around it gone, each run of blanks inside one blank,
// and every letter but ñ without its marks, in its own case ("  Cámara  Federal " is "Camara
// Federal").
[[nodiscard]] QString nameForm(const QString& name);
// The sort key of a name's nameForm(): equal exactly when the names are one name, and in Spanish
// order. What the courts' columns store in their key tables (es_orden()).
[[nodiscard]] std::string nameSortKey(std::string_view name);
// Two names in the order of their nameSortKey(): 0 when they are one name.
[[nodiscard]] int compareNames(std::string_view a, std::string_view b);

// Equal when equal ignoring case.
[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] bool equalsIgnoringCase(const QString& a, const QString& b);

// Spanish order: <0, 0 or >0. Ignores case; accents only break ties between otherwise equal texts.
[[nodiscard]] int compare(std::string_view a, std::string_view b);
[[nodiscard]] int compare(const QString& a, const QString& b);

// SQL "like": '%' any run, '_' one character, the optional escape character makes the next one
// literal; case and marks are ignored (searchFold()).
[[nodiscard]] bool like(std::string_view pattern, std::string_view text, char32_t escape = 0);

// The stored search key of a text: every letter folded as like() folds it (searchFold()), so two
// texts are equal ignoring case and marks exactly when their keys are equal byte for byte, and a
// text begins with (contains) another, so read, exactly when its key begins with (contains) the
// other's key.
[[nodiscard]] std::string searchKey(std::string_view text);
[[nodiscard]] QString searchKey(const QString& text);

// The sort key of a text: bytes that compare (memcmp, shorter first on a common prefix) exactly as
// compare() compares the texts, equal keys for texts compare() finds equal. Stored beside a column
// and indexed, it gives Spanish order without sorting.
[[nodiscard]] std::string sortKey(std::string_view text);

// The trigrams of a text's search key: every run of three folded code points, each packed into one
// number (the first code point in the high bits), without repeats and in increasing order. A key
// that contains another key contains every trigram of it, so an index of the trigrams finds the few
// rows that may hold a text. Those a table stores are `padded`: the text's end counts as code
// point 0 twice, so that every letter of the text starts a trigram and the rows holding a text
// of one or two letters are those of the trigrams that begin with it (trigramsBeginningWith).
[[nodiscard]] std::vector<std::int64_t> trigrams(std::string_view text, bool padded = false);
// The first and last trigram that begin with the one or two folded code points of `text`.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> trigramsBeginningWith(std::string_view text);

// The grams of a text's search key that a title index keeps: every trigram, and the longer runs of
// folded code points whose two end pairs weigh more than every pair inside them. A pair's weight
// is a fixed function of its two code points, and pairs that hold a space, a sign or the text's
// end weigh more than pairs of letters, so a run from inside a word to the space after it (or to
// the text's end) is a gram; and the last three to six letters of every word with the space or
// sign after it. "uicios " says that a word ends there, which no trigram says. Whether a run is a
// gram depends on the run alone, so every gram inside a search text is a gram of every title that
// holds the text, and the rarest of them finds the few titles that may hold it.
// A trigram's value is as trigrams() packs it; a longer gram's is a hash below zero, apart from
// every trigram, and none holds the padding. Each gram tells where it starts in the text and how
// many code points it spans (a value may come more than once). `padded` as for trigrams(); a text
// of n code points has at most 3n grams.
struct Gram {
    std::int64_t value;
    int at;
    int length;
};
[[nodiscard]] std::vector<Gram> grams(std::string_view text, bool padded = false);
// The grams of a text whose search key is `key`, read from the key's letters as they stand, whatever
// rule folded them: grams(text) is gramsOfKey(searchKey(text)), and a key stored by an earlier rule
// gives the grams that rule gave its title (a change of the rule changes what a title's letters
// are, never how grams are made of them).
[[nodiscard]] std::vector<Gram> gramsOfKey(std::string_view key, bool padded = false);

// What a "like" pattern asks of the search key, when a key comparison answers it exactly.
struct KeyMatch {
    enum Kind {
        None,     // wildcards in the middle, a dangling escape or nothing to narrow: like() decides
        Equal,    // key = low
        Prefix,   // low <= key < high
        Contains, // the key contains low
    } kind = None;
    std::string low;
    std::string high;
    // A text typed up to a number sign ("ley no", "expte. n.º"): the keys that hold the sign as the
    // reading form writes it before a number ("ley nº") match too (Prefix: alternative <= key <
    // alternativeHigh; Contains: the key contains alternative). Empty otherwise.
    std::string alternative;
    std::string alternativeHigh;
    // What every key that matches begins with (Prefix, Equal) or holds (Contains): low, or its part
    // before a number sign typed so far, with the sign's N.
    std::string shared;
};
[[nodiscard]] KeyMatch keyMatch(std::string_view pattern, char32_t escape = 0);

// Registers the collations "ES" (compare()) and "ES_NOMBRE" (names: the order and equality of
// nameSortKey(), as the courts' columns are compared), like() (2 and 3 arguments), lower(text) (every letter
// case-folded, marks kept, as a database server's lower() does, where the engine's own folds ASCII only),
// es_clave(text), the search key the key tables store, es_orden(text), the name's sort key (a blob,
// nameSortKey()) they store for the courts' columns, and the table-valued es_trigramas(text), one
// row (value) for each gram of grams(text, true), no value twice, on a connection.
int registerOn(sqlite3* db);

// The names' sort keys es_orden() has made on the calling thread (a name asked for again is not made
// again): what a list sorted by court costs beside its rows.
[[nodiscard]] std::uint64_t sortKeysMadeByStatements();

} // namespace data::spanish
