#include "WordWrap.h"

#include <QRegularExpression>

namespace agenda {

namespace {

class Wrapper {
public:
    Wrapper(const TextWidth& width, int W) : width_(width), W_(W) { lines_ << QString(); }

    void append(const QString& line) {
        lines_.last() = line;
        lines_ << QString();
    }

    // A paragraph's lines. Every character lands in exactly one line, apart from the single
    // blanks at which lines break.
    void paragraph(const QString& text) {
        if (fits(text)) {
            append(text);
            return;
        }
        QString rest = text;
        while (!fits(rest) && rest != QLatin1String(" ")) {
            const QStringList words = rest.split(QLatin1Char(' '));
            // `line` is rest's beginning up to the last word taken; the first word of a line is
            // measured alone (no blank is written before it, so none may keep it off the line).
            QString line;
            bool started = false;
            int i = 0;
            for (; i < words.size(); ++i) {
                const QString candidate = started ? line + QLatin1Char(' ') + words[i] : words[i];
                if (!fits(candidate)) break;
                line = candidate;
                started = true;
            }
            if (i == words.size()) break; // cannot happen: the words joined again are rest
            if (!fits(words[i])) {
                if (started) {
                    // An empty line holds nothing but the blank the previous line broke at
                    // (rest began with it after a cut word): that blank is skipped, no empty
                    // line is written.
                    if (!line.isEmpty()) append(line);
                    rest = rest.mid(line.size() + 1);
                }
                // Characters one at a time until the piece reaches the width; the one that
                // reached it stays in the piece, so a piece holds at least one character and a
                // word exactly as wide as the box is one piece.
                QString piece;
                for (const QChar c : rest) {
                    piece += c;
                    if (width_(piece) >= W_) break;
                }
                append(piece);
                rest = rest.mid(piece.size());
            } else if (line.isEmpty()) {
                // Only the blank the previous line broke at stands before a word that fits
                // alone: it is skipped rather than written as a line of one blank.
                rest = rest.mid(1);
            } else {
                append(line + QLatin1Char(' '));
                rest = rest.mid(line.size() + 1);
            }
        }
        if (!rest.isEmpty() && rest != QLatin1String(" ")) append(rest);
    }

    QStringList result() const { return lines_; }

private:
    bool fits(const QString& s) const { return width_(s) < W_; }

    const TextWidth& width_;
    int W_;
    QStringList lines_;
};

} // namespace

QStringList WordWrap(const TextWidth& width, const QString& text, int W) {
    if (text.isEmpty()) return {};
    Wrapper w(width, W);
    // The note pad gives LF line breaks, files written elsewhere CR LF (or a lone CR), and a
    // rich text box its own separators: each ends a paragraph the user typed.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}]"));
    for (const QString& p : text.split(lineBreak))
        w.paragraph(p);
    return w.result();
}

} // namespace agenda
