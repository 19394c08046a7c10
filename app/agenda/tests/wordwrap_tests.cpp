// Word wrap with a fake measurer: every character is 10 units wide, so a box of 100 holds lines
// of at most 9 characters (a line fits when it is narrower than the box).

#include "agenda/WordWrap.h"

#include <gtest/gtest.h>

using agenda::WordWrap;

namespace {

int tenPerChar(const QString& s) {
    return int(s.size()) * 10;
}

// One row of the table. All rows share a single test, so the name is streamed into the assertions
// to tell which row failed.
struct Case {
    const char* name;
    QString text;
    int width;
    QStringList lines; // without the closing empty element
};

} // namespace

TEST(WordWrapTest, TableOfCases) {
    // A blank at a break does not count towards the width: "abcdefghi " measures 100 and stays
    // whole, while in "abcd efghi", also 100, the last word moves down. A word alone may reach 100
    // exactly, so "abcdefghij" is kept and longer words are cut into pieces of ten.
    const Case cases[] = {
        {"short line", QStringLiteral("hola"), 100, {QStringLiteral("hola")}},
        {"paragraphs with an empty one between",
         QStringLiteral("uno\r\n\r\ndos"),
         100,
         {QStringLiteral("uno"), QString(), QStringLiteral("dos")}},
        {"lines typed in the note pad end at LF",
         QStringLiteral("uno\ndos"),
         100,
         {QStringLiteral("uno"), QStringLiteral("dos")}},
        {"CR LF, LF and a lone CR each end a line, an empty one included",
         QStringLiteral("uno\r\ndos\n\ntres\rcuatro"),
         100,
         {QStringLiteral("uno"), QStringLiteral("dos"), QString(), QStringLiteral("tres"),
          QStringLiteral("cuatro")}},
        {"a typed line wider than the box wraps within itself",
         QStringLiteral("abc defg hijk\nlm"),
         100,
         {QStringLiteral("abc defg "), QStringLiteral("hijk"), QStringLiteral("lm")}},
        {"break between words keeps one trailing blank",
         QStringLiteral("abc defg hijk"),
         100,
         {QStringLiteral("abc defg "), QStringLiteral("hijk")}},
        {"a word wider than the box is cut, the piece ends where the width is reached",
         QStringLiteral("abcdefghijklmnopqrstu"),
         100,
         {QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"), QStringLiteral("u")}},
        {"a long word after a short one",
         QStringLiteral("ab cdefghijklm"),
         100,
         {QStringLiteral("ab"), QStringLiteral("cdefghijkl"), QStringLiteral("m")}},
        {"a line exactly as wide as the box is kept",
         QStringLiteral("abcdefghij"),
         100,
         {QStringLiteral("abcdefghij")}},
        {"words exactly filling the box",
         QStringLiteral("abcd efghi"),
         100,
         {QStringLiteral("abcd "), QStringLiteral("efghi")}},
        {"the first word of a line fitting alone loses no character",
         QStringLiteral("abcdefghi xyz"),
         100,
         {QStringLiteral("abcdefghi "), QStringLiteral("xyz")}},
        {"no empty line after a cut word when a long word follows",
         QStringLiteral("abcdefghij klmnopqrstuv"),
         100,
         {QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"), QStringLiteral("uv")}},
        {"no line of one blank after a cut word when a fitting word follows",
         QStringLiteral("abcdefghij abcdefghi"),
         100,
         {QStringLiteral("abcdefghij"), QStringLiteral("abcdefghi")}},
        {"blanks at the end of a full line stay on it",
         QStringLiteral("abcdefgh  "),
         100,
         {QStringLiteral("abcdefgh  ")}},
    };
    for (const Case& c : cases) {
        const QStringList got = WordWrap(tenPerChar, c.text, c.width);
        // Must be an ASSERT, since last() on an empty list is invalid. It leaves the test at once,
        // so later rows do not run.
        ASSERT_FALSE(got.isEmpty()) << c.name;
        EXPECT_TRUE(got.last().isEmpty()) << c.name << ": the result ends with an empty element";
        // For "hola" the result is "hola" plus the closing element; dropping that one leaves the
        // list the row states.
        EXPECT_EQ(got.mid(0, got.size() - 1), c.lines) << c.name;
    }
}

TEST(WordWrapTest, EmptyTextGivesNothing) {
    // Empty text gives no element at all, not even the closing one.
    EXPECT_TRUE(WordWrap(tenPerChar, QString(), 100).isEmpty());
}

TEST(WordWrapTest, NoCharacterIsLostOrRepeated) {
    // Every character of the text lands in one line, apart from the single blanks lines break at.
    const QString text = QStringLiteral("Presentar escrito de apelación en el expediente 1234/2024 antes del "
                                        "viernes; avisar al cliente superlargapalabrasinespacios fin");
    // The 28-letter word measures 280, so it has to be cut even at the widest setting, 250.
    for (int width : {60, 100, 130, 250}) {
        const QStringList lines = WordWrap(tenPerChar, text, width);
        QString joined;
        for (const QString& l : lines)
            joined += l;
        // Blanks are taken out of both sides because a break may drop one, as "ab cdefghijklm"
        // does in the table.
        QString squeezed = text;
        squeezed.remove(QLatin1Char(' '));
        QString joinedSqueezed = joined;
        joinedSqueezed.remove(QLatin1Char(' '));
        EXPECT_EQ(joinedSqueezed, squeezed) << width;
        // Trimming leaves out blanks that hang at a line's end. The limit is inclusive because a
        // cut piece may be exactly as wide as the box.
        for (const QString& l : lines)
            EXPECT_LE(tenPerChar(l.trimmed()), std::max(width, 10)) << width;
    }
}
