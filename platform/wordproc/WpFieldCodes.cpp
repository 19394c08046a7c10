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

} // namespace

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
    switch (format.intProperty(kFieldProperty)) {
    case WpFieldPage:
        return QStringLiteral("PAGE");
    case WpFieldPageCount:
        return QStringLiteral("NUMPAGES");
    case WpFieldSectionPages:
        return QStringLiteral("SECTIONPAGES");
    default:
        return format.stringProperty(kFieldCodeProperty);
    }
}

void applyFieldCode(QTextCharFormat& format, const WpFieldCode& code, const QString& instruction) {
    if (code.page) {
        format.clearProperty(kFieldCodeProperty);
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
