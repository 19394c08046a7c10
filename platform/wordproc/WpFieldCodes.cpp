#include "wordproc/WpFieldCodes.h"

#include "wordproc/WpImages.h"

#include <QList>
#include <QTextCharFormat>

namespace wordproc {

namespace {

// Fields whose result stays as the file gave it and whose instruction is written back: dates,
// references to a bookmark's text or page, numbers of a sequence, properties of the document.
constexpr const char* kKeptWords[] = {"DATE",     "TIME",    "CREATEDATE", "SAVEDATE", "PRINTDATE",
                                      "REF",      "PAGEREF", "NOTEREF",    "SEQ",      "AUTHOR",
                                      "FILENAME", "TITLE",   "SUBJECT",    "NUMWORDS", "DOCPROPERTY"};

// The words of an instruction: a quoted one without its quotes, the others up to a blank. A
// switch (\l) is a word of its own, with `quoted` false.
struct Word {
    QString text;
    bool quoted = false;
};

QList<Word> wordsOf(QStringView rest) {
    QList<Word> words;
    qsizetype i = 0;
    while (i < rest.size() && words.size() < 64) {
        if (rest[i].isSpace()) {
            ++i;
        } else if (rest[i] == QLatin1Char('"')) {
            const qsizetype end = rest.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? rest.size() : end;
            words.append({rest.mid(i + 1, stop - i - 1).toString(), true});
            i = stop + 1;
        } else {
            qsizetype end = i + 1;
            while (end < rest.size() && !rest[end].isSpace() && rest[end] != QLatin1Char('"'))
                ++end;
            words.append({rest.mid(i, end - i).toString(), false});
            i = end;
        }
    }
    return words;
}

// HYPERLINK "address" [\l "place"], HYPERLINK \l "place", or as RTF files of this program have
// it, HYPERLINK "place" \l. Other switches (\o "tip", \t "frame", \m, \n) are passed over.
QString hyperlinkTarget(QStringView rest) {
    const QList<Word> words = wordsOf(rest);
    QString address;
    QString place;
    bool local = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        const bool isSwitch = !w.quoted && w.text.startsWith(QLatin1Char('\\'));
        if (!isSwitch) {
            if (address.isEmpty()) address = w.text;
            continue;
        }
        const QString name = w.text.mid(1).toLower();
        const bool valued =
            name == QLatin1String("l") || name == QLatin1String("o") || name == QLatin1String("t");
        const bool next = valued && i + 1 < words.size() &&
                          (words[i + 1].quoted || !words[i + 1].text.startsWith(QLatin1Char('\\')));
        if (name == QLatin1String("l")) {
            local = true;
            if (next) place = words[i + 1].text;
        }
        if (next) ++i;
    }
    if (!place.isEmpty())
        return address.isEmpty() ? QLatin1Char('#') + place : address + QLatin1Char('#') + place;
    if (address.isEmpty()) return {};
    return local ? QLatin1Char('#') + address : address;
}

// Roman numerals of 1 to 3999; larger numbers in Arabic figures, as there are no letters for them.
QString roman(int number) {
    if (number <= 0 || number >= 4000) return QString::number(number);
    static const std::pair<int, const char*> kDigits[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    QString out;
    for (const auto& [value, letters] : kDigits)
        while (number >= value) {
            out += QLatin1String(letters);
            number -= value;
        }
    return out;
}

// A, B ... Z, then AA, BB ... ZZ, AAA ...: the letter of the number, as many times as it went round
// the alphabet.
QString letters(int number) {
    if (number <= 0 || number > 780) return QString::number(number);
    return QString((number - 1) / 26 + 1, QChar(u'A' + (number - 1) % 26));
}

} // namespace

QString pageNumberText(int number, int format) {
    switch (format) {
    case WpPageUpperRoman:
        return roman(number);
    case WpPageLowerRoman:
        return roman(number).toLower();
    case WpPageUpperLetter:
        return letters(number);
    case WpPageLowerLetter:
        return letters(number).toLower();
    case WpPageArabicDash:
        return QStringLiteral("- %1 -").arg(number);
    default:
        return QString::number(number);
    }
}

int pageNumberFormatOf(const QString& instruction) {
    // \* NAME, whose letters' case says the case of the letters written (ROMAN, roman).
    const QList<Word> words = wordsOf(instruction);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i].quoted || words[i].text != QLatin1String("\\*")) continue;
        const QString name = words[i + 1].text;
        if (name == QLatin1String("ROMAN") || name == QLatin1String("Roman")) return WpPageUpperRoman;
        if (name == QLatin1String("roman")) return WpPageLowerRoman;
        if (name == QLatin1String("ALPHABETIC") || name == QLatin1String("Alphabetic"))
            return WpPageUpperLetter;
        if (name == QLatin1String("alphabetic")) return WpPageLowerLetter;
        if (name.compare(QLatin1String("ArabicDash"), Qt::CaseInsensitive) == 0) return WpPageArabicDash;
        if (name.compare(QLatin1String("Arabic"), Qt::CaseInsensitive) == 0) return WpPageArabic;
    }
    return -1;
}

WpFieldCode fieldCodeOf(const QString& instruction) {
    WpFieldCode code;
    const QStringView text = QStringView(instruction).trimmed();
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace() && text[end] != QLatin1Char('\\') &&
           text[end] != QLatin1Char('"'))
        ++end;
    code.word = text.left(end).toString().toUpper();
    const QStringView rest = text.mid(end);
    if (code.word == QLatin1String("PAGE"))
        code.page = WpFieldPage;
    else if (code.word == QLatin1String("NUMPAGES"))
        code.page = WpFieldPageCount;
    else if (code.word == QLatin1String("SECTIONPAGES"))
        code.page = WpFieldSectionPages;
    else if (code.word == QLatin1String("HYPERLINK"))
        code.href = hyperlinkTarget(rest);
    else
        for (const char* word : kKeptWords)
            if (code.word == QLatin1String(word)) code.kept = true;
    return code;
}

QString fieldInstructionOf(const QTextCharFormat& format) {
    const int page = format.intProperty(kFieldProperty);
    if (page == 0) return format.stringProperty(kFieldCodeProperty);
    // The instruction the field came with, when it is one of the same kind.
    const QString given = format.stringProperty(kFieldCodeProperty);
    if (!given.isEmpty() && fieldCodeOf(given).page == page) return given;
    switch (page) {
    case WpFieldPage:
        return QStringLiteral("PAGE");
    case WpFieldPageCount:
        return QStringLiteral("NUMPAGES");
    case WpFieldSectionPages:
        return QStringLiteral("SECTIONPAGES");
    default:
        return {};
    }
}

void applyFieldCode(QTextCharFormat& format, const WpFieldCode& code, const QString& instruction) {
    if (code.page) {
        // Its switches go back into the file with it; a bare name needs nothing kept.
        const QString given = instruction.simplified();
        if (given.compare(code.word, Qt::CaseInsensitive) == 0 || given.size() > 255)
            format.clearProperty(kFieldCodeProperty);
        else
            format.setProperty(kFieldCodeProperty, given);
        format.setProperty(kFieldProperty, code.page);
    } else if (code.kept) {
        format.clearProperty(kFieldProperty);
        format.setProperty(kFieldCodeProperty, instruction.trimmed());
    } else if (!code.href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(code.href);
    }
}

} // namespace wordproc
