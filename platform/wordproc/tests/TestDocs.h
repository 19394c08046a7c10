#pragma once
// Documents for the word-processing tests, the benchmark and the gallery: hand-written RTF in the
// manner of common word processors, a formatted document built in code, a long document, and a
// readable dump that compares documents by what they show.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;

namespace wptest {

// RTF as WordPad writes it: old-style bullets, \'hh accents, line spacing, colour.
QByteArray wordPadFixture();
// RTF as Word writes it: style sheet, info, theme data, list table, table with merged cells,
// Unicode, hyperlink field, bookmarks, header and footer, A4 page, a PNG picture.
QByteArray wordFixture();
// RTF as LibreOffice writes it: \uc2 fallbacks, nested table properties, \page, tab stops.
QByteArray writerFixture();

// A small PNG picture (a gradient) of the given size.
QByteArray samplePng(int width, int height);
QByteArray sampleJpeg(int width, int height);

// A document with every kind of formatting the formats keep.
std::unique_ptr<QTextDocument> formattedDocument();

// A Word document of three sections as word processors write them: a portrait page with the firm's
// letterhead over it and the page number under it, a landscape page in two columns, a portrait page;
// the later sections have no headers or footers of their own (Word's "same as previous"). Each
// section's text begins with its word: PRIMERA, SEGUNDA, TERCERA.
QByteArray threeSectionDocx(bool lastHasItsOwnHeader = false);

// A page of a PDF as poppler's pdftotext reads it: its size in points and its words with their
// boxes. No pages when pdftotext is not there.
struct PdfWord {
    QString text;
    QRectF box;
};
struct PdfPage {
    QSizeF size;
    std::vector<PdfWord> words;
    [[nodiscard]] bool has(const QString& word) const;
    [[nodiscard]] QRectF boxOf(const QString& word) const; // the first such word's
};
[[nodiscard]] bool popplerThere();
[[nodiscard]] std::vector<PdfPage> pdfPages(const QString& pdfPath);

// RTF of about `pages` pages of text with a table every few pages and pictures.
QByteArray longRtf(int pages);

// Everything a reader of the document sees, one line per paragraph, table and cell.
QString dump(const QTextDocument* doc);

} // namespace wptest

namespace wptest {
// The bound, in milliseconds, within which a hostile document must be refused or read. The faults
// it guards against took minutes; refused, each file takes milliseconds. Builds with the address
// and undefined-behaviour checks run several times slower, so they get a wider bound.
#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_TESTS_SANITIZED 1
#endif
#endif
#if defined(TORVANE_TESTS_SANITIZED)
inline constexpr long long kRefusedQuicklyMs = 20000;
// A large document that opens, saves and exports: seconds in the program as shipped, which the
// checked builds stretch some twenty times over, and more again on a machine whose cores are
// shared; there the bound only tells a freeze from work, the builds as shipped time the work.
inline constexpr long long kOpenedInSecondsMs = 600000;
inline constexpr long long kFewSecondsMs = 60000;
#else
inline constexpr long long kRefusedQuicklyMs = 3000;
inline constexpr long long kOpenedInSecondsMs = 20000;
// What a user waits for a document a firm really receives (a court's listing of 5,000 rows), in
// processor time.
inline constexpr long long kFewSecondsMs = 6000;
#endif
} // namespace wptest
