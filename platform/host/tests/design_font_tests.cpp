// Every font stored in the program's window designs reads back as what it says: its family, its
// size and each of its styles, whichever spelling the design uses.

#include "host/OleFont.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace host;

namespace {

// Each row is parsed once and compared flag by flag, so a style that is missed and one that is
// wrongly set both fail, with the row's text as the message.
TEST(DesignFonts, StyleFlagsReadInLettersAndWords) {
    struct Case {
        const char* text;
        bool bold, italic, underline, strikethrough;
    };
    const Case cases[] = {
        {"MS Sans Serif,8.25", false, false, false, false},
        {"MS Sans Serif,8.25,bold", true, false, false, false},
        {"Tahoma,8.25,Bold", true, false, false, false},
        {"Verdana,12,B,I", true, true, false, false},
        {"Verdana,12,italic,underline", false, true, true, false},
        {"Arial,10,U,S", false, false, true, true},
        {"Arial,10,strikethrough", false, false, false, true},
    };
    for (const Case& c : cases) {
        const OleFont f = parseOleFont(QString::fromLatin1(c.text));
        EXPECT_EQ(f.bold, c.bold) << c.text;
        EXPECT_EQ(f.italic, c.italic) << c.text;
        EXPECT_EQ(f.underline, c.underline) << c.text;
        EXPECT_EQ(f.strikethrough, c.strikethrough) << c.text;
        // Bold is also checked after the conversion to QFont; the other three styles are checked
        // only on the parsed font.
        EXPECT_EQ(toQFont(f).bold(), c.bold) << c.text;
    }
}

TEST(DesignFonts, EveryFontOfEveryDesignParsesToWhatItSays) {
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. The search runs over the file's text, not
    // parsed JSON, and captures up to the next quote.
    static const QRegularExpression fontEntry(QStringLiteral(R"re("\$font"\s*:\s*"([^"]*)")re"));
    int fonts = 0;
    int styled = 0;
    QDirIterator it(QStringLiteral(TORVANE_RESOURCES_DIR), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString json = QString::fromUtf8(file.readAll());
        for (const auto& m : fontEntry.globalMatch(json)) {
            const QString text = m.captured(1);
            const QStringList parts = text.split(QLatin1Char(','));
            const OleFont f = parseOleFont(text);
            const std::string where = path.toStdString() + ": " + text.toStdString();
            ++fonts;
            // Fatal, since the size is read from parts[1] below: a text with no comma splits into
            // one part and ends the test here.
            ASSERT_GE(parts.size(), 2) << where;
            EXPECT_EQ(f.name, parts[0].trimmed()) << where;
            EXPECT_DOUBLE_EQ(f.size, parts[1].trimmed().toDouble()) << where;
            // The expected styles are worked out here apart from parseOleFont, from the third part
            // on: "Verdana,12,B,I" splits into four parts, and indices 2 and 3 set bold and
            // italic. An unknown word fails without stopping the scan, so one run reports them
            // all.
            bool bold = false, italic = false, underline = false, strike = false;
            for (int i = 2; i < parts.size(); ++i) {
                const QString flag = parts[i].trimmed().toLower();
                if (flag == QLatin1String("b") || flag == QLatin1String("bold"))
                    bold = true;
                else if (flag == QLatin1String("i") || flag == QLatin1String("italic"))
                    italic = true;
                else if (flag == QLatin1String("u") || flag == QLatin1String("underline"))
                    underline = true;
                else if (flag == QLatin1String("s") || flag == QLatin1String("strikethrough"))
                    strike = true;
                else
                    ADD_FAILURE() << "unknown font style \"" << flag.toStdString() << "\" in " << where;
            }
            if (parts.size() > 2) ++styled;
            EXPECT_EQ(f.bold, bold) << where;
            EXPECT_EQ(f.italic, italic) << where;
            EXPECT_EQ(f.underline, underline) << where;
            EXPECT_EQ(f.strikethrough, strike) << where;
            EXPECT_EQ(toQFont(f).bold(), bold) << where;
        }
    }
    // With a wrong folder or a pattern that matches nothing, the loops above would check nothing
    // and pass; these two counts make that a failure.
    EXPECT_GT(fonts, 0);
    EXPECT_GT(styled, 0); // the designs do carry bold captions
}

} // namespace
