#include "SearchKeys.h"

#include "Schema.h"
#include "SpanishText.h"

#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <tuple>
#include <utility>
#include <vector>

namespace data {

namespace {

enum class Kind { Word, String, Number, Param, OtherParam, Punct };

struct Token {
    Kind kind;
    qsizetype start;
    qsizetype end;
    QString text; // words lower-case and unquoted, string contents unescaped, punctuation as written
    bool quoted = false;
    [[nodiscard]] bool is(const char* keyword) const {
        return kind == Kind::Word && !quoted && text == QLatin1String(keyword);
    }
    [[nodiscard]] bool isPunct(const char* p) const {
        return kind == Kind::Punct && text == QLatin1String(p);
    }
};

std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto wordChar = [&](qsizetype k) {
        return k < n && (s[k].isLetterOrNumber() || s[k] == u'_' || s[k] == u'$');
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = s.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar closing = c == u'[' ? QChar(u']') : c;
            Token t{c == u'\'' ? Kind::String : Kind::Word, i, n, {}, c != u'\''};
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == closing) {
                    if (closing != u']' && j + 1 < n && s[j + 1] == closing) {
                        t.text += closing;
                        j += 2;
                        continue;
                    }
                    break;
                }
                t.text += s[j++];
            }
            t.end = j < n ? j + 1 : n;
            if (t.kind == Kind::Word) t.text = t.text.toLower();
            out.push_back(t);
            i = t.end;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'.'))
                ++j;
            out.push_back({Kind::Number, i, j, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (wordChar(j))
                ++j;
            out.push_back({Kind::Word, i, j, s.mid(i, j - i).toLower()});
            i = j;
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < n && s[j].isDigit())
                ++j;
            out.push_back({j > i + 1 ? Kind::OtherParam : Kind::Param, i, j, s.mid(i, j - i)});
            i = j;
        } else if ((c == u':' || c == u'@' || c == u'$') && i + 1 < n &&
                   (s[i + 1].isLetter() || s[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (wordChar(j))
                ++j;
            out.push_back({Kind::OtherParam, i, j, s.mid(i, j - i)});
            i = j;
        } else {
            static const char* const pairs[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            qsizetype len = 1;
            for (const char* p : pairs)
                if (i + 1 < n && s[i] == QLatin1Char(p[0]) && s[i + 1] == QLatin1Char(p[1])) len = 2;
            out.push_back({Kind::Punct, i, i + len, s.mid(i, len)});
            i += len;
        }
    }
    return out;
}

bool isKeyword(const Token& t) {
    static const QSet<QString> words = {
        QStringLiteral("where"),    QStringLiteral("order"),   QStringLiteral("group"),
        QStringLiteral("by"),       QStringLiteral("limit"),   QStringLiteral("join"),
        QStringLiteral("inner"),    QStringLiteral("left"),    QStringLiteral("cross"),
        QStringLiteral("on"),       QStringLiteral("set"),     QStringLiteral("values"),
        QStringLiteral("having"),   QStringLiteral("union"),   QStringLiteral("natural"),
        QStringLiteral("default"),  QStringLiteral("select"),  QStringLiteral("as"),
        QStringLiteral("using"),    QStringLiteral("indexed"), QStringLiteral("not"),
        QStringLiteral("returning")};
    return t.kind == Kind::Word && !t.quoted && words.contains(t.text);
}

// What the statement reads and writes: its tables, their aliases, and whether the keyed rewrite
// can name the one table's row id without ambiguity.
struct Shape {
    QStringList tables;
    QSet<QString> namesOfTheTable; // the one table's name and alias, lower-case
    bool simple = true;            // one table, no sub-select, no NOT, positional parameters only
    int params = 0;
};

Shape shapeOf(const std::vector<Token>& t) {
    Shape shape;
    int selects = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].is("select")) ++selects;
        if (t[i].is("not")) shape.simple = false;
        if (t[i].kind == Kind::OtherParam) shape.simple = false;
        if (t[i].kind == Kind::Param) ++shape.params;
        const bool introducesTable =
            t[i].is("from") || t[i].is("join") || t[i].is("into") || t[i].is("update");
        if (!introducesTable || i + 1 >= t.size() || t[i + 1].kind != Kind::Word || isKeyword(t[i + 1]))
            continue;
        std::size_t k = i + 1;
        if (k + 2 < t.size() && t[k + 1].isPunct(".")) k += 2; // main.table
        shape.tables << t[k].text;
        shape.namesOfTheTable.insert(t[k].text);
        std::size_t next = k + 1;
        if (next < t.size() && t[next].is("as")) ++next;
        if (next < t.size() && t[next].kind == Kind::Word && !isKeyword(t[next])) {
            shape.namesOfTheTable.insert(t[next].text);
            ++next;
        }
        if (next < t.size() && t[next].isPunct(",")) shape.simple = false;
    }
    if (selects > 1 || shape.tables.size() != 1) shape.simple = false;
    return shape;
}

QSet<QString> textColumnsOf(const QStringList& tables) {
    QSet<QString> out;
    for (const auto& def : schema::tables()) {
        if (!tables.isEmpty() && !tables.contains(QString::fromLatin1(def.name).toLower())) continue;
        for (const auto& c : def.columns)
            if (c.type == FieldType::Text) out.insert(QString::fromLatin1(c.name).toLower());
    }
    return out;
}

// Whether the statement is a select whose own table (its first "from", outside every sub-select) is
// `table`.
bool selectsFromItsFirstTable(const std::vector<Token>& t, const QString& table) {
    if (t.empty() || !t[0].is("select")) return false;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")")) --depth;
        if (depth == 0 && t[i].is("from")) {
            const std::size_t k = i + 3 < t.size() && t[i + 2].isPunct(".") ? i + 3 : i + 1;
            return t[k].kind == Kind::Word && t[k].text == table;
        }
    }
    return false;
}

bool hasColumn(const QString& table, const QString& column) {
    if (const schema::TableDef* def = schema::table(table))
        for (const auto& c : def->columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The date columns of the statement's tables (of every table when it names none), lower-case.
QSet<QString> dateColumnsOf(const QStringList& tables) {
    QSet<QString> out;
    for (const auto& def : schema::tables()) {
        if (!tables.isEmpty() && !tables.contains(QString::fromLatin1(def.name).toLower())) continue;
        for (const auto& c : def.columns)
            if (c.type == FieldType::Date || c.type == FieldType::DateTime)
                out.insert(QString::fromLatin1(c.name).toLower());
    }
    return out;
}

bool endsPredicate(const std::vector<Token>& t, std::size_t i) {
    if (i >= t.size()) return true;
    const Token& x = t[i];
    return x.isPunct(")") || x.isPunct(";") || x.is("and") || x.is("or") || x.is("order") || x.is("group") ||
           x.is("limit") || x.is("having") || x.is("union");
}

// The token of the value a column (at i) is compared with, when the comparison is one a copied column
// of the key tables answers (the column, an operator, a value, the predicate's end); else 0.
std::size_t copiedComparison(const std::vector<Token>& t, std::size_t i) {
    std::size_t value = i + 2;
    if (value < t.size() && t[value].isPunct("-")) ++value;
    static const char* const comparisons[] = {"=", "==", "<", "<=", ">", ">=", "<>", "!="};
    bool compared = false;
    for (const char* op : comparisons)
        compared = compared || (i + 1 < t.size() && t[i + 1].isPunct(op));
    if (compared && value < t.size() &&
        (t[value].kind == Kind::Param || t[value].kind == Kind::Number || t[value].kind == Kind::String) &&
        endsPredicate(t, value + 1))
        return value;
    return 0;
}

// A date column (at i, its qualifier from `first`) compared with one day ("= ?") or bounded ("d >= ?"),
// with the other bound when the comparison after it holds it ("d >= ? and d <= ?", the same column
// written the same way): the column's and the values' tokens of each comparison; none for "<>".
struct DateBounds {
    int count = 0;
    std::size_t column[2] = {0, 0}, value[2] = {0, 0};
};

DateBounds dateBoundsAt(const std::vector<Token>& t, std::size_t i, std::size_t first) {
    DateBounds out;
    const std::size_t value = copiedComparison(t, i);
    if (!value) return out;
    out.count = 1;
    out.column[0] = i;
    out.value[0] = value;
    // The same column, written as the first (with its qualifier, if any), after "and".
    const std::size_t width = i - first;
    const std::size_t next = value + 1, column = next + 1 + width;
    bool same = next < t.size() && t[next].is("and") && column < t.size();
    for (std::size_t k = 0; same && k <= width; ++k)
        same = t[next + 1 + k].kind == t[first + k].kind && t[next + 1 + k].text == t[first + k].text;
    const bool below = t[i + 1].isPunct(">") || t[i + 1].isPunct(">=");
    const bool above = t[i + 1].isPunct("<") || t[i + 1].isPunct("<=");
    if (same && (below || above)) {
        if (const std::size_t second = copiedComparison(t, column)) {
            const bool otherSide = below ? (t[column + 1].isPunct("<") || t[column + 1].isPunct("<="))
                                         : (t[column + 1].isPunct(">") || t[column + 1].isPunct(">="));
            if (otherSide) {
                out.count = 2;
                out.column[1] = column;
                out.value[1] = second;
                return out;
            }
        }
    }
    if (t[i + 1].isPunct("<>") || t[i + 1].isPunct("!=")) out.count = 0;
    return out;
}

QString quotedName(const char* name) {
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

std::string utf8(const QString& s) {
    const QByteArray u = s.toUtf8();
    return std::string(u.constData(), std::size_t(u.size()));
}

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString && !v.isNull();
}

const QString kKeysAlias = QStringLiteral("\"__claves\"");

QString keyAliasColumn(const QString& column) {
    return QStringLiteral("\"__clave_%1\"").arg(column.toLower());
}

// A copied date is kept in the keys as text, the date as the program reads it, in a column declared
// as its table's, whose affinity has a comparison try the text of each key read, and the value it is
// compared with, as numbers first: a tenth of the time of a list that reads every key (400,000 of
// them in a large firm's first seconds after an update, before its listing's index stands). Read
// whole, the keys compare their date as it stands ("+" takes the affinity off), which keeps the keys
// whose date the row's own test keeps: that test, which has the last word, compares the same text
// (es_fecha() of the row's date) without affinity. Through an index the comparison stays as it is,
// so that the index finds its range.
QString withoutItsAffinity(const schema::SearchKeyTable& keys, const char* column) {
    return schema::isDateColumn(QLatin1String(keys.table), QLatin1String(column)) ? QStringLiteral("+")
                                                                                    : QString();
}

// "select * from <table> [[as] alias] ... order by <column> ..." where the column keeps a sort key:
// the key table joins the statement, so that its sort-key index gives the order and SQLite returns
// the first rows without sorting all of them first; the conditions on searched columns read the
// keys of the joined row. The same where the sort terms are copied columns and a condition names
// one value of the column with the sort key (one court, by date and number): its index gives the
// order from that value on. Everything else in the statement stays as it is.
struct OrderedByKey {
    struct Term {
        std::size_t first = 0, last = 0; // the term's tokens (with its qualifier)
        QString keyColumn;               // what it reads in the key table
    };
    std::size_t star = 0;        // the '*' after select
    std::size_t fromFirst = 0;   // "from"
    std::size_t fromLast = 0;    // the table or its alias
    std::vector<Term> terms;     // the sort terms the key table answers
    QString qualifier;           // the name the statement gives the table
    bool bySortKey = false;      // the first term is the column with the sort key
    bool byListingOrder = false; // the terms are a listing order of copied columns (a date, a number)
    bool everyTerm = true;       // the key table answers every sort term
    std::size_t orderFirst = 0;  // "order"
    std::size_t orderEnd = 0;    // the token after the last sort term
    int conditions = 0;          // the conditions of the where clause, joined by and/or; -1 when grouped
};

// The column of the list that a (lower-case) word of the statement names, if any.
const char* columnNamed(const std::vector<const char*>& columns, const QString& word) {
    for (const char* c : columns)
        if (word == QString::fromLatin1(c).toLower()) return c;
    return nullptr;
}

bool named(const std::vector<const char*>& columns, const QString& word) {
    return columnNamed(columns, word) != nullptr;
}

// The key table's column that holds what a column of the table holds, if any: the sort key of an
// order column, a copied column, or the row id for the table's own key.
QString keyColumnFor(const schema::SearchKeyTable& keys, const QString& word) {
    if (const char* c = columnNamed(keys.orderColumns, word)) return schema::sortKeyColumn(QLatin1String(c));
    if (named(keys.copiedColumns, word)) return word;
    if (const schema::TableDef* def = schema::table(QLatin1String(keys.table)))
        for (const auto& c : def->columns)
            if (c.autoNumber && word == QString::fromLatin1(c.name).toLower()) return QStringLiteral("id");
    return {};
}

std::optional<OrderedByKey> orderedByKey(const std::vector<Token>& t, const schema::SearchKeyTable& keys) {
    if (keys.orderColumns.empty() || t.size() < 7 || !t[0].is("select") || !t[1].isPunct("*") ||
        !t[2].is("from") || t[3].kind != Kind::Word || isKeyword(t[3]) || (t.size() > 4 && t[4].isPunct(".")))
        return std::nullopt;
    OrderedByKey out;
    out.star = 1;
    out.fromFirst = 2;
    out.fromLast = 3;
    out.qualifier = t[3].text;
    std::size_t next = 4;
    if (next < t.size() && t[next].is("as")) ++next;
    if (next < t.size() && t[next].kind == Kind::Word && !isKeyword(t[next])) {
        out.fromLast = next;
        out.qualifier = t[next].text;
    }
    int depth = 0;
    bool inWhere = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")")) --depth;
        if (t[i].is("group") || t[i].is("union") || t[i].is("rowid")) return std::nullopt;
        if (t[i].is("where")) {
            inWhere = true;
            out.conditions = 1;
        }
        if (inWhere && (t[i].is("and") || t[i].is("or"))) ++out.conditions;
        if (inWhere && t[i].isPunct("(")) out.conditions = -1; // grouped conditions: never all keys
        if (t[i].is("order")) inWhere = false;
        if (depth != 0 || !t[i].is("order") || i + 2 >= t.size() || !t[i + 1].is("by")) continue;
        // Each term of the form [qualifier.]column [asc|desc] that the key table answers.
        std::size_t pos = i + 2;
        while (pos < t.size()) {
            std::size_t col = pos;
            bool ours = true;
            if (col + 2 < t.size() && t[col + 1].isPunct(".")) {
                ours = t[col].text == out.qualifier;
                col += 2;
            }
            const bool endsTerm = col + 1 >= t.size() || t[col + 1].isPunct(",") || t[col + 1].isPunct(";") ||
                                  t[col + 1].is("asc") || t[col + 1].is("desc") || t[col + 1].is("limit");
            const QString keyColumn =
                ours && endsTerm && t[col].kind == Kind::Word ? keyColumnFor(keys, t[col].text) : QString();
            if (pos == i + 2) {
                if (keyColumn.isEmpty()) return std::nullopt;
                out.bySortKey = named(keys.orderColumns, t[col].text);
            }
            if (!keyColumn.isEmpty())
                out.terms.push_back({pos, col, keyColumn});
            else
                out.everyTerm = false;
            // On to the next term, past any expression this one is.
            int termDepth = 0;
            while (pos < t.size() &&
                   !(termDepth == 0 && (t[pos].isPunct(",") || t[pos].isPunct(";") || t[pos].is("limit")))) {
                if (t[pos].isPunct("(")) ++termDepth;
                if (t[pos].isPunct(")")) --termDepth;
                ++pos;
            }
            if (pos >= t.size() || !t[pos].isPunct(",")) break;
            ++pos;
        }
        out.orderFirst = i;
        out.orderEnd = pos;
        // Sorted by a listing order of copied columns (by date and number), every term answered by
        // the keys: that order's index gives the rows in it, as the sort key's does by court.
        for (const schema::ListingOrder& order : keys.listingOrders) {
            if (!out.everyTerm || order.columns.empty() ||
                named(keys.orderColumns, QString::fromLatin1(order.columns[0]).toLower()) ||
                out.terms.size() < order.columns.size())
                continue;
            bool same = true;
            for (std::size_t j = 0; j < order.columns.size(); ++j)
                same = same && out.terms[j].keyColumn.compare(QLatin1String(order.columns[j]),
                                                              Qt::CaseInsensitive) == 0;
            out.byListingOrder = out.byListingOrder || same;
        }
        return out;
    }
    return std::nullopt;
}

// The rows that hold two trigrams (one when `second` is empty): the ids that both trigrams' rows
// have, read side by side in the order of their ids (each trigram's rows stand in that order in the
// index), so that the rows of each are read once rather than the other's looked up for each. The
// order asked for makes SQLite merge the two; a limit keeps it asked for inside another statement,
// which would otherwise drop it.
// Parameters: the first trigram, then the second.
// Or, for a text of one or two letters, the rows of every trigram from `first` to `last`.
struct TrigramRows {
    qint64 first = 0;
    std::optional<qint64> second;
    std::optional<qint64> last;
};

QString rowsOfTrigrams(const schema::SearchKeyTable& keys, const TrigramRows& grams, QVariantList& bound) {
    const QString table = quotedName(schema::trigramTable(keys).toLatin1().constData());
    if (grams.last) {
        bound << grams.first << *grams.last;
        return QStringLiteral("SELECT DISTINCT id FROM %1 WHERE trigrama BETWEEN ? AND ?").arg(table);
    }
    bound << grams.first;
    if (!grams.second) return QStringLiteral("SELECT id FROM %1 WHERE trigrama = ?").arg(table);
    bound << *grams.second;
    return QStringLiteral("SELECT id FROM %1 WHERE trigrama = ? INTERSECT SELECT id FROM %1 WHERE trigrama = "
                          "? ORDER BY 1 "
                          "LIMIT -1")
        .arg(table);
}

// The key table under names of its own, so that no column of the statement's table is ambiguous;
// read from the rows of the trigrams `byTrigrams` when given (their parameters come first), in the
// order `keyOrder` of its own columns when given.
QString joinedKeys(const schema::SearchKeyTable& keys, const QString& table, const QString& qualifier,
                   const std::optional<TrigramRows>& byTrigrams, const QString& keyOrder,
                   QVariantList& bound) {
    QStringList columns{QStringLiteral("id AS %1").arg(keyAliasColumn(QStringLiteral("id")))};
    for (const char* c : keys.columns)
        columns << QStringLiteral("%1 AS %2").arg(quotedName(c), keyAliasColumn(QLatin1String(c)));
    for (const char* c : keys.orderColumns) {
        const QString sortColumn = schema::sortKeyColumn(QLatin1String(c));
        columns << QStringLiteral("\"%1\" AS %2").arg(sortColumn, keyAliasColumn(sortColumn));
    }
    for (const char* c : keys.copiedColumns)
        columns << QStringLiteral("%1 AS %2").arg(quotedName(c), keyAliasColumn(QLatin1String(c)));
    // The keys of the trigrams' rows, else every key in the order of its index, lead, and the table's
    // rows are looked up by row id. A cross join fixes that order, and NOT INDEXED the lookups by
    // row id, whatever statistics the file holds: with statistics of the tables and none of the key
    // tables (an upgrade of a file that another tool analyzed) SQLite read every row of the table and
    // sorted them all, and with statistics that count few courts it skipped through the court index
    // for each row of a gram. The trigrams' rows are a list the keys are looked up from, not a table
    // joined to them: SQLite would read a joined table whole first, to filter the lookups into it,
    // wherever it expects more lookups than rows (as for the rows of every gram that begins with two
    // letters).
    // The keys of a gram's rows come sorted when they answer every sort term (the statement itself
    // then asks for no order, which would have every row of the table looked up before the first
    // is sorted): only those read are looked up. The limit keeps their order asked for.
    QString ofTrigrams =
        byTrigrams
            ? QStringLiteral(" NOT INDEXED WHERE id IN (%1)").arg(rowsOfTrigrams(keys, *byTrigrams, bound))
            : QString();
    if (!keyOrder.isEmpty()) ofTrigrams += QStringLiteral(" ORDER BY %1 LIMIT -1").arg(keyOrder);
    return QStringLiteral("(SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           quotedName(keys.keyTable) + ofTrigrams + QStringLiteral(") AS ") + kKeysAlias +
           QStringLiteral(" CROSS JOIN ") + table + QStringLiteral(" NOT INDEXED ON ") + qualifier +
           QStringLiteral(".rowid = ") + kKeysAlias + QLatin1Char('.') + keyAliasColumn(QStringLiteral("id"));
}

} // namespace

namespace {

// A search for any part of a text reads the rows of its grams when they are few: the rows of its
// rarest gram (a trigram, or a longer gram such as a word's end with the space after it), or those
// that also hold the next rarest one, when no more than kFewRows. A text whose rows are more (or
// whose every gram is in more than kCommonTrigram rows) is found by reading the keys in order, where
// its rows are dense enough for a first page to come soon.
constexpr qint64 kFewRows = 2000;
constexpr qint64 kCommonTrigram = 25000;
// One or two letters are in nearly as many titles as the trigrams that begin with them have rows
// (three letters, a trigram, in exactly as many), so the titles read in order hold them about as
// densely: a first screen there costs a run of some (titles × 40 / rows) keys, each read after the
// last, where those rows cost as many keys looked up apart, each a page of its own at first. From
// about this many rows on (at 400,000 titles) the run is the cheaper.
constexpr qint64 kFewRowsOfLetters = 800;
// Above this many rows of the rarest gram, a second gram is looked at when its rows are at most
// kSecondGramRowsPerRow times as many (reading both lists side by side costs less than looking up
// the rarest's titles then).
constexpr qint64 kRowsWorthASecondGram = 200;
constexpr qint64 kSecondGramRowsPerRow = 16;

struct StatementDone {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// The trigrams a search for any part of a text reads, chosen once per statement and text.
struct RarestTrigrams {
    sqlite3* db = nullptr;
    std::map<std::string, std::optional<TrigramRows>> chosen;
    bool used = false;
    TrigramRows last; // the last one used
    // The count of a gram's rows, asked for every gram of the text: made once.
    mutable std::unique_ptr<sqlite3_stmt, StatementDone> gramRows = nullptr;
    qint64 titles = -1;         // titlesOf(), once asked
    mutable bool asked = false; // the file was asked a count

    // The count a statement of whole-number parameters gives, or -1 when it gives none.
    qint64 countOf(const QString& statement, const QVariantList& bound) const {
        asked = true;
        const QByteArray sql = statement.toUtf8();
        sqlite3_stmt* st = nullptr;
        qint64 rows = -1;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK) {
            for (int i = 0; i < bound.size(); ++i)
                sqlite3_bind_int64(st, i + 1, bound[i].toLongLong());
            if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        return rows;
    }

    // The rows of the grams from `from` to `to`, as the grams' counts keep them (a row counted once
    // for each of those grams it holds).
    qint64 rowsOf(const schema::SearchKeyTable& keys, qint64 from, qint64 to) const {
        asked = true;
        if (!gramRows) {
            const QByteArray sql =
                QStringLiteral("SELECT coalesce(sum(filas), 0) FROM \"%1\" WHERE trigrama BETWEEN ? AND ?")
                    .arg(schema::trigramCountTable(keys))
                    .toUtf8();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                return -1;
            }
            gramRows.reset(st);
        }
        sqlite3_stmt* st = gramRows.get();
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, from);
        sqlite3_bind_int64(st, 2, to);
        const qint64 rows = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_reset(st);
        return rows;
    }

    // At least the number of titles: the highest row id of the keys.
    qint64 titlesOf(const schema::SearchKeyTable& keys) {
        if (titles < 0)
            titles = countOf(
                QStringLiteral("SELECT coalesce(max(id), 0) FROM \"%1\"").arg(QLatin1String(keys.keyTable)),
                {});
        return titles;
    }

    // The rows holding both trigrams, counted no further than kFewRows + 1.
    qint64 rowsOfBoth(const schema::SearchKeyTable& keys, qint64 first, qint64 second) const {
        QVariantList bound;
        const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (%1) LIMIT %2)")
                                .arg(rowsOfTrigrams(keys, {first, second}, bound))
                                .arg(kFewRows + 1);
        return countOf(sql, bound);
    }

    std::optional<TrigramRows> of(const schema::SearchKeyTable& keys, const std::string& text) {
        if (!db || !keys.trigramColumn) return std::nullopt;
        if (const auto it = chosen.find(text); it != chosen.end()) return it->second;
        // Each gram where it first stands in the text, with its rows.
        struct Counted {
            qint64 rows;
            qsizetype at;
            qsizetype length;
            qint64 gram;
        };
        std::vector<Counted> counted;
        const QList<uint> letters = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
        if (letters.size() < 3) {
            // One or two letters: the rows of the trigrams that begin with them.
            const auto [from, to] = spanish::trigramsBeginningWith(text);
            const qint64 rows = rowsOf(keys, from, to);
            std::optional<TrigramRows> choice;
            if (rows >= 0 && rows <= kFewRowsOfLetters) choice = TrigramRows{from, std::nullopt, to};
            chosen[text] = choice;
            return choice;
        }
        // Every gram of the text, trigram or longer, is a gram of every title that holds the text.
        for (const spanish::Gram& g : spanish::grams(text)) {
            if (std::any_of(counted.begin(), counted.end(),
                            [&](const Counted& c) { return c.gram == g.value; }))
                continue;
            const qint64 rows = rowsOf(keys, g.value, g.value);
            if (rows < 0) {
                counted.clear(); // no counts to go by: read the keys
                break;
            }
            counted.push_back({rows, g.at, g.length, g.value});
        }
        std::sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) {
            return std::tie(a.rows, a.at) < std::tie(b.rows, b.at);
        });
        // The next rarest gram of other words than the rarest's, else one apart from it: grams of one
        // word tend to stand in the same titles.
        const auto secondGram = [&]() -> const Counted* {
            if (counted.size() < 2) return nullptr;
            const auto words = [&](const Counted& c) {
                const qsizetype before = std::count(letters.begin(), letters.begin() + c.at, uint(' '));
                return std::pair(before, before + std::count(letters.begin() + c.at,
                                                             letters.begin() + c.at + c.length, uint(' ')));
            };
            const auto [firstWord, lastWord] = words(counted[0]);
            auto second = std::find_if(counted.begin() + 1, counted.end(), [&](const Counted& c) {
                const auto [from, to] = words(c);
                return to < firstWord || from > lastWord;
            });
            if (second == counted.end())
                second = std::find_if(counted.begin() + 1, counted.end(), [&](const Counted& c) {
                    return c.at >= counted[0].at + counted[0].length || c.at + c.length <= counted[0].at;
                });
            return second == counted.end() ? &counted[1] : &*second;
        };
        std::optional<TrigramRows> choice;
        // A text that is one gram is in exactly its rows' titles, as one or two letters nearly are.
        const bool oneGram = counted.size() == 1 && counted[0].at == 0 && counted[0].length == letters.size();
        if (!counted.empty() && counted[0].rows <= (oneGram ? kFewRowsOfLetters : kFewRows)) {
            choice = TrigramRows{counted[0].gram, std::nullopt};
            // Some hundreds of titles, each a page of its own to read at first, while another word's
            // gram may share a few of them: the two grams' rows, read side by side (when the other's
            // are not many more), tell, and the titles of both are read when they are far fewer.
            const Counted* second = counted[0].rows > kRowsWorthASecondGram ? secondGram() : nullptr;
            if (second && second->rows <= kSecondGramRowsPerRow * counted[0].rows) {
                const qint64 both = rowsOfBoth(keys, counted[0].gram, second->gram);
                if (both >= 0 && both * 4 <= counted[0].rows)
                    choice = TrigramRows{counted[0].gram, second->gram};
            }
        } else if (const Counted* second =
                       !counted.empty() && counted[0].rows <= kCommonTrigram ? secondGram() : nullptr) {
            // Two grams together in more rows than there are titles share at least the excess (a gram
            // in every title, such as "c/ ", shares all the other's): those are not counted.
            const qint64 everyTitle = titlesOf(keys);
            const bool many = everyTitle > 0 && counted[0].rows + second->rows - everyTitle > kFewRows;
            const qint64 both = many ? -1 : rowsOfBoth(keys, counted[0].gram, second->gram);
            if (both >= 0 && both <= kFewRows) choice = TrigramRows{counted[0].gram, second->gram};
        }
        chosen[text] = choice;
        return choice;
    }
};

// The statement rewritten; `ordered` when it is read in sort-key order. `keyConditions` counts the
// conditions answered from the keys. Without `pickDatesByKeys`, a date compared at the top level of a
// statement of sub-selects is read by the rule alone (the rows come picked already).
BoundStatement rewrite(const QString& sql, const QVariantList& params, const std::vector<Token>& t,
                       const Shape& shape, const QSet<QString>& textColumns,
                       const schema::SearchKeyTable* keys, const std::optional<OrderedByKey>& ordered,
                       int& keyConditions, bool& oneSortValue, RarestTrigrams& rarest,
                       const std::optional<TrigramRows>& byTrigrams, bool pickDatesByKeys = true) {
    BoundStatement out;
    qsizetype copied = 0;
    int param = 0; // the next input parameter
    bool inSet = false, inOrder = false;
    int depth = 0, orderDepth = 0;
    bool changed = false;
    // The name a statement inside selects, read by its sort key (a court's name compared with it).
    std::size_t selectedName = std::size_t(-1);
    // The statement's own table, whose courts' names compare as names whatever the statement's shape.
    const schema::SearchKeyTable* nameKeys =
        shape.tables.isEmpty() ? nullptr : schema::searchKeyTable(shape.tables.front());
    QSet<QString> boundedBelow, boundedAbove; // copied columns given a lower, an upper bound
    // Whether the parameters are counted as the statement binds them (positional ones alone), so that
    // a comparison's value can be bound twice.
    const bool datesByKeys =
        shape.params == params.size() &&
        std::none_of(t.begin(), t.end(), [](const Token& x) { return x.kind == Kind::OtherParam; }) &&
        (keys || (!shape.tables.isEmpty() && selectsFromItsFirstTable(t, shape.tables.front())));
    // A date column compared or sorted reads as the program reads a date (es_fecha(): a date another
    // program stored in a form of its own as its day, an unreadable value as no date at all).
    const QSet<QString> dateColumns = dateColumnsOf(shape.tables);
    const auto readAsDate = [&](std::size_t first, const Token& tok) {
        out.sql += sql.mid(copied, t[first].start - copied) + QStringLiteral("es_fecha(") +
                   sql.mid(t[first].start, tok.end - t[first].start) + QLatin1Char(')');
        copied = tok.end;
        changed = true;
    };

    // The few rows of a gram, sorted on every term by their keys, come sorted from the keys
    // themselves: the statement's own order goes.
    QString keyOrder;
    if (ordered && byTrigrams && ordered->everyTerm && !ordered->terms.empty()) {
        QStringList terms;
        for (const OrderedByKey::Term& term : ordered->terms) {
            const bool descending = term.last + 1 < t.size() && t[term.last + 1].is("desc");
            terms << QLatin1Char('"') + term.keyColumn + QLatin1Char('"') +
                         (descending ? QStringLiteral(" DESC") : QString());
        }
        if (ordered->terms.back().keyColumn != QLatin1String("id")) terms << QStringLiteral("id");
        keyOrder = terms.join(QStringLiteral(", "));
    }
    // Rows equal in every sort term come in the order of their row ids, as a sort of the rows read
    // in row order leaves them, whichever index SQLite reads.
    const auto tiesById = [&](std::size_t at) {
        if (!ordered || !keyOrder.isEmpty() || at != ordered->orderEnd ||
            (!ordered->terms.empty() && ordered->terms.back().keyColumn == QLatin1String("id") &&
             ordered->everyTerm))
            return;
        const qsizetype end = at < t.size() ? t[at].start : sql.size();
        QString before = sql.mid(copied, end - copied);
        qsizetype trimmed = before.size();
        while (trimmed > 0 && before[trimmed - 1].isSpace())
            --trimmed;
        out.sql += before.left(trimmed) + QStringLiteral(", ") + kKeysAlias + QLatin1Char('.') +
                   keyAliasColumn(QStringLiteral("id")) + before.mid(trimmed);
        copied = end;
    };
    const bool compound = std::any_of(t.begin(), t.end(), [](const Token& x) {
        return x.is("union") || x.is("intersect") || x.is("except");
    });
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        tiesById(i);
        if (ordered) {
            // The star, the table and the first sort term of a statement read in sort-key order.
            const QString qualifier =
                sql.mid(t[ordered->fromLast].start, t[ordered->fromLast].end - t[ordered->fromLast].start);
            if (i == ordered->star) {
                out.sql += sql.mid(copied, tok.start - copied) + qualifier + QStringLiteral(".*");
                copied = tok.end;
                continue;
            }
            if (i == ordered->fromFirst + 1) {
                const QString table = sql.mid(tok.start, t[ordered->fromLast].end - tok.start);
                out.sql += sql.mid(copied, tok.start - copied) +
                           joinedKeys(*keys, table, qualifier, byTrigrams, keyOrder, out.params);
                copied = t[ordered->fromLast].end;
                i = ordered->fromLast;
                continue;
            }
            if (!keyOrder.isEmpty() && i == ordered->orderFirst) {
                // Trailing spaces before the order go with it.
                qsizetype end = tok.start;
                while (end > copied && sql[end - 1].isSpace())
                    --end;
                out.sql += sql.mid(copied, end - copied);
                copied = ordered->orderEnd < t.size() ? t[ordered->orderEnd].start : sql.size();
                if (ordered->orderEnd < t.size()) out.sql += QLatin1Char(' ');
                i = ordered->orderEnd - 1;
                changed = true;
                continue;
            }
            const auto term = std::find_if(ordered->terms.begin(), ordered->terms.end(),
                                           [&](const OrderedByKey::Term& x) { return x.first == i; });
            if (term != ordered->terms.end()) {
                out.sql += sql.mid(copied, tok.start - copied) + kKeysAlias + QLatin1Char('.') +
                           keyAliasColumn(term->keyColumn);
                copied = t[term->last].end;
                i = term->last;
                changed = true;
                continue;
            }
        }
        if (tok.kind == Kind::Param) {
            if (param < params.size()) out.params << params[param];
            ++param;
            continue;
        }
        if (i == selectedName) {
            out.sql += sql.mid(copied, tok.start - copied) + QStringLiteral("es_orden(") + tok.text +
                       QLatin1Char(')');
            copied = tok.end;
            continue;
        }
        if (tok.isPunct("(")) ++depth;
        if (tok.isPunct(")") && --depth < orderDepth) inOrder = false;
        if (tok.is("set")) inSet = true;
        if (tok.is("where")) inSet = false;
        if ((tok.is("order") || tok.is("group")) && i + 1 < t.size() && t[i + 1].is("by")) {
            inOrder = true;
            orderDepth = depth;
            ++i;
            continue;
        }
        if (tok.is("limit") || tok.is("having") || tok.isPunct(";")) inOrder = false;
        if (tok.kind != Kind::Word || isKeyword(tok)) continue;

        const bool qualified = i >= 2 && t[i - 1].isPunct(".") && t[i - 2].kind == Kind::Word;
        const std::size_t first = qualified ? i - 2 : i;
        const Token* before = first > 0 ? &t[first - 1] : nullptr;

        if (inOrder) {
            // A text column as a whole sort term sorts in Spanish order.
            const bool startsTerm = before && (before->is("by") || before->isPunct(","));
            const bool endsTerm = i + 1 >= t.size() || t[i + 1].isPunct(",") || t[i + 1].isPunct(")") ||
                                  t[i + 1].isPunct(";") || t[i + 1].is("asc") || t[i + 1].is("desc") ||
                                  t[i + 1].is("limit") || t[i + 1].is("nulls");
            if (startsTerm && endsTerm && dateColumns.contains(tok.text) &&
                (!qualified || shape.namesOfTheTable.contains(t[i - 2].text))) {
                readAsDate(first, tok);
                continue;
            }
            if (startsTerm && endsTerm && textColumns.contains(tok.text)) {
                // A court's name sorts as the firm's lists compare names, by its sort key: made once a
                // row, where the collation read both names again at each of a sort's comparisons (a
                // fifth of a due list's reading). A compound's order may only name its columns.
                const bool name = nameKeys && columnNamed(nameKeys->orderColumns, tok.text);
                if (name && !compound)
                    out.sql += sql.mid(copied, t[first].start - copied) + QStringLiteral("es_orden(") +
                               sql.mid(t[first].start, tok.end - t[first].start) + QLatin1Char(')');
                else
                    out.sql += sql.mid(copied, tok.end - copied) +
                               (name ? QStringLiteral(" COLLATE ES_NOMBRE") : QStringLiteral(" COLLATE ES"));
                copied = tok.end;
                changed = true;
            }
            continue;
        }
        // A court's name among the names another statement selects ("jusgado in (select juzgado
        // from jusgado where ...)", or "not in"): both compared by their names' sort keys, as the
        // firm's lists compare names.
        if (nameKeys && !inSet && before &&
            (before->is("where") || before->is("and") || before->is("or") || before->isPunct("(")) &&
            (!qualified || shape.namesOfTheTable.contains(t[i - 2].text)) &&
            columnNamed(nameKeys->orderColumns, tok.text)) {
            std::size_t in = i + 1;
            if (in < t.size() && t[in].is("not")) ++in;
            if (in + 4 < t.size() && t[in].is("in") && t[in + 1].isPunct("(") && t[in + 2].is("select") &&
                t[in + 3].kind == Kind::Word && !isKeyword(t[in + 3]) && t[in + 4].is("from")) {
                out.sql += sql.mid(copied, t[first].start - copied) + QStringLiteral("es_orden(") +
                           sql.mid(t[first].start, tok.end - t[first].start) + QLatin1Char(')');
                copied = tok.end;
                selectedName = in + 3;
                changed = true;
                continue;
            }
        }
        // Not read in key order, a copied date compared with a day (bounded, held between two bounds as
        // the days of a due list, or equal) picks its rows from the index of the key table's copy, since
        // no index of the table reads the date as the program does; the row's own value, read by the rule,
        // has the last word, so that a copy that drifted from its row never lists a row its value leaves out.
        // A statement of other tables' sub-selects (a department's round) does so at its top level, for
        // a column of its own table alone.
        const schema::SearchKeyTable* dateKeys =
            keys ? keys : (depth == 0 && datesByKeys && pickDatesByKeys ? nameKeys : nullptr);
        if (!ordered && dateKeys && !inSet && before &&
            (before->is("where") || before->is("and") || before->is("or") || before->isPunct("(")) &&
            (!qualified || shape.namesOfTheTable.contains(t[i - 2].text)) &&
            schema::isDateColumn(QLatin1String(dateKeys->table), tok.text) &&
            (keys || std::none_of(shape.tables.begin() + 1, shape.tables.end(), [&](const QString& other) {
                 return schema::isDateColumn(other, tok.text) || hasColumn(other, tok.text);
             }))) {
            if (const char* copy = columnNamed(dateKeys->copiedColumns, tok.text)) {
                if (const DateBounds bounds = dateBoundsAt(t, i, first); bounds.count > 0) {
                    const QString own = sql.mid(t[first].start, tok.end - t[first].start);
                    const QString rowid = qualified ? sql.mid(t[i - 2].start, t[i - 2].end - t[i - 2].start) +
                                                          QStringLiteral(".rowid")
                                                    : QStringLiteral("rowid");
                    QStringList picked, read;
                    QVariantList values;
                    for (int b = 0; b < bounds.count; ++b) {
                        const QString comparison = sql.mid(t[bounds.column[b]].end,
                                                           t[bounds.value[b]].end - t[bounds.column[b]].end);
                        picked << quotedName(copy) + comparison;
                        read << QStringLiteral("es_fecha(%1)").arg(own) + comparison;
                        if (t[bounds.value[b]].kind == Kind::Param) values << params.value(param++);
                    }
                    // Held between two days, the row's date is read once: "between" is the two
                    // comparisons, its left side worked out a single time.
                    if (bounds.count == 2 && t[bounds.column[0] + 1].isPunct(">=") &&
                        t[bounds.column[1] + 1].isPunct("<=")) {
                        const auto bound = [&](int b) {
                            const Token& op = t[bounds.column[b] + 1];
                            return sql.mid(op.end, t[bounds.value[b]].end - op.end).trimmed();
                        };
                        read = {
                            QStringLiteral("es_fecha(%1) BETWEEN %2 AND %3").arg(own, bound(0), bound(1))};
                    }
                    out.sql +=
                        sql.mid(copied, t[first].start - copied) +
                        QStringLiteral("(%1 IN (SELECT id FROM %2 WHERE %3) AND %4)")
                            .arg(rowid, quotedName(dateKeys->keyTable), picked.join(QStringLiteral(" AND ")),
                                 read.join(QStringLiteral(" AND ")));
                    out.params << values << values;
                    copied = t[bounds.value[bounds.count - 1]].end;
                    i = bounds.value[bounds.count - 1];
                    changed = true;
                    continue;
                }
            }
        }
        if (!inSet && before && dateColumns.contains(tok.text) &&
            (before->is("where") || before->is("and") || before->is("or") || before->is("on") ||
             before->isPunct("(") || before->is("not")) &&
            (!qualified || shape.namesOfTheTable.contains(t[i - 2].text)) &&
            !(ordered && keys && named(keys->copiedColumns, tok.text) && copiedComparison(t, i))) {
            static const char* const comparisons[] = {"=", "==", "<", "<=", ">", ">=", "<>", "!="};
            bool compared =
                i + 1 < t.size() &&
                (t[i + 1].is("between") || t[i + 1].is("in") ||
                 (t[i + 1].is("not") && i + 2 < t.size() && (t[i + 2].is("between") || t[i + 2].is("in"))));
            for (const char* op : comparisons)
                compared = compared || (i + 1 < t.size() && t[i + 1].isPunct(op));
            if (compared) {
                readAsDate(first, tok);
                continue;
            }
        }
        if (!keys || inSet || !before) continue;
        if (!(before->is("where") || before->is("and") || before->is("or") || before->is("on") ||
              before->isPunct("(")))
            continue;
        if (qualified && !shape.namesOfTheTable.contains(t[i - 2].text)) continue;
        if (ordered && named(keys->copiedColumns, tok.text)) {
            // A copied column compared with a value reads the copy in the joined keys.
            if (const std::size_t value = copiedComparison(t, i)) {
                // The copy picks the rows from the index; the row's own value has the last word, so
                // that a copy that drifted from its row never lists a row its value leaves out.
                // A date's copy holds the date as the program reads it, and so is the row's own
                // value read (a date another program wrote in its own form).
                const QString comparison = sql.mid(tok.end, t[value].end - tok.end);
                QString own = sql.mid(t[first].start, tok.end - t[first].start);
                if (schema::isDateColumn(QLatin1String(keys->table), tok.text))
                    own = QStringLiteral("es_fecha(%1)").arg(own);
                out.sql += sql.mid(copied, t[first].start - copied) + QLatin1Char('(') + kKeysAlias +
                           QLatin1Char('.') + keyAliasColumn(tok.text) + comparison +
                           QStringLiteral(" AND ") + own + comparison + QLatin1Char(')');
                if (t[value].kind == Kind::Param) {
                    out.params << params.value(param) << params.value(param);
                    ++param;
                }
                copied = t[value].end;
                changed = true;
                // A column held between two bounds (the days of a due list) keeps few rows, which the
                // table's own index finds and a sort puts in order sooner than every key is read.
                const bool lower = t[i + 1].isPunct(">") || t[i + 1].isPunct(">=");
                const bool upper = t[i + 1].isPunct("<") || t[i + 1].isPunct("<=");
                if (lower) boundedBelow.insert(tok.text);
                if (upper) boundedAbove.insert(tok.text);
                if (!(boundedBelow.contains(tok.text) && boundedAbove.contains(tok.text))) ++keyConditions;
                i = value;
            }
            continue;
        }
        const char* column = columnNamed(keys->columns, tok.text);
        // One value of a column with a sort key (a court's name): the sort keys are equal exactly
        // when the names are one name (spanish::nameSortKey: case, marks and blanks aside), so the
        // key's index finds every way of writing it (and, read in order, gives the order of the
        // terms after it).
        const char* sorted = columnNamed(keys->orderColumns, tok.text);
        if (sorted && i + 2 < t.size() && (t[i + 1].isPunct("=") || t[i + 1].isPunct("==")) &&
            t[i + 2].kind == Kind::Param && isText(params[param]) && endsPredicate(t, i + 3)) {
            const QString sortColumn = schema::sortKeyColumn(QLatin1String(sorted));
            const QByteArray key =
                QByteArray::fromStdString(spanish::nameSortKey(utf8(params[param].toString())));
            out.sql += sql.mid(copied, t[first].start - copied);
            if (ordered) {
                out.sql += QStringLiteral("(%1.%2 = ?)").arg(kKeysAlias, keyAliasColumn(sortColumn));
                oneSortValue = true;
            } else {
                const QString rowid = qualified ? sql.mid(t[i - 2].start, t[i - 2].end - t[i - 2].start) +
                                                      QStringLiteral(".rowid")
                                                : QStringLiteral("rowid");
                out.sql += QStringLiteral("%1 IN (SELECT id FROM %2 WHERE \"%3\" = ?)")
                               .arg(rowid, quotedName(keys->keyTable), sortColumn);
            }
            copied = t[i + 2].end;
            out.params << key;
            ++param;
            ++keyConditions;
            changed = true;
            i += 2;
            continue;
        }
        if (!column || i + 2 >= t.size() || t[i + 2].kind != Kind::Param) continue;

        const QVariant value = params[param];
        QString condition;
        QVariantList bound;
        std::size_t last = i + 2; // the last token the condition replaces
        // Read in sort-key order, the conditions read the joined keys; otherwise they pick row ids.
        const QString col = ordered ? kKeysAlias + QLatin1Char('.') + keyAliasColumn(QLatin1String(column))
                                    : quotedName(column);
        if (t[i + 1].isPunct("=") || t[i + 1].isPunct("==")) {
            if (!isText(value)) continue;
            condition = col + QStringLiteral(" = ?");
            bound << spanish::searchKey(value.toString());
        } else if (t[i + 1].is("like")) {
            if (!isText(value)) continue;
            char32_t escape = 0;
            if (last + 1 < t.size() && t[last + 1].is("escape")) {
                if (last + 2 >= t.size()) continue;
                const Token& e = t[last + 2];
                QString escapeText;
                if (e.kind == Kind::String)
                    escapeText = e.text;
                else if (e.kind == Kind::Param && isText(params.value(param + 1)))
                    escapeText = params[param + 1].toString();
                else
                    continue;
                const QList<uint> ucs = escapeText.toUcs4();
                if (ucs.size() != 1) continue;
                escape = char32_t(ucs.front());
                last += 2;
            }
            const spanish::KeyMatch match = spanish::keyMatch(utf8(value.toString()), escape);
            switch (match.kind) {
            case spanish::KeyMatch::Equal:
                condition = col + QStringLiteral(" = ?");
                bound << fromUtf8(match.low);
                break;
            case spanish::KeyMatch::Prefix:
                condition = col + QStringLiteral(" >= ? AND ") + col + QStringLiteral(" < ?");
                bound << fromUtf8(match.low) << fromUtf8(match.high);
                // Typed up to a number sign: the keys that hold it as "nº" too.
                if (!match.alternativeHigh.empty()) {
                    condition = QStringLiteral("(%1 OR %2 >= ? AND %2 < ?)").arg(condition, col);
                    bound << fromUtf8(match.alternative) << fromUtf8(match.alternativeHigh);
                }
                break;
            case spanish::KeyMatch::Contains:
                condition = QStringLiteral("instr(%1, ?) > 0").arg(col);
                bound << fromUtf8(match.low);
                if (!match.alternative.empty()) {
                    condition = QStringLiteral("(%1 OR instr(%2, ?) > 0)").arg(condition, col);
                    bound << fromUtf8(match.alternative);
                }
                // The rows of the text's rarest trigrams, when they are few: read first and then
                // sorted (by their sort keys when the statement is read in sort-key order). Every
                // gram of what all its matches hold is one of theirs.
                if (keys->trigramColumn && qstrcmp(keys->trigramColumn, column) == 0 && !byTrigrams)
                    if (const std::optional<TrigramRows> grams = rarest.of(*keys, match.shared)) {
                        rarest.used = true;
                        rarest.last = *grams;
                        if (!ordered)
                            condition +=
                                QStringLiteral(" AND id IN (%1)").arg(rowsOfTrigrams(*keys, *grams, bound));
                    }
                break;
            case spanish::KeyMatch::None:
                continue;
            }
        } else {
            continue;
        }
        if (!endsPredicate(t, last + 1)) continue;

        const QString rowid =
            qualified ? sql.mid(t[i - 2].start, t[i - 2].end - t[i - 2].start) + QStringLiteral(".rowid")
                      : QStringLiteral("rowid");
        out.sql += sql.mid(copied, t[first].start - copied);
        if (ordered)
            out.sql += QLatin1Char('(') + condition + QLatin1Char(')');
        else
            out.sql += QStringLiteral("%1 IN (SELECT id FROM %2 WHERE %3)")
                           .arg(rowid, quotedName(keys->keyTable), condition);
        copied = t[last].end;
        for (std::size_t k = i + 1; k <= last; ++k)
            if (t[k].kind == Kind::Param) ++param;
        out.params << bound;
        ++keyConditions;
        changed = true;
        i = last;
    }
    if (!changed) return {sql, params};
    tiesById(t.size());
    out.sql += sql.mid(copied);
    if (param != params.size()) out.params = params; // counts differ: binding reports it as before
    return out;
}

// The token that closes the parenthesis opened at `open`, or t.size().
std::size_t closing(const std::vector<Token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")") && --depth == 0) return i;
    }
    return t.size();
}

// The parts of the tokens [from, to) between the words `word` ("and", "or") outside parentheses;
// none when a part is empty or the other word stands there too.
std::vector<std::pair<std::size_t, std::size_t>> partsBetween(const std::vector<Token>& t, std::size_t from,
                                                              std::size_t to, const char* word,
                                                              const char* other) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    int depth = 0;
    std::size_t begin = from;
    for (std::size_t i = from; i < to; ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")")) --depth;
        if (depth != 0) continue;
        if (t[i].is(other)) return {};
        if (t[i].is(word)) {
            if (i == begin) return {};
            parts.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    if (begin >= to) return {};
    parts.emplace_back(begin, to);
    return parts;
}

// The index of the key table kept in a listing's order whose columns are `columns` (the key table's
// own, the row id left out), if the listings have one.
const schema::ListingOrder* listingOrderOf(const schema::SearchKeyTable& keys, const QStringList& columns) {
    for (const schema::ListingOrder& o : keys.listingOrders) {
        bool same = qsizetype(o.columns.size()) == columns.size();
        for (std::size_t j = 0; same && j < o.columns.size(); ++j) {
            const QString column = QString::fromLatin1(o.columns[j]);
            same = columns[qsizetype(j)].compare(
                       named(keys.orderColumns, column.toLower()) ? schema::sortKeyColumn(column) : column,
                       Qt::CaseInsensitive) == 0;
        }
        if (same) return &o;
    }
    return nullptr;
}

// How a statement reads a key table in one of its listings' orders: through that order's index when
// the file holds it (the builder may still be making it: a large key table made whole gets its
// listing indexes after the start), else read whole and sorted; never by a plan the file's
// statistics choose. Without a connection, as a file whose indexes all stand.
QString keysReadThrough(sqlite3* db, const schema::SearchKeyTable& keys, const schema::ListingOrder& order) {
    const QString index = schema::listingOrderIndex(keys, order);
    bool stands = !db;
    sqlite3_stmt* st = nullptr;
    if (db &&
        sqlite3_prepare_v2(db,
                           "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE "
                           "NOCASE AND tbl_name = ?2 COLLATE NOCASE",
                           -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray name = index.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, keys.keyTable, -1, SQLITE_STATIC);
        stands = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return quotedName(keys.keyTable) +
           (stands ? QStringLiteral(" INDEXED BY ") + quotedName(index.toLatin1().constData())
                   : QStringLiteral(" NOT INDEXED"));
}

// A statement of a keyed table, sorted by its column with a sort key first (a court's name), whose
// rows are those of some names of that column: one group of alternatives, each the names another
// statement selects ("jusgado in (select juzgado from jusgado where deptoid = ?)") or, beside other
// tests, the names it leaves out ("(iddepto = ? and jusgado not in (select juzgado from jusgado
// where juzgado is not null))"); a department's round. Its keys are read in the listing's order for
// the names those statements give (the names no row of theirs has, among the names of the keys),
// from the key table's index in that order when it stands (its first page then comes without every
// row on the date's side of today read and sorted first), else sorted: the statement names no index,
// so that it reads the same rows while the builder still makes the index, or never can. The copied
// columns' comparisons are tested on the keys, and every condition of the statement, read as the
// rule reads it, has the last word on each row. Nothing when the statement is not of that shape.
std::optional<BoundStatement> readByNamesInOrder(const QString& sql, const QVariantList& params,
                                                 const std::vector<Token>& t, const Shape& shape,
                                                 const QSet<QString>& textColumns, RarestTrigrams& rarest) {
    if (shape.tables.isEmpty() || shape.params != params.size()) return std::nullopt;
    const schema::SearchKeyTable* keys = schema::searchKeyTable(shape.tables.front());
    if (!keys || keys->orderColumns.empty()) return std::nullopt;
    const std::optional<OrderedByKey> ordered = orderedByKey(t, *keys);
    if (!ordered || !ordered->bySortKey || !ordered->everyTerm || ordered->orderEnd < t.size())
        return std::nullopt;
    for (const OrderedByKey::Term& term : ordered->terms)
        if (term.last + 1 < t.size() && (t[term.last + 1].is("desc") || t[term.last + 1].is("asc")))
            return std::nullopt;
    // The index kept in that order: its columns are the sort terms, the row id after them.
    QStringList sortedBy;
    for (const OrderedByKey::Term& term : ordered->terms)
        sortedBy << term.keyColumn;
    if (sortedBy.size() > 1 && sortedBy.back() == QLatin1String("id")) sortedBy.removeLast();
    const schema::ListingOrder* order = listingOrderOf(*keys, sortedBy);
    if (!order) return std::nullopt;
    const QString keysRead = keysReadThrough(rarest.db, *keys, *order);
    const bool inOrder = keysRead.contains(QLatin1String(" INDEXED BY "));

    // The parameters before each token.
    std::vector<int> paramsBefore(t.size() + 1, 0);
    for (std::size_t i = 0; i < t.size(); ++i)
        paramsBefore[i + 1] = paramsBefore[i] + (t[i].kind == Kind::Param ? 1 : 0);
    const auto paramsOf = [&](std::size_t from, std::size_t to) {
        return params.mid(paramsBefore[from], paramsBefore[to] - paramsBefore[from]);
    };
    const QString sortKey = QLatin1Char('"') + ordered->terms[0].keyColumn + QLatin1Char('"');
    const QString keyTable = quotedName(keys->keyTable);
    // "[qualifier.]column" of the table at `i`, ending at `end` (exclusive): the column's token.
    const auto ownColumnAt = [&](std::size_t i, std::size_t end) -> std::optional<std::size_t> {
        std::size_t c = i;
        if (i + 2 < end && t[i + 1].isPunct(".")) {
            if (!shape.namesOfTheTable.contains(t[i].text)) return std::nullopt;
            c = i + 2;
        }
        if (c >= end || t[c].kind != Kind::Word || isKeyword(t[c])) return std::nullopt;
        return c;
    };
    // "<the sort-key column> [not] in (select <name> from ...)" spanning [from, to): the names it
    // gives, as their sort keys, and whether it leaves them out.
    struct Names {
        QString select;
        QVariantList params;
        bool leftOut = false;
    };
    const auto namesAt = [&](std::size_t from, std::size_t to) -> std::optional<Names> {
        const std::optional<std::size_t> c = ownColumnAt(from, to);
        const char* sorted = c ? columnNamed(keys->orderColumns, t[*c].text) : nullptr;
        if (!sorted || schema::sortKeyColumn(QLatin1String(sorted)) != ordered->terms[0].keyColumn)
            return std::nullopt;
        std::size_t in = *c + 1;
        Names names;
        if (in < to && t[in].is("not")) {
            names.leftOut = true;
            ++in;
        }
        const std::size_t open = in + 1, select = in + 2;
        if (select + 2 >= to || !t[in].is("in") || !t[open].isPunct("(") || !t[select].is("select") ||
            t[select + 1].kind != Kind::Word || isKeyword(t[select + 1]) || !t[select + 2].is("from") ||
            closing(t, open) != to - 1)
            return std::nullopt;
        names.select = QStringLiteral("SELECT es_orden(%1) ").arg(t[select + 1].text) +
                       sql.mid(t[select + 2].start, t[to - 1].start - t[select + 2].start);
        names.params = paramsOf(select, to - 1);
        return names;
    };

    // The conditions: one group of alternatives, comparisons of copied columns the keys test, and
    // the others, which the rows alone answer.
    std::size_t where = 0;
    int depth = 0;
    for (std::size_t i = 0; i < ordered->orderFirst; ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")")) --depth;
        if (depth == 0 && t[i].is("where")) where = i;
    }
    if (!where) return std::nullopt;
    struct Alternative {
        Names names;
        // Beside names left out, the alternative's other conditions: on the row, in the statement's
        // own words.
        QString others;
        QVariantList otherParams;
    };
    std::vector<Alternative> alternatives;
    QStringList keyTests, otherConditions;
    QVariantList keyParams, otherParams;
    std::size_t column = 0; // the names' column, as the statement writes it
    bool everyConditionOnTheKeys = true;
    const auto namesOf = [&](std::size_t from, std::size_t to) {
        std::optional<Names> names = namesAt(from, to);
        if (names) column = *ownColumnAt(from, to);
        return names;
    };
    for (const auto& [from, to] : partsBetween(t, where + 1, ordered->orderFirst, "and", "or")) {
        if (t[from].isPunct("(") && closing(t, from) == to - 1 && alternatives.empty()) {
            const auto parts = partsBetween(t, from + 1, to - 1, "or", "and");
            bool all = !parts.empty();
            for (const auto& [a, b] : parts) {
                Alternative alternative;
                if (std::optional<Names> names = namesOf(a, b)) {
                    alternative.names = *names;
                } else if (t[a].isPunct("(") && closing(t, a) == b - 1) {
                    QStringList others;
                    for (const auto& [c, d] : partsBetween(t, a + 1, b - 1, "and", "or")) {
                        if (std::optional<Names> n = namesOf(c, d);
                            n && n->leftOut && !alternative.names.leftOut) {
                            alternative.names = *n;
                            continue;
                        }
                        for (std::size_t k = c; k < d; ++k)
                            if (t[k].is("select")) return std::nullopt;
                        others << sql.mid(t[c].start, t[d - 1].end - t[c].start);
                        alternative.otherParams << paramsOf(c, d);
                    }
                    if (!alternative.names.leftOut) all = false;
                    alternative.others = others.join(QStringLiteral(" AND "));
                } else {
                    all = false;
                }
                alternatives.push_back(alternative);
            }
            if (!all) return std::nullopt;
            continue;
        }
        // A copied column compared with a value: tested on the keys too.
        if (const std::optional<std::size_t> c = ownColumnAt(from, to);
            c && named(keys->copiedColumns, t[*c].text) && copiedComparison(t, *c) == to - 1) {
            const char* copiedColumn = columnNamed(keys->copiedColumns, t[*c].text);
            keyTests << (inOrder ? QString() : withoutItsAffinity(*keys, copiedColumn)) +
                            quotedName(copiedColumn) + sql.mid(t[*c].end, t[to - 1].end - t[*c].end);
            keyParams << paramsOf(from, to);
        } else {
            everyConditionOnTheKeys = false;
        }
        otherConditions << sql.mid(t[from].start, t[to - 1].end - t[from].start);
        otherParams << paramsOf(from, to);
    }
    // A statement of every name (a round of every court) is read so too, through the index alone: the
    // keys of each name from the first of the dates asked for, rather than the whole index, which
    // SQLite skips through by its own choice only where the statistics suggest it. Its rows without
    // a name come first, as a sort puts them.
    const bool everyName = alternatives.empty();
    if (everyName ? !inOrder || !everyConditionOnTheKeys : !column) return std::nullopt;

    // The names' sort keys: those the statements select, and those of the keys that the statements
    // leave out (the keys' names read once, each name once, by one look into the index for each).
    // Without the index the keys are read whole anyway: each key's name is tested as it is read,
    // rather than against the names of every key, read whole and made distinct first. Beside each
    // key, which of the alternatives its name answers, for the row's last word.
    const QString namesOfTheKeys =
        QStringLiteral("SELECT \"__orden\" FROM (WITH RECURSIVE \"__nombres\"(\"__orden\") AS "
                       "(SELECT min(%1) FROM %2 UNION ALL SELECT (SELECT min(%1) FROM %2 WHERE "
                       "%1 > \"__orden\") FROM \"__nombres\" WHERE \"__orden\" IS NOT NULL) "
                       "SELECT \"__orden\" FROM \"__nombres\") WHERE \"__orden\" IS NOT NULL")
            .arg(sortKey, keysRead);
    QStringList picks, answers;
    QVariantList pickParams, answerParams;
    if (everyName) picks << namesOfTheKeys;
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        const Names& names = alternatives[a].names;
        if (inOrder)
            picks << (names.leftOut
                          ? namesOfTheKeys + QStringLiteral(" AND \"__orden\" NOT IN (%1)").arg(names.select)
                          : names.select);
        else
            picks << (names.leftOut ? QStringLiteral("(%1 IS NOT NULL AND %1 NOT IN (%2))")
                                    : QStringLiteral("%1 IN (%2)"))
                         .arg(sortKey, names.select);
        pickParams << names.params;
        answers << QStringLiteral(", (%1 %2 (%3)) AS \"__clave_alternativa_%4\"")
                       .arg(sortKey, names.leftOut ? QStringLiteral("NOT IN") : QStringLiteral("IN"),
                            names.select)
                       .arg(a);
        answerParams << names.params;
    }
    QStringList keyOrder;
    for (const OrderedByKey::Term& term : ordered->terms)
        keyOrder << QLatin1Char('"') + term.keyColumn + QLatin1Char('"');
    if (ordered->terms.back().keyColumn != QLatin1String("id")) keyOrder << QStringLiteral("id");
    // A limit keeps the order asked for inside the statement, which reads the keys first and looks
    // each row up by its row id (as the keys read in order elsewhere). The keys' own tests come
    // first: read whole, a due list's date keeps one key in seven, and only those are looked for
    // among the names the sub-selects give.
    const auto keysOf = [&](const QString& names) {
        return QStringLiteral("SELECT id AS %1, %2 AS %3%4 FROM %5 WHERE %6 ORDER BY %7 LIMIT -1")
            .arg(keyAliasColumn(QStringLiteral("id")), sortKey, keyAliasColumn(ordered->terms[0].keyColumn),
                 answers.join(QString()), keysRead,
                 (keyTests + QStringList{names}).join(QStringLiteral(" AND ")),
                 keyOrder.join(QStringLiteral(", ")));
    };
    const QString named =
        inOrder ? QStringLiteral("%1 IN (%2)").arg(sortKey, picks.join(QStringLiteral(" UNION ")))
                : QLatin1Char('(') + picks.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    const QString picked =
        everyName ? QStringLiteral("(SELECT * FROM (%1) UNION ALL SELECT * FROM (%2)) AS %3")
                        .arg(keysOf(sortKey + QStringLiteral(" IS NULL")), keysOf(named), kKeysAlias)
                  : QStringLiteral("(%1) AS %2").arg(keysOf(named), kKeysAlias);
    QVariantList pickedParams;
    if (everyName) pickedParams << keyParams;
    pickedParams << answerParams << keyParams << pickParams;

    // The statement's other conditions, read as the rule reads them, on each row looked up; and its
    // names, as the row's own name reads (the key's, while the key is the row's), against what the
    // keys found of the alternatives: no sub-select is read again for each row.
    std::size_t afterTable = 4;
    if (afterTable < t.size() && t[afterTable].is("as")) ++afterTable;
    if (afterTable < t.size() && t[afterTable].kind == Kind::Word && !isKeyword(t[afterTable])) ++afterTable;
    if (afterTable > where) return std::nullopt;
    const QString table = sql.mid(t[3].start, t[afterTable - 1].end - t[3].start);
    const QString qualifier =
        sql.mid(t[afterTable - 1].start, t[afterTable - 1].end - t[afterTable - 1].start);
    BoundStatement own;
    if (!otherConditions.isEmpty()) {
        const QString others = QStringLiteral("select * from %1 where %2")
                                   .arg(table, otherConditions.join(QStringLiteral(" and ")));
        const std::vector<Token> o = tokenize(others);
        const Shape otherShape = shapeOf(o);
        int keyConditions = 0;
        bool oneSortValue = false;
        own = rewrite(others, otherParams, o, otherShape, textColumns, nullptr, std::nullopt, keyConditions,
                      oneSortValue, rarest, std::nullopt, false);
        const std::vector<Token> r = tokenize(own.sql);
        std::size_t ownWhere = 0;
        depth = 0;
        for (std::size_t i = 0; i < r.size() && !ownWhere; ++i) {
            if (r[i].isPunct("(")) ++depth;
            if (r[i].isPunct(")")) --depth;
            if (depth == 0 && r[i].is("where")) ownWhere = i;
        }
        if (!ownWhere || ownWhere + 1 >= r.size()) return std::nullopt;
        own.sql = own.sql.mid(r[ownWhere + 1].start);
    }
    QStringList answered;
    QVariantList answeredParams;
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        const QString answer = QStringLiteral("%1.\"__clave_alternativa_%2\"").arg(kKeysAlias).arg(a);
        if (alternatives[a].others.isEmpty()) {
            answered << answer;
        } else {
            answered << QStringLiteral("(%1 AND %2)").arg(answer, alternatives[a].others);
            answeredParams << alternatives[a].otherParams;
        }
    }
    QStringList conditions;
    if (!own.sql.isEmpty()) conditions << QStringLiteral("(%1)").arg(own.sql);
    if (!everyName)
        conditions << QStringLiteral("es_orden(%1) = %2.%3 AND (%4)")
                          .arg(sql.mid(t[column].start, t[column].end - t[column].start), kKeysAlias,
                               keyAliasColumn(ordered->terms[0].keyColumn),
                               answered.join(QStringLiteral(" OR ")));
    BoundStatement out;
    out.sql = QStringLiteral("SELECT %1.* FROM %2 CROSS JOIN %3 NOT INDEXED ON %1.rowid = %4.%5")
                  .arg(qualifier, picked, table, kKeysAlias, keyAliasColumn(QStringLiteral("id")));
    if (!conditions.isEmpty())
        out.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    out.params << pickedParams << own.params << answeredParams;
    return out;
}

// A key of the joined keys ("__claves"."__clave_x") at `i`: its last token, else 0.
std::size_t keyReferenceAt(const std::vector<Token>& t, std::size_t i) {
    return i + 2 < t.size() && t[i].kind == Kind::Word && t[i].quoted &&
                   t[i].text == QLatin1String("__claves") && t[i + 1].isPunct(".") &&
                   t[i + 2].kind == Kind::Word && t[i + 2].quoted &&
                   t[i + 2].text.startsWith(QLatin1String("__clave_"))
               ? i + 2
               : 0;
}

// Whether the tokens [from, to) read nothing but the joined keys: every word a key, a function's
// name or a word of a comparison; no sub-select.
bool readsTheKeysAlone(const std::vector<Token>& t, std::size_t from, std::size_t to) {
    static const char* const comparing[] = {"and", "or",   "not",    "is",  "null", "between",
                                            "in",  "like", "escape", "asc", "desc"};
    for (std::size_t i = from; i < to; ++i) {
        if (const std::size_t last = keyReferenceAt(t, i)) {
            i = last;
            continue;
        }
        if (t[i].kind == Kind::OtherParam) return false;
        if (t[i].kind != Kind::Word) continue;
        if (!t[i].quoted && i + 1 < to && t[i + 1].isPunct("(") && !t[i].is("in")) continue;
        if (!std::any_of(std::begin(comparing), std::end(comparing),
                         [&](const char* w) { return t[i].is(w); }))
            return false;
    }
    return true;
}

// The conditions among [from, to), joined by "and" (through parentheses that join by "and" alone),
// that read nothing but the joined keys.
void conditionsOnTheKeys(const std::vector<Token>& t, std::size_t from, std::size_t to,
                         std::vector<std::pair<std::size_t, std::size_t>>& out) {
    for (const auto& [a, b] : partsBetween(t, from, to, "and", "or")) {
        if (readsTheKeysAlone(t, a, b)) {
            out.emplace_back(a, b);
        } else if (t[a].isPunct("(") && closing(t, a) == b - 1) {
            conditionsOnTheKeys(t, a + 1, b - 1, out);
        }
    }
}

// The list read through its keys, "SELECT <q>.* FROM (<keys>) AS "__claves" CROSS JOIN <table> NOT
// INDEXED ON <q>.rowid = "__claves"."__clave_id" [WHERE …] [ORDER BY <keys>]", in two statements
// (BoundStatement): the keys with the conditions that read them alone, in the list's order; and the
// rows of a batch of ids, each looked up by its row id with every condition of the list, where the
// keys it compares are parameters. Left in one statement when it is of no such form, or when a
// condition on the rows holds a sub-select (each lookup would read it again).
void lookedUpApart(BoundStatement& out) {
    const std::vector<Token> t = tokenize(out.sql);
    for (const Token& token : t)
        if (token.kind == Kind::OtherParam) return;
    std::vector<int> paramsBefore(t.size() + 1, 0);
    for (std::size_t i = 0; i < t.size(); ++i)
        paramsBefore[i + 1] = paramsBefore[i] + (t[i].kind == Kind::Param ? 1 : 0);
    if (paramsBefore[t.size()] != out.params.size() || t.size() < 20 || !t[0].is("select")) return;
    std::size_t from = 1;
    while (from < t.size() && !t[from].is("from")) {
        if (t[from].isPunct("(") || t[from].is("distinct") || t[from].is("all")) return;
        ++from;
    }
    // The select list: "<q>.*".
    if (from != 4 || !t[2].isPunct(".") || !t[3].isPunct("*")) return;
    const QString qualifier = t[1].text;
    if (from + 1 >= t.size() || !t[from + 1].isPunct("(")) return;
    const std::size_t keysClose = closing(t, from + 1);
    std::size_t i = keysClose + 1;
    if (i + 4 >= t.size() || !t[i].is("as") || !t[i + 1].quoted ||
        t[i + 1].text != QLatin1String("__claves") || !t[i + 2].is("cross") || !t[i + 3].is("join"))
        return;
    const std::size_t tableFirst = i + 4;
    std::size_t notIndexed = tableFirst;
    while (notIndexed + 1 < t.size() && !(t[notIndexed].is("not") && t[notIndexed + 1].is("indexed")))
        ++notIndexed;
    // ON <q>.rowid = "__claves"."__clave_id"
    const std::size_t on = notIndexed + 2;
    if (on + 7 >= t.size() || !t[on].is("on") || t[on + 1].text != qualifier || !t[on + 2].isPunct(".") ||
        !t[on + 3].is("rowid") || !t[on + 4].isPunct("=") || keyReferenceAt(t, on + 5) != on + 7 ||
        t[on + 7].text != QLatin1String("__clave_id"))
        return;
    std::size_t rest = on + 8;
    std::size_t whereFirst = 0, whereEnd = rest, orderFirst = t.size();
    if (rest < t.size() && t[rest].is("where")) whereFirst = rest + 1;
    int depth = 0;
    for (std::size_t k = rest; k < t.size(); ++k) {
        if (t[k].isPunct("(")) ++depth;
        if (t[k].isPunct(")")) --depth;
        if (t[k].is("select")) return; // a sub-select on the rows
        if (depth != 0) continue;
        if (t[k].is("group") || t[k].is("having") || t[k].is("limit") || t[k].is("union") ||
            t[k].isPunct(";"))
            return;
        if (t[k].is("order") && orderFirst == t.size()) orderFirst = k;
    }
    whereEnd = orderFirst;
    if (orderFirst < t.size() && (orderFirst + 2 >= t.size() || !t[orderFirst + 1].is("by") ||
                                  !readsTheKeysAlone(t, orderFirst + 2, t.size())))
        return;
    const QString& sql = out.sql;
    const auto text = [&](std::size_t a, std::size_t b) { // tokens [a, b)
        return a >= b ? QString() : sql.mid(t[a].start, t[b - 1].end - t[a].start);
    };
    const auto paramsOf = [&](std::size_t a, std::size_t b) {
        return out.params.mid(paramsBefore[a], paramsBefore[b] - paramsBefore[a]);
    };

    // The conditions that read the keys alone are the keys' statement's: each key it gives has
    // passed them, in the same read, so the lookup does not test them again. Where a word could join
    // a condition to more than its neighbours ("between ? and ?", "case when … and …"), every
    // condition stays the lookup's too.
    std::vector<std::pair<std::size_t, std::size_t>> onTheKeys;
    if (whereFirst) conditionsOnTheKeys(t, whereFirst, whereEnd, onTheKeys);
    bool leftToTheKeys = true;
    for (std::size_t k = whereFirst; whereFirst && k < whereEnd; ++k)
        if (t[k].is("between") || t[k].is("case")) leftToTheKeys = false;
    // The first token of a condition the keys' statement answers, and the end of it.
    const auto answeredByTheKeys = [&](std::size_t k) -> std::size_t {
        if (!leftToTheKeys) return 0;
        for (const auto& [a, b] : onTheKeys)
            if (a == k) return b;
        return 0;
    };

    // The keys the lookup's conditions compare, in the order they come.
    QStringList compared;
    if (whereFirst)
        for (std::size_t k = whereFirst; k < whereEnd; ++k) {
            if (const std::size_t end = answeredByTheKeys(k)) {
                k = end - 1;
                continue;
            }
            if (const std::size_t last = keyReferenceAt(t, k)) {
                const QString reference = text(k, last + 1);
                if (!compared.contains(reference)) compared << reference;
                k = last;
            }
        }
    const int width = 1 + int(compared.size());
    const int shared = width * kRowsLookedUpAtOnce;

    BoundStatement split;
    split.keyValues = int(compared.size());
    QStringList keyColumns{text(on + 5, on + 8)};
    keyColumns << compared;
    split.keys =
        QStringLiteral("SELECT %1 FROM %2").arg(keyColumns.join(QStringLiteral(", ")), text(from + 1, i + 2));
    split.keyParams = paramsOf(from + 1, keysClose + 1);
    if (whereFirst) {
        QStringList conditions;
        for (const auto& [a, b] : onTheKeys) {
            conditions << QLatin1Char('(') + text(a, b) + QLatin1Char(')');
            split.keyParams << paramsOf(a, b);
        }
        if (!conditions.isEmpty())
            split.keys += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    if (orderFirst < t.size()) split.keys += QLatin1Char(' ') + text(orderFirst, t.size());

    // One lookup, its parameters numbered: the id and the keys compared for the batch's row `row`,
    // then the list's own parameters.
    const auto lookupOf = [&](int row) {
        QString where = text(on + 1, on + 4) + QStringLiteral(" = ?%1").arg(row * width + 1);
        if (whereFirst) {
            QString own;
            qsizetype copied = t[whereFirst].start;
            int param = 0;
            for (std::size_t k = whereFirst; k < whereEnd; ++k) {
                if (const std::size_t end = answeredByTheKeys(k)) {
                    own += sql.mid(copied, t[k].start - copied) + QLatin1Char('1');
                    copied = t[end - 1].end;
                    k = end - 1;
                    continue;
                }
                const std::size_t last = keyReferenceAt(t, k);
                if (!last && t[k].kind != Kind::Param) continue;
                own += sql.mid(copied, t[k].start - copied);
                if (last) {
                    own +=
                        QStringLiteral("?%1").arg(row * width + 2 + int(compared.indexOf(text(k, last + 1))));
                    copied = t[last].end;
                    k = last;
                } else {
                    own += QStringLiteral("?%1").arg(shared + 1 + param++);
                    copied = t[k].end;
                }
            }
            own += sql.mid(copied, t[whereEnd - 1].end - copied);
            where += QStringLiteral(" AND (%1)").arg(own);
        }
        return QStringLiteral("SELECT %1.rowid, %1.* FROM %2 WHERE %3")
            .arg(text(1, 2), text(tableFirst, notIndexed), where);
    };
    QStringList lookups;
    for (int row = 0; row < kRowsLookedUpAtOnce; ++row)
        lookups << lookupOf(row);
    split.lookup = lookups.join(QStringLiteral(" UNION ALL "));
    // The list's own parameters of the conditions the lookup tests, in the order they come.
    for (std::size_t k = whereFirst; whereFirst && k < whereEnd; ++k) {
        if (const std::size_t end = answeredByTheKeys(k)) {
            k = end - 1;
            continue;
        }
        if (t[k].kind == Kind::Param) split.lookupParams << out.params[paramsBefore[k]];
    }
    out.keys = split.keys;
    out.keyParams = split.keyParams;
    out.lookup = split.lookup;
    out.lookupParams = split.lookupParams;
    out.keyValues = split.keyValues;
}

} // namespace

int RowsLookedUp::step() {
    const int width = 1 + keyValues_;
    for (;;) {
        if (lookingUp_) {
            const int rc = sqlite3_step(lookup_);
            if (rc != SQLITE_DONE) return rc;
            sqlite3_reset(lookup_);
            lookingUp_ = false;
        }
        if (keysRead_) return SQLITE_DONE;
        int n = 0;
        for (; n < kRowsLookedUpAtOnce; ++n) {
            int rc = sqlite3_step(keys_);
            if (rc == SQLITE_DONE && rest_ && keysGiven_ == firstKeys_) {
                // The first page's keys all given: the rest, sorted now, in the same read.
                keys_ = std::exchange(rest_, nullptr);
                rc = sqlite3_step(keys_);
            }
            if (rc == SQLITE_DONE) {
                keysRead_ = true;
                break;
            }
            if (rc != SQLITE_ROW) return rc;
            ++keysGiven_;
            for (int c = 0; c < width; ++c)
                sqlite3_bind_value(lookup_, n * width + c + 1, sqlite3_column_value(keys_, c));
        }
        if (n == 0) return SQLITE_DONE;
        for (int rest = n; rest < kRowsLookedUpAtOnce; ++rest)
            sqlite3_bind_null(lookup_, rest * width + 1);
        lookingUp_ = true;
    }
}

std::optional<std::pair<QString, QString>> keysInTwoParts(const QString& keys, int first) {
    // The keys read whole and sorted name no index; those read in an index's order are read as they are.
    if (first <= 0 || !keys.startsWith(QLatin1String("SELECT ")) ||
        !keys.contains(QLatin1String(" NOT INDEXED")) || keys.contains(QLatin1String(" INDEXED BY ")))
        return std::nullopt;
    // Two sorts of the same keys give the same order only when it sets every key apart: the key's row
    // id ends it.
    // The row id may be named in quotes, as a list by its row key's column names it ("id").
    const auto endsWithTheId = [](const QString& order, const QString& id) {
        const QString last = order.section(QLatin1Char(','), -1).trimmed();
        return !order.contains(QLatin1Char('(')) && !order.contains(QLatin1Char(')')) &&
               (last == id || last == QLatin1Char('"') + id + QLatin1Char('"'));
    };
    // The keys of some courts' names (a department's round): sorted in a sub-select whose limit keeps
    // its order, the list's order in the statement's last words.
    const QString kept = QStringLiteral("LIMIT -1) AS ") + kKeysAlias;
    if (keys.endsWith(kept)) {
        const qsizetype limit = keys.size() - kept.size();
        const qsizetype order = keys.lastIndexOf(QLatin1String(" ORDER BY "), limit, Qt::CaseInsensitive);
        if (order < 0 || keys.indexOf(QLatin1String("LIMIT"), 0, Qt::CaseInsensitive) != limit ||
            !endsWithTheId(keys.mid(order + 10, limit - order - 10), QStringLiteral("id")))
            return std::nullopt;
        return std::pair{keys.left(limit) + QStringLiteral("LIMIT %1) AS ").arg(first) + kKeysAlias,
                         keys.left(limit) + QStringLiteral("LIMIT -1 OFFSET %1) AS ").arg(first) +
                             kKeysAlias};
    }
    // The others: the order the statement's last words, after the keys read whole.
    if (keys.contains(QLatin1String("LIMIT"), Qt::CaseInsensitive)) return std::nullopt;
    const qsizetype order = keys.lastIndexOf(QLatin1String(" order by "), -1, Qt::CaseInsensitive);
    const QString id =
        keys.mid(7, keys.indexOf(QLatin1String(" FROM ")) - 7).section(QLatin1Char(','), 0, 0).trimmed();
    if (order < 0 || id.isEmpty() || !endsWithTheId(keys.mid(order + 10), id)) return std::nullopt;
    return std::pair{keys + QStringLiteral(" LIMIT %1").arg(first),
                     keys + QStringLiteral(" LIMIT -1 OFFSET %1").arg(first)};
}

BoundStatement withSpanishRules(const QString& sql, const QVariantList& params, sqlite3* db) {
    return withSpanishRules(sql, params, db, nullptr);
}

BoundStatement withSpanishRules(const QString& sql, const QVariantList& params, sqlite3* db,
                                bool* readTheFile) {
    if (readTheFile) *readTheFile = false;
    const std::vector<Token> t = tokenize(sql);
    const Shape shape = shapeOf(t);
    const QSet<QString> textColumns = textColumnsOf(shape.tables);
    const schema::SearchKeyTable* keys = shape.simple && shape.params == params.size()
                                             ? schema::searchKeyTable(shape.tables.front())
                                             : nullptr;
    const std::optional<OrderedByKey> ordered = keys ? orderedByKey(t, *keys) : std::nullopt;
    int keyConditions = 0;
    bool oneSortValue = false;
    RarestTrigrams rarest{db, {}, false, {}};
    const auto told = qScopeGuard([&] {
        if (readTheFile) *readTheFile = rarest.asked;
    });
    if (std::optional<BoundStatement> byNames =
            readByNamesInOrder(sql, params, t, shape, textColumns, rarest)) {
        lookedUpApart(*byNames);
        return *byNames;
    }
    BoundStatement out = rewrite(sql, params, t, shape, textColumns, keys, ordered, keyConditions,
                                 oneSortValue, rarest, std::nullopt);
    // Read in sort-key order only when the keys answer every condition (or there is none): a
    // condition on the table itself may keep few rows, and those are sorted faster than every row
    // is looked up in order. Sorted by copied columns, only the rows of one value of the sort key
    // come in the index's order.
    const bool readInOrder = ordered && keyConditions == ordered->conditions &&
                             (ordered->bySortKey || oneSortValue || ordered->byListingOrder);
    if (readInOrder && rarest.used) {
        // A text of few rows: its trigrams' rows, sorted by their keys.
        keyConditions = 0;
        out = rewrite(sql, params, t, shape, textColumns, keys, ordered, keyConditions, oneSortValue, rarest,
                      rarest.last);
    } else if (ordered && !readInOrder) {
        keyConditions = 0;
        rarest.used = false;
        out = rewrite(sql, params, t, shape, textColumns, keys, std::nullopt, keyConditions, oneSortValue,
                      rarest, std::nullopt);
    } else if (readInOrder) {
        // The keys in a listing's order (of one court: the court's, then the terms'), through its index.
        QStringList sortedBy;
        if (oneSortValue && !ordered->bySortKey)
            sortedBy << schema::sortKeyColumn(QLatin1String(keys->orderColumns.front()));
        for (const OrderedByKey::Term& term : ordered->terms)
            sortedBy << term.keyColumn;
        if (sortedBy.size() > 1 && sortedBy.back() == QLatin1String("id")) sortedBy.removeLast();
        const QString whole = QStringLiteral(" FROM %1) AS %2").arg(quotedName(keys->keyTable), kKeysAlias);
        if (const schema::ListingOrder* order = listingOrderOf(*keys, sortedBy);
            order && out.sql.count(whole) == 1) {
            const QString through = keysReadThrough(db, *keys, *order);
            out.sql.replace(whole, QStringLiteral(" FROM %1) AS %2").arg(through, kKeysAlias));
            // Read whole, the copied dates are compared as they stand.
            if (!through.contains(QLatin1String(" INDEXED BY ")))
                for (const char* c : keys->copiedColumns) {
                    const QString copied =
                        QStringLiteral("%1 AS %2").arg(quotedName(c), keyAliasColumn(QLatin1String(c)));
                    const QString affinity = withoutItsAffinity(*keys, c);
                    if (!affinity.isEmpty() && out.sql.count(copied) == 1)
                        out.sql.replace(copied, affinity + copied);
                }
        }
    }
    lookedUpApart(out);
    return out;
}

} // namespace data
