#include "SpanishText.h"

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <sqlite3.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace data::spanish {

namespace {

// Decodes one UTF-8 code point and advances; malformed bytes pass as themselves so that no input
// can stall or overrun the scan.
inline char32_t next(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    if (extra == 0 || end - p < extra) return c;
    char32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

// Primary weight of a folded code point: the base letter for accented Latin letters, ñ between n
// and o; everything else by code point. Weights are spaced so ñ fits.
inline std::uint32_t primary(char32_t c) {
    switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä':
    case U'å':
        c = U'a';
        break;
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
        c = U'e';
        break;
    case U'ì':
    case U'í':
    case U'î':
    case U'ï':
        c = U'i';
        break;
    case U'ò':
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö':
        c = U'o';
        break;
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü':
        c = U'u';
        break;
    case U'ý':
    case U'ÿ':
        c = U'y';
        break;
    case U'ç':
        c = U'c';
        break;
    case U'ñ':
        return std::uint32_t(U'n') * 2 + 1;
    default:
        break;
    }
    return std::uint32_t(c) * 2;
}

// The letter a folded letter is written with, without its marks: á, à, ä … are a; ç is c; ñ is n.
// Beyond Latin-1, the first letter of the canonical decomposition.
inline char32_t baseLetter(char32_t c) {
    if (c < 0xC0) return c;
    if (c < 0x100) {
        const std::uint32_t w = primary(c);
        return c == U'ñ' ? U'n' : char32_t(w / 2);
    }
    if (c > 0xFFFF) return c;
    const QChar q{char16_t(c)};
    if (q.decompositionTag() != QChar::Canonical) return c;
    const QString d = q.decomposition();
    return d.isEmpty() ? c : foldCase(d.at(0).unicode());
}

// Code points below the combining marks that the reading form changes, alone or beside a number
// (a no-break space and every other blank, superscripts, fractions, spacing marks and modifier
// letters, the soft hyphen, ligatures, the degree sign), as the rules themselves give them: a text
// without them, without marks and without anything above them is already in its reading form, but
// for the number sign. Asked of the rules, not listed, so that the look and the rules cannot part.
constexpr char32_t kLookedAtBelow = 0x300;

bool changedByReading(char32_t c) {
    if (c >= kLookedAtBelow) return true;
    static const std::bitset<kLookedAtBelow> changed = [] {
        std::bitset<kLookedAtBelow> out;
        for (char32_t p = 0; p < kLookedAtBelow; ++p) {
            const QString alone = QString::fromUcs4(&p, 1);
            const QString afterANumber = QStringLiteral("1") + alone;
            out[p] = readingFormInFull(alone) != alone || readingFormInFull(afterANumber) != afterANumber;
        }
        return out;
    }();
    return changed[c];
}

// What no reader sees, by its properties in the Unicode Character Database (ICU's): every default
// ignorable code point (zero-width spaces and joiners, direction marks, variation selectors, the
// Hangul fillers, the tag characters, the combining grapheme joiner, the soft hyphen …) and every
// format character (the interlinear annotation marks among them).
bool unseen(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(UChar32(c)) == U_FORMAT_CHAR;
}

// A blank: every kind of space, and the Braille pattern of no dots, which shows as one (no property
// of its own says so).
bool blank(char32_t c) {
    return c == 0x2800 || QChar::isSpace(uint(c));
}

bool isWordCharacter(char32_t c) {
    return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9')
                    : QChar::isLetterOrNumber(uint(c));
}

// Whether a text may need its reading form: a code point it changes, or an N at a word's start
// followed by what may be a number sign ("Nº", "N°", "No.", "Nro", "N o").
bool needsReading(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    char32_t before = 0;
    while (p < end) {
        const char32_t c = next(p, end);
        if (c >= 0x80 || c < 0x20) {
            if (changedByReading(c)) return true;
        } else if ((c == 'N' || c == 'n') && !isWordCharacter(before) && p < end) {
            const unsigned char after = *p;
            if (after == 'o' || after == 'O' || after == 'r' || after == 'R' || after == '.' ||
                after == ' ' || after == 0xC2)
                return true;
        }
        before = c;
    }
    return false;
}

// A text as a reader reads it (readingForm()), in a buffer when it differs.
std::string_view readable(std::string_view text, std::string& buffer) {
    if (!needsReading(text)) return text;
    const QByteArray u = readingForm(QString::fromUtf8(text.data(), qsizetype(text.size()))).toUtf8();
    buffer.assign(u.constData(), std::size_t(u.size()));
    return buffer;
}

struct Utf8View {
    const unsigned char* p;
    const unsigned char* end;
    explicit Utf8View(std::string_view s)
        : p(reinterpret_cast<const unsigned char*>(s.data())), end(p + s.size()) {}
    [[nodiscard]] bool done() const { return p >= end; }
    char32_t folded() { return foldCase(next(p, end)); }
    // As a search reads it: case and marks folded.
    char32_t searchFolded() { return searchFold(next(p, end)); }
};

// A name read as the firm's lists read it (nameForm()), folded and a primary weight at a time: blanks
// around it skipped, a run of blanks inside it one blank, every letter but ñ without its marks.
inline bool isBlank(char32_t c) {
    return c < 0x80 ? (c == U' ' || (c >= 9 && c <= 13)) : QChar::isSpace(uint(c));
}

struct NameView {
    Utf8View v;
    bool pendingBlank = false;
    explicit NameView(std::string_view s) : v(s) {}
    // The next weight, or 0 at the name's end.
    std::uint32_t next() {
        for (;;) {
            if (v.done()) return 0;
            const char32_t c = v.folded();
            if (isBlank(c)) {
                pendingBlank = true;
                continue;
            }
            if (pendingBlank && started) {
                pendingBlank = false;
                held = c;
                return primary(U' ');
            }
            pendingBlank = false;
            started = true;
            return weightOf(c);
        }
    }
    // The weight of the letter read after a blank, once the blank's is given.
    std::uint32_t take() {
        if (held == 0) return next();
        const char32_t c = held;
        held = 0;
        return weightOf(c);
    }
    static std::uint32_t weightOf(char32_t c) { return primary(c == U'ñ' ? c : baseLetter(c)); }
    bool started = false;
    char32_t held = 0;
};

// A "like" pattern compiled once per statement: folded code points with markers for the
// wildcards, and the common shapes (exact, prefix, contains) recognised for a direct comparison.
constexpr char32_t kAnyRun = 0xFFFFFFFF; // %
constexpr char32_t kAnyOne = 0xFFFFFFFE; // _

struct Pattern {
    enum Shape { Exact, Prefix, Contains, General, Never } shape = General;
    std::u32string tokens;
    std::u32string literal; // the tokens without the wildcards, for the direct shapes
    // For a prefix or a part ending in a number sign typed so far: the literal with the sign as the
    // reading form writes it before a number, which matches too; and how long a start both share.
    std::u32string alternative;
    std::size_t shared = 0;
};

// Where a search's text ends in a number sign typed so far, at a word's start ("n.", "no", "nro",
// "n.º", "n o", a blank after them …): its place. The reading form writes the sign "nº" only once a
// number follows it, so the title "Ley No 24240" reads "ley nº 24240", and the text "ley no", typed on
// the way to it, must find it as "ley nº" does. "n" alone is the start of "nº" already.
std::optional<std::size_t> numberSignTypedSoFar(std::u32string_view literal) {
    static const QRegularExpression typedSoFar(
        QStringLiteral("^(?:\\.? ?(?:º\\.? ?)?|r(?:o\\.? ?)?|o\\.? ?| (?:o\\.? ?)?)$"));
    constexpr std::size_t kLongestSign = 7; // "n.º. " and "nro. " and their kin
    for (std::size_t at = literal.size(); at-- > 0 && literal.size() - at <= kLongestSign;) {
        if (literal[at] != U'n' || (at > 0 && isWordCharacter(literal[at - 1]))) continue;
        const std::u32string_view rest = literal.substr(at + 1);
        if (!rest.empty() &&
            typedSoFar.match(QString::fromUcs4(rest.data(), qsizetype(rest.size()))).hasMatch())
            return at;
    }
    return std::nullopt;
}

Pattern compile(std::string_view typed, char32_t escape) {
    Pattern out;
    std::string buffer;
    const std::string_view pattern = readable(typed, buffer);
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    const auto* end = p + pattern.size();
    while (p < end) {
        char32_t c = next(p, end);
        if (escape != 0 && c == escape) {
            if (p >= end) {
                out.shape = Pattern::Never; // a dangling escape matches nothing
                return out;
            }
            out.tokens += searchFold(next(p, end));
        } else if (c == U'%') {
            if (out.tokens.empty() || out.tokens.back() != kAnyRun) out.tokens += kAnyRun;
        } else if (c == U'_') {
            out.tokens += kAnyOne;
        } else {
            out.tokens += searchFold(c);
        }
    }
    const auto& t = out.tokens;
    const bool leading = !t.empty() && t.front() == kAnyRun;
    const bool trailing = t.size() > std::size_t(leading) && t.back() == kAnyRun;
    out.literal = t.substr(leading ? 1 : 0, t.size() - std::size_t(leading) - std::size_t(trailing));
    const bool plain = out.literal.find(kAnyRun) == std::u32string::npos &&
                       out.literal.find(kAnyOne) == std::u32string::npos;
    if (!plain)
        out.shape = Pattern::General;
    else if (!leading && !trailing)
        out.shape = Pattern::Exact;
    else if (!leading)
        out.shape = Pattern::Prefix;
    else if (trailing)
        out.shape = Pattern::Contains;
    else
        out.shape = Pattern::General; // '%text': rare, the general matcher serves
    out.shared = out.literal.size();
    if (out.shape == Pattern::Prefix || out.shape == Pattern::Contains)
        if (const auto at = numberSignTypedSoFar(out.literal)) {
            out.alternative = out.literal.substr(0, *at) + U"nº";
            out.shared = *at + 1;
        }
    return out;
}

// The folded text, in a buffer reused from row to row.
std::u32string_view foldedText(std::string_view stored) {
    thread_local std::string read;
    const std::string_view text = readable(stored, read);
    thread_local std::u32string buffer;
    if (buffer.size() < text.size()) buffer.resize(text.size()); // never more code points than bytes
    char32_t* out = buffer.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c);
            ++p;
        } else {
            *out++ = searchFold(next(p, end));
        }
    }
    return std::u32string_view(buffer.data(), std::size_t(out - buffer.data()));
}

// Wildcard matching with one backtrack point per '%': linear in practice, never recursive.
bool matchGeneral(std::u32string_view tok, std::u32string_view text) {
    std::size_t p = 0, t = 0, star = std::u32string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < tok.size() && (tok[p] == kAnyOne || tok[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < tok.size() && tok[p] == kAnyRun) {
            star = p++;
            mark = t;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < tok.size() && tok[p] == kAnyRun)
        ++p;
    return p == tok.size();
}

bool matches(const Pattern& pattern, std::string_view text) {
    if (pattern.shape == Pattern::Never) return false;
    const std::u32string_view folded = foldedText(text);
    const std::u32string_view literal = pattern.literal;
    switch (pattern.shape) {
    case Pattern::Exact:
        return folded == literal;
    case Pattern::Prefix:
        return folded.substr(0, literal.size()) == literal ||
               (!pattern.alternative.empty() &&
                folded.substr(0, pattern.alternative.size()) == pattern.alternative);
    case Pattern::Contains:
        return folded.find(literal) != std::u32string_view::npos ||
               (!pattern.alternative.empty() &&
                folded.find(pattern.alternative) != std::u32string_view::npos);
    default:
        return matchGeneral(pattern.tokens, folded);
    }
}

void sqlLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // like(pattern, text [, escape]) as SQLite calls it for "text like pattern".
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* compiled = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!compiled) {
        char32_t escape = 0;
        if (argc == 3) {
            const auto* e = sqlite3_value_text(argv[2]);
            const int n = sqlite3_value_bytes(argv[2]);
            if (!e || n == 0) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            const unsigned char* ep = e;
            escape = next(ep, e + n);
        }
        const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        auto owned = std::make_unique<Pattern>(compile(
            std::string_view(pattern ? pattern : "", std::size_t(sqlite3_value_bytes(argv[0]))), escape));
        compiled = owned.get();
        // SQLite keeps it while the pattern argument stays the same (a bound value: the whole run).
        sqlite3_set_auxdata(ctx, 0, owned.release(), [](void* p) { delete static_cast<Pattern*>(p); });
        compiled = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!compiled) {
            // Not retained (out of memory): compile for this row only.
            const auto* again = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            const Pattern once = compile(
                std::string_view(again ? again : "", std::size_t(sqlite3_value_bytes(argv[0]))), escape);
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(
                ctx,
                matches(once, std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(argv[1])))));
            return;
        }
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(
        ctx, matches(*compiled, std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(argv[1]))))
                 ? 1
                 : 0);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8Of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        appendUtf8(out, c);
    return out;
}

void sqlSearchKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string key =
        searchKey(std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(argv[0]))));
    sqlite3_result_text64(ctx, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

thread_local std::uint64_t t_sortKeysMade = 0;

void sqlNameSortKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view name(text ? text : "", std::size_t(sqlite3_value_bytes(argv[0])));
    // A list sorted by court asks for the keys of the same few names on every row (a due list, a
    // round): each name's key is made once and kept, for up to kKept names (then they all go).
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    constexpr std::size_t kKept = 1024, kLongestKept = 160;
    thread_local std::unordered_map<std::string, std::string, Hash, std::equal_to<>> kept;
    auto it = kept.find(name);
    if (it == kept.end()) {
        ++t_sortKeysMade;
        if (name.size() > kLongestKept) {
            const std::string key = nameSortKey(name);
            sqlite3_result_blob64(ctx, key.data(), key.size(), SQLITE_TRANSIENT);
            return;
        }
        if (kept.size() >= kKept) kept.clear();
        it = kept.emplace(std::string(name), nameSortKey(name)).first;
    }
    sqlite3_result_blob64(ctx, it->second.data(), it->second.size(), SQLITE_TRANSIENT);
}

void sqlLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const auto* end = p + sqlite3_value_bytes(argv[0]);
    out.reserve(std::size_t(end - p));
    while (p < end)
        appendUtf8(out, foldCase(next(p, end)));
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int collateEs(void*, int an, const void* a, int bn, const void* b) {
    return compare(std::string_view(static_cast<const char*>(a), std::size_t(an)),
                   std::string_view(static_cast<const char*>(b), std::size_t(bn)));
}

int collateNames(void*, int an, const void* a, int bn, const void* b) {
    return compareNames(std::string_view(static_cast<const char*>(a), std::size_t(an)),
                        std::string_view(static_cast<const char*>(b), std::size_t(bn)));
}

} // namespace

char32_t foldCase(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c < 0x100) return c;
    if (c < 0x180) {
        // Latin Extended-A: mostly upper/lower pairs at even/odd, with a shifted run in the middle.
        if (c == 0x130) return U'i';
        if (c == 0x178) return 0xFF;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c > 0xFFFF) return c;
    return char32_t(QChar(char16_t(c)).toCaseFolded().unicode());
}

char32_t searchFold(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return baseLetter(foldCase(c));
}

QString caseFolded(const QString& text) {
    const QList<uint> points = text.toUcs4();
    std::u32string folded;
    folded.reserve(std::size_t(points.size()));
    for (const uint c : points)
        folded += foldCase(char32_t(c));
    return QString::fromUcs4(folded.data(), qsizetype(folded.size()));
}

QString readingForm(const QString& text) {
    const QByteArray u = text.toUtf8();
    if (!needsReading(std::string_view(u.constData(), std::size_t(u.size())))) return text;
    return readingFormInFull(text);
}

QString readingFormInFull(const QString& text) {
    // What no reader sees goes first, so that the letters on either side of it compose; a blank of
    // any kind is one blank.
    const auto visible = [](const QString& from) {
        std::u32string kept;
        for (const uint point : from.toUcs4()) {
            const char32_t c = char32_t(point);
            if (unseen(c)) continue;
            kept += blank(c) ? U' ' : c;
        }
        return QString::fromUcs4(kept.data(), qsizetype(kept.size()));
    };
    const QString seen = visible(text);
    // Composed, and the compatibility forms folded (full-width letters, ligatures, the numero sign,
    // every kind of space), but º and ª, which that would make letters.
    QString composed;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= seen.size(); ++i) {
        if (i < seen.size() && seen[i] != QChar(0xBA) && seen[i] != QChar(0xAA)) continue;
        composed += seen.mid(from, i - from).normalized(QString::NormalizationForm_KC);
        if (i < seen.size()) composed += seen[i];
        from = i + 1;
    }
    // A compatibility form may fold into what no reader sees (a half-width Hangul filler).
    QString out = visible(composed);
    // One number sign before a number, however it is written.
    static const QRegularExpression numberSign(QStringLiteral(
        "(?<![\\p{L}\\p{N}])([Nn])(?:\\.? ?[º°]\\.?|[Rr][Oo]\\.?|[Oo]\\.?| [Oo]\\.?) ?(?=[0-9])"));
    out.replace(numberSign, QStringLiteral("\\1º "));
    // The degree sign after a number or a word's N is the ordinal that looks like it ("1°", "N°").
    static const QRegularExpression degree(QStringLiteral("(?<=\\p{Nd})°|(?<![\\p{L}\\p{N}])([Nn]\\.? ?)°"));
    out.replace(degree, QStringLiteral("\\1º"));
    return out;
}

QString nameForm(const QString& name) {
    const QList<uint> points = readingForm(name).simplified().toUcs4();
    std::u32string form;
    form.reserve(std::size_t(points.size()));
    for (const uint point : points) {
        const char32_t c = char32_t(point);
        // Ñ is a letter of its own; every other letter loses its marks, in its own case.
        const char32_t lower = foldCase(c);
        const char32_t base = lower == U'ñ' ? lower : baseLetter(lower);
        if (base == lower)
            form += c;
        else
            form += lower == c ? base : char32_t(QChar::toUpper(uint(base)));
    }
    return QString::fromUcs4(form.data(), qsizetype(form.size()));
}

std::string nameSortKey(std::string_view stored) {
    std::string buffer;
    const std::string_view name = readable(stored, buffer);
    // The sort key of the name's form: its primary weights (plus one), as sortKey() writes those of
    // a text without marks.
    std::string out;
    out.reserve(name.size() * 2);
    NameView v(name);
    for (std::uint32_t w = v.take(); w != 0; w = v.take()) {
        const std::uint32_t k = w + 1;
        if (k < 0x8000) {
            out += char((k >> 8) & 0xFF);
        } else {
            out += char(0x80 | ((k >> 16) & 0x7F));
            out += char((k >> 8) & 0xFF);
        }
        out += char(k & 0xFF);
    }
    return out;
}

int compareNames(std::string_view storedA, std::string_view storedB) {
    std::string bufferA, bufferB;
    NameView x(readable(storedA, bufferA)), y(readable(storedB, bufferB));
    for (;;) {
        const std::uint32_t wx = x.take(), wy = y.take();
        if (wx != wy) return wx < wy ? -1 : 1;
        if (wx == 0) return 0;
    }
}

bool equalsIgnoringCase(std::string_view storedA, std::string_view storedB) {
    std::string bufferA, bufferB;
    Utf8View x(readable(storedA, bufferA)), y(readable(storedB, bufferB));
    while (!x.done() && !y.done())
        if (x.folded() != y.folded()) return false;
    return x.done() && y.done();
}

bool equalsIgnoringCase(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return equalsIgnoringCase(std::string_view(x.constData(), std::size_t(x.size())),
                              std::string_view(y.constData(), std::size_t(y.size())));
}

int compare(std::string_view storedA, std::string_view storedB) {
    // Fast path: identical bytes.
    if (storedA.size() == storedB.size() && std::memcmp(storedA.data(), storedB.data(), storedA.size()) == 0)
        return 0;
    std::string bufferA, bufferB;
    Utf8View x(readable(storedA, bufferA)), y(readable(storedB, bufferB));
    int tie = 0; // first accent difference, used only when the base letters are all equal
    while (!x.done() && !y.done()) {
        char32_t cx = x.folded(), cy = y.folded();
        if (cx == cy) continue;
        std::uint32_t px = primary(cx), py = primary(cy);
        if (px != py) return px < py ? -1 : 1;
        if (tie == 0) tie = cx < cy ? -1 : 1;
    }
    if (!x.done()) return 1;
    if (!y.done()) return -1;
    return tie;
}

int compare(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return compare(std::string_view(x.constData(), std::size_t(x.size())),
                   std::string_view(y.constData(), std::size_t(y.size())));
}

bool like(std::string_view pattern, std::string_view text, char32_t escape) {
    return matches(compile(pattern, escape), text);
}

std::string searchKey(std::string_view stored) {
    std::string buffer;
    const std::string_view text = readable(stored, buffer);
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += char((c >= 'A' && c <= 'Z') ? c + 32 : c);
            ++p;
        } else {
            appendUtf8(out, searchFold(next(p, end)));
        }
    }
    return out;
}

std::string sortKey(std::string_view stored) {
    std::string buffer;
    const std::string_view text = readable(stored, buffer);
    // The primary weights (plus one, so that the zero separator sorts below every letter), then,
    // only when a letter stands for another one (an accented vowel for its plain one), the zero
    // separator and the folded code points that break ties: a text of plain letters alone sorts
    // before every text of the same weights with accents, as its missing tail does. Every value in
    // two bytes below 0x8000 and in three bytes with the top bit set above it, most significant
    // first, so that the bytes compare as the values and no value is the start of another.
    const auto put = [](std::string& out, std::uint32_t w) {
        if (w < 0x8000) {
            out += char((w >> 8) & 0xFF);
        } else {
            out += char(0x80 | ((w >> 16) & 0x7F));
            out += char((w >> 8) & 0xFF);
        }
        out += char(w & 0xFF);
    };
    std::string out;
    out.reserve(text.size() * 2 + 2);
    std::string ties;
    bool plain = true;
    Utf8View v(text);
    while (!v.done()) {
        const char32_t c = v.folded();
        const std::uint32_t weight = primary(c);
        put(out, weight + 1);
        put(ties, std::uint32_t(c));
        // Only the accented letters share the weight of another letter (ñ has its own).
        plain = plain && (weight == std::uint32_t(c) * 2 || weight == std::uint32_t(U'n') * 2 + 1);
    }
    if (plain) return out;
    put(out, 0);
    return out + ties;
}

QString searchKey(const QString& text) {
    const QByteArray u = text.toUtf8();
    const std::string key = searchKey(std::string_view(u.constData(), std::size_t(u.size())));
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

namespace {

// The keys that begin with a prefix lie below the prefix with its last letter raised by one: UTF-8
// keeps the order of the code points byte for byte. None above the last code point.
std::optional<std::string> keysBelow(std::u32string above) {
    char32_t& last = above.back();
    if (last >= 0x10FFFF) return std::nullopt;
    last = (last == 0xD7FF) ? 0xE000 : last + 1;
    return utf8Of(above);
}

} // namespace

KeyMatch keyMatch(std::string_view pattern, char32_t escape) {
    const Pattern p = compile(pattern, escape);
    KeyMatch out;
    switch (p.shape) {
    case Pattern::Exact:
        out.kind = KeyMatch::Equal;
        out.low = utf8Of(p.literal);
        break;
    case Pattern::Prefix: {
        if (p.literal.empty()) break; // '%' alone: every text
        const std::optional<std::string> high = keysBelow(p.literal);
        if (!high) break;
        out.kind = KeyMatch::Prefix;
        out.low = utf8Of(p.literal);
        out.high = *high;
        if (!p.alternative.empty()) {
            out.alternative = utf8Of(p.alternative);
            out.alternativeHigh = keysBelow(p.alternative).value_or(std::string());
        }
        break;
    }
    case Pattern::Contains:
        if (p.literal.empty()) break;
        out.kind = KeyMatch::Contains;
        out.low = utf8Of(p.literal);
        out.alternative = utf8Of(p.alternative);
        break;
    default:
        break;
    }
    out.shared = utf8Of(std::u32string_view(p.literal).substr(0, p.shared));
    return out;
}

std::vector<std::int64_t> trigrams(std::string_view stored, bool padded) {
    std::vector<std::int64_t> out;
    std::string buffer;
    Utf8View v(readable(stored, buffer));
    std::u32string letters;
    while (!v.done())
        letters += v.searchFolded();
    if (padded && !letters.empty()) letters += std::u32string(2, U'\0');
    for (std::size_t i = 0; i + 2 < letters.size(); ++i)
        out.push_back((std::int64_t(letters[i]) << 42) | (std::int64_t(letters[i + 1]) << 21) |
                      std::int64_t(letters[i + 2]));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::pair<std::int64_t, std::int64_t> trigramsBeginningWith(std::string_view stored) {
    std::string buffer;
    Utf8View v(readable(stored, buffer));
    std::int64_t first = 0;
    int shift = 42;
    while (!v.done() && shift >= 21) {
        first |= std::int64_t(v.searchFolded()) << shift;
        shift -= 21;
    }
    return {first, first + (std::int64_t(1) << (shift + 21)) - 1};
}

namespace {

// What the grams stored in a firm's file were made with: changing any of this leaves titles that
// the searches no longer find, so it never changes.
bool separates(char32_t c) {
    return c < 0x80 && !(c >= U'a' && c <= U'z') && !(c >= U'0' && c <= U'9');
}

std::uint64_t pairWeight(char32_t a, char32_t b) {
    const std::uint64_t mixed = ((std::uint64_t(a) << 21) | std::uint64_t(b)) * 0x9E3779B97F4A7C15ULL;
    return (separates(a) || separates(b) ? (std::uint64_t(1) << 32) : 0) | (mixed >> 32);
}

// The letters of a word's end kept as grams of their own, with the space after them.
constexpr std::size_t kWordEnd = 6;

std::int64_t longGram(std::u32string_view letters) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char32_t c : letters)
        h = (h ^ std::uint64_t(c)) * 0x100000001b3ULL;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
    return std::int64_t(h | (std::uint64_t(1) << 63));
}

// The grams of the folded letters of a search key.
std::vector<Gram> gramsOfLetters(std::u32string letters, bool padded) {
    std::vector<Gram> out;
    const std::size_t length = letters.size();
    if (padded && !letters.empty()) letters += std::u32string(2, U'\0');
    if (letters.size() < 3) return out;
    // A longer gram with the padding in it would be looked for by no search: none is kept.
    const auto add = [&](std::size_t at, std::size_t span) {
        if (span == 3)
            out.push_back({(std::int64_t(letters[at]) << 42) | (std::int64_t(letters[at + 1]) << 21) |
                               std::int64_t(letters[at + 2]),
                           int(at), 3});
        else if (at + span <= length)
            out.push_back({longGram(std::u32string_view(letters).substr(at, span)), int(at), int(span)});
    };
    // Pairs i < j of letter pairs with every pair between them lighter than both: a stack of the
    // pairs still seen from the right, heaviest at the bottom, finds each in one pass.
    const std::size_t pairs = letters.size() - 1;
    std::vector<std::uint64_t> weight(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        weight[i] = pairWeight(letters[i], letters[i + 1]);
    std::vector<std::size_t> seen;
    for (std::size_t j = 0; j < pairs; ++j) {
        while (!seen.empty() && weight[seen.back()] < weight[j]) {
            add(seen.back(), j - seen.back() + 2);
            seen.pop_back();
        }
        if (!seen.empty()) {
            add(seen.back(), j - seen.back() + 2);
            if (weight[seen.back()] == weight[j]) seen.pop_back();
        }
        seen.push_back(j);
    }
    // A word's end: its last three to kWordEnd letters with the space or sign after it, which the
    // pairs' weights alone make a gram only when the word's last pair is not its heaviest.
    for (std::size_t end = 3; end < length; ++end) {
        if (!separates(letters[end])) continue;
        for (std::size_t kept = 1; kept <= kWordEnd && kept <= end && !separates(letters[end - kept]); ++kept)
            if (kept >= 3) add(end - kept, kept + 1);
    }
    return out;
}

} // namespace

std::vector<Gram> grams(std::string_view stored, bool padded) {
    std::string buffer;
    Utf8View v(readable(stored, buffer));
    std::u32string letters;
    while (!v.done())
        letters += v.searchFolded();
    return gramsOfLetters(std::move(letters), padded);
}

std::vector<Gram> gramsOfKey(std::string_view key, bool padded) {
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const auto* end = p + key.size();
    std::u32string letters;
    while (p < end)
        letters += next(p, end);
    return gramsOfLetters(std::move(letters), padded);
}

namespace {

// es_trigramas(text): the table-valued function that lists the grams of a text, trigrams and
// longer ones (grams()), for the triggers that keep a title index and for the steps that fill one.
struct TrigramTable {
    sqlite3_vtab base{};
};
struct TrigramCursor {
    sqlite3_vtab_cursor base{};
    std::vector<std::int64_t> values;
    std::size_t at = 0;
};

int trigramConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value INTEGER, texto HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    // Safe in triggers and views: it reads nothing but its argument.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *out = &(new TrigramTable)->base;
    return SQLITE_OK;
}

int trigramDisconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<TrigramTable*>(table);
    return SQLITE_OK;
}

int trigramBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Only "texto = ?" (the function's argument) makes rows; without it there are none.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == 1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!c.usable) return SQLITE_CONSTRAINT;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 10;
            info->estimatedRows = 40;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int trigramOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new TrigramCursor)->base;
    return SQLITE_OK;
}

int trigramClose(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<TrigramCursor*>(cursor);
    return SQLITE_OK;
}

int trigramFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<TrigramCursor*>(cursor);
    c->values.clear();
    c->at = 0;
    if (idxNum == 1 && argc == 1 && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        for (const Gram& g :
             grams(std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(argv[0]))), true))
            c->values.push_back(g.value);
        std::sort(c->values.begin(), c->values.end());
        c->values.erase(std::unique(c->values.begin(), c->values.end()), c->values.end());
    }
    return SQLITE_OK;
}

int trigramNext(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<TrigramCursor*>(cursor)->at;
    return SQLITE_OK;
}

int trigramEof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<TrigramCursor*>(cursor);
    return c->at >= c->values.size();
}

int trigramColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int column) {
    const auto* c = reinterpret_cast<TrigramCursor*>(cursor);
    if (column == 0) sqlite3_result_int64(ctx, c->values[c->at]);
    return SQLITE_OK;
}

int trigramRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = sqlite3_int64(reinterpret_cast<TrigramCursor*>(cursor)->at);
    return SQLITE_OK;
}

sqlite3_module trigramModule() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous only: it is never made a table of the file
    m.xConnect = trigramConnect;
    m.xBestIndex = trigramBestIndex;
    m.xDisconnect = trigramDisconnect;
    m.xDestroy = trigramDisconnect;
    m.xOpen = trigramOpen;
    m.xClose = trigramClose;
    m.xFilter = trigramFilter;
    m.xNext = trigramNext;
    m.xEof = trigramEof;
    m.xColumn = trigramColumn;
    m.xRowid = trigramRowid;
    return m;
}

} // namespace

std::uint64_t sortKeysMadeByStatements() {
    return t_sortKeysMade;
}

int registerOn(sqlite3* db) {
    int rc = sqlite3_create_collation_v2(db, "ES", SQLITE_UTF8, nullptr, collateEs, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_collation_v2(db, "ES_NOMBRE", SQLITE_UTF8, nullptr, collateNames, nullptr);
    if (rc != SQLITE_OK) return rc;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    rc = sqlite3_create_function_v2(db, "es_clave", 1, flags | SQLITE_INNOCUOUS, nullptr, sqlSearchKey,
                                    nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_function_v2(db, "es_orden", 1, flags | SQLITE_INNOCUOUS, nullptr, sqlNameSortKey,
                                    nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    static const sqlite3_module trigramsOfText = trigramModule();
    rc = sqlite3_create_module_v2(db, "es_trigramas", &trigramsOfText, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // lower() folds every letter, as the SQL of a database server does: the engine's own folds only
    // the ASCII letters, so that "lower(a) = lower(?)" would still tell Í from í.
    rc = sqlite3_create_function_v2(db, "lower", 1, flags | SQLITE_INNOCUOUS, nullptr, sqlLower, nullptr,
                                    nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function_v2(db, "like", 3, flags, nullptr, sqlLike, nullptr, nullptr, nullptr);
}

} // namespace data::spanish
