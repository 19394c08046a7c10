// What laying a document out and drawing its pages costs, as the budget measures it before the
// user waits: documents whose layout costs far more than their letters are refused with the
// reason, writings as firms write them open, save and export, and what is kept of the fuzzers'
// findings opens, saves and exports, or is refused.

#include "CostlyDocs.h"
#include "TestDocs.h"
#include "host/Services.h"
#include "host/tests/ProcessorTime.h"
#include "host/tests/ShownMessages.h"
#include "wordproc/RtfReader.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpLayoutCost.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <tuple>

using namespace wordproc;

namespace {

// What the README promises: a list of 5,000 items opens.
constexpr int kPromisedListItems = 5000;

} // namespace

namespace {

// What a document opened in the control took, as the budget measures it: laying it out, drawing
// its pages, and the pages.
struct Opened {
    QString error; // empty when it opened
    qint64 layout = 0;
    qint64 painting = 0;
    qint64 pages = 0;
};

// Opens a document over an open writing, as the editor does; opened, it is saved in every format
// and exported as PDF (each must give bytes, and no message); refused, the writing is as it was.
Opened openSaveAndExport(const QByteArray& bytes, int format, const std::string& what) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito abierto"));
    host::MessageBoxes::clearShown();
    Opened r;
    if (!control.loadFromBytes(bytes, format)) {
        r.error = control.lastError();
        EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto")) << what;
        EXPECT_FALSE(host::MessageBoxes::shown().isEmpty()) << what;
        host::MessageBoxes::clearShown();
        return r;
    }
    for (const int saved : {WpFormatRtf, WpFormatNative, WpFormatDocx, WpFormatHtml, WpFormatPdf}) {
        const QByteArray out = control.saveToBytes(saved);
        EXPECT_FALSE(out.isEmpty()) << what << " saved as " << saved;
        EXPECT_TRUE(control.lastError().isEmpty()) << what << ": " << control.lastError().toStdString();
    }
    const WpDocumentRefs refs = control.refs();
    // The cells' drawing counts with the pages'.
    for (const QTextDocument* d : {refs.body, refs.header, refs.footer, refs.firstHeader, refs.firstFooter}) {
        const WpLayoutCost cost = layoutCostOf(d);
        r.layout += cost.total() - cost.drawing;
    }
    r.painting = paintWorkOf(refs);
    r.pages = control.pageCount();
    host::MessageBoxes::clearShown();
    return r;
}

// A document that opened stays within what a file of its size may cost: laying it out and drawing
// its pages once.
void expectWithinBudget(const Opened& r, qint64 bytes, const std::string& what) {
    const auto limits = WpReadBudget::limitsFor(bytes);
    EXPECT_LE(r.layout + r.painting, limits.layoutWork) << what;
    EXPECT_LE(r.pages, limits.pages) << what;
}

// Refused with `reason` in its message, or, for none, opened within what its file may cost.
void expectRefusedFor(const char* reason, const Opened& r, qint64 bytes, const std::string& what) {
    if (reason) {
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(reason))) << what << ": " << r.error.toStdString();
        EXPECT_TRUE(WpReadBudget::isRefusal(r.error)) << what;
    } else {
        EXPECT_TRUE(r.error.isEmpty()) << what << ": " << r.error.toStdString();
        expectWithinBudget(r, bytes, what);
    }
}

int formatOfKeptInput(const QString& reader, const QByteArray& bytes) {
    if (reader == QLatin1String("rtf")) return WpFormatRtf;
    if (reader == QLatin1String("html")) return WpFormatHtml;
    if (reader == QLatin1String("docx")) return bytes.startsWith('<') ? WpFormatXml : WpFormatDocx;
    return WpFormatNative;
}

} // namespace

// Every kept input is also opened as the editor opens a file, and what opens is saved in every
// format and exported as PDF, within what its file may cost.
TEST(FuzzRegressions, EveryKeptInputOpenedIsSavedAndExported) {
    const QDir root(QStringLiteral(TORVANE_FUZZ_DIR "/regressions"));
    int count = 0;
    for (const QString reader : {"native", "txm", "docx", "html", "rtf"}) {
        const QDir dir(root.filePath(reader));
        for (const QString& name : dir.entryList(QDir::Files)) {
            const std::string what = reader.toStdString() + "/" + name.toStdString();
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << what;
            QByteArray bytes = f.readAll();
            if (reader == QLatin1String("txm")) bytes = bytes.mid(30);
            const Opened r = openSaveAndExport(bytes, formatOfKeptInput(reader, bytes), what);
            if (r.error.isEmpty()) expectWithinBudget(r, bytes.size(), what);
            ++count;
        }
    }
    EXPECT_GT(count, 0);
}

// Documents whose layout costs far more than their letters and paragraphs (each of them took from
// ten seconds to minutes to open, save or export, or never finished): refused before they are
// laid out, each with its reason, or opened whole and saved and exported within what their file
// may cost. Measured by the budget's work, not by the clock.
TEST(LayoutCost, DocumentsCostlierThanTheirSizeAreRefusedOrOpenWhole) {
    // The part of the message that says why; none: the document opens.
    const std::map<QString, const char*> reasons = {
        {QStringLiteral("one-word-of-a-million-letters"), "sin espacios"},
        {QStringLiteral("one-word-of-a-million-letters-in-a-narrow-cell"), "sin espacios"},
        {QStringLiteral("a-million-letters-of-two-scripts"), "sin espacios"},
        {QStringLiteral("tabs-against-tab-stops"), "tabulaciones"},
        {QStringLiteral("a-page-break-before-every-paragraph"), "más de 5.000 páginas"},
        {QStringLiteral("a-page-break-after-every-letter"), "más de 5.000 páginas"},
        {QStringLiteral("forty-lists-of-almost-five-thousand-items"), "listas con demasiados elementos"},
        {QStringLiteral("twenty-nested-lists-of-almost-five-thousand-items"),
         "listas con demasiados elementos"},
        {QStringLiteral("ten-lists-of-almost-five-thousand-items"), "listas con demasiados elementos"},
        {QStringLiteral("half-a-million-short-words-in-a-narrow-cell"), "más de 5.000 páginas"},
        {QStringLiteral("a-section-after-every-letter"), "más de 5.000 páginas"},
        {QStringLiteral("lines-of-a-preformatted-paragraph"), nullptr},
        {QStringLiteral("rows-in-the-eighth-nested-table"), "tablas anidadas"},
        {QStringLiteral("a-header-table-of-63-declared-cells-on-every-page"), "imprimirse"},
    };
    for (const wptest::CostlyDoc& doc : wptest::costlyDocuments()) {
        const std::string what = (doc.name + "." + wptest::costlyExtension(doc.format)).toStdString();
        ASSERT_TRUE(reasons.count(doc.name)) << what;
        const char* reason = reasons.at(doc.name);
        const Opened r = openSaveAndExport(doc.bytes, doc.format, what);
        expectRefusedFor(reason, r, doc.bytes.size(), what);
    }
}

using testtime::threadMs;

// Documents within every count of the readers that froze the editor all the same (from a minute
// to several): each opens, saves and exports, or is refused with its reason, in seconds. The
// bound is far above what each takes now (a few seconds at most, see the benchmark) and far
// below what they took.
TEST(LayoutCost, DocumentsThatFrozeTheEditorOpenOrAreRefusedInSeconds) {
    const std::map<QString, const char*> reasons = {
        {QStringLiteral("twenty-thousand-words-bold-and-italic-by-turns"), nullptr},
        {QStringLiteral("thirty-thousand-one-letter-runs"), "sin espacios"},
        {QStringLiteral("twenty-thousand-fonts-used-once"), "fuentes distintas"},
        {QStringLiteral("twenty-thousand-spans-of-their-own-font"), "fuentes distintas"},
        {QStringLiteral("thirty-thousand-class-rules-over-three-thousand-paragraphs"), "reglas de estilo"},
        {QStringLiteral("eight-noisy-scanned-pages"), nullptr},
        {QStringLiteral("twenty-thousand-positioned-frames"), "recuadros"},
        {QStringLiteral("lines-of-a-preformatted-paragraph"), nullptr},
        {QStringLiteral("ten-thousand-bookmarks-in-one-paragraph"), nullptr},
        {QStringLiteral("ten-thousand-links-in-one-paragraph"), nullptr},
    };
    for (const wptest::CostlyDoc& doc : wptest::slowDocuments()) {
        const std::string what = (doc.name + "." + wptest::costlyExtension(doc.format)).toStdString();
        ASSERT_TRUE(reasons.count(doc.name)) << what;
        const char* reason = reasons.at(doc.name);
        const double start = threadMs();
        const Opened r = openSaveAndExport(doc.bytes, doc.format, what);
        EXPECT_LT(threadMs() - start, wptest::kOpenedInSecondsMs) << what;
        expectRefusedFor(reason, r, doc.bytes.size(), what);
    }
}

// Reading a paragraph is linear in its runs, in every format that builds paragraphs run by run:
// eight times the runs take about eight times the time (it was the square: sixty-four times, and a
// minute for twenty thousand words).
TEST(LayoutCost, ReadingAParagraphIsLinearInItsRuns) {
    const auto words = [](int count) {
        QByteArray p = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
        for (int i = 0; i < count; ++i)
            p += (i % 2 ? "{\\i " : "{\\b ") + QByteArray("caso") + QByteArray::number(i) + "} ";
        return p + "\\par}";
    };
    for (const int format : {WpFormatRtf, WpFormatNative}) {
        const auto bytesOf = [&](int count) {
            QByteArray bytes = words(count);
            if (format == WpFormatNative) {
                const RtfReadResult rtf = readRtf(bytes);
                EXPECT_TRUE(rtf.ok);
                bytes = writeNative(refsOf(rtf.parts));
            }
            return bytes;
        };
        const auto reading = [&](const QByteArray& bytes) {
            return [&bytes, format] {
                const bool ok = format == WpFormatRtf ? readRtf(bytes).ok : readNative(bytes).ok;
                EXPECT_TRUE(ok) << bytes.size() << " bytes";
            };
        };
        // Eight times the runs: about eight times the time when linear (8 to 10, as shipped and
        // checked, on a busy machine), sixty-four when it is the square; twenty-four lies far from
        // both. Each side is the least of five readings taken by turns with the other's. Against
        // four times the runs and a bound of eight, three readings of one side in a row and then
        // three of the other once came to nearly nine times at load 50 (80 ms, then 715): a core
        // half as slow again as the rest, or a busier moment, had held one side alone.
        const QByteArray few = bytesOf(2000), many = bytesOf(16000);
        const auto [fewMs, manyMs] = testtime::leastThreadMsByTurns(reading(few), reading(many), 5);
        std::printf("format %d: %.1f ms, then %.1f ms of the processor\n", format, fewMs, manyMs);
        EXPECT_LT(manyMs, 24 * fewMs + 20)
            << "format " << format << ": " << fewMs << " ms, then " << manyMs << " ms";
    }
}

// Pages scanned at 300 dpi are kept as their files' bytes and drawn at the size they are shown
// at: a writing with five signature pages (refused as "demasiadas imágenes" when each page counted
// at four bytes a pixel) and one with eight typed pages in colour open, show their pages, and export
// them at the scans' own resolution.
TEST(Pictures, ScannedPagesOpenShowAndExportWhole) {
    for (const auto& [what, count, colour] :
         {std::tuple{"five signature pages", 5, false}, std::tuple{"eight typed pages in colour", 8, true}}) {
        QList<QByteArray> scans;
        for (int i = 0; i < count; ++i)
            scans.append(wptest::scannedPage(i, colour, false, colour));
        const QByteArray docx = wptest::docxOfScans(scans);
        WpTextControl control;
        host::MessageBoxes::clearShown();
        ASSERT_TRUE(control.loadFromBytes(docx, WpFormatDocx))
            << what << ": " << control.lastError().toStdString();
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << what;
        ASSERT_EQ(control.pageCount(), count + 1) << what;
        // Kept as the bytes of the file, not as decoded pixels.
        int pictures = 0;
        for (QTextBlock b = control.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                    const QVariant kept =
                        control.document()->resource(QTextDocument::ImageResource, QUrl(f.name()));
                    EXPECT_EQ(kept.userType(), QMetaType::QByteArray) << what;
                    EXPECT_EQ(pictureSize(control.document(), f), QSize(2480, 3508)) << what;
                    ++pictures;
                }
        EXPECT_EQ(pictures, count) << what;
        // Shown: the last page carries its scan, dark lines on a light page (a blank one has none).
        const QImage last = control.renderPageImage(count + 1, 100);
        ASSERT_FALSE(last.isNull()) << what;
        int dark = 0;
        for (int y = 0; y < last.height(); y += 4)
            for (int x = 0; x < last.width(); x += 4)
                dark += qGray(last.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 30) << what;
        // Exported from the scans themselves, at their full size.
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        EXPECT_GE(pdf.count("/Width 2480"), count) << what;
        EXPECT_GE(pdf.count("/Height 3508"), count) << what;
        // The scans go in as they are: neither decoded nor compressed again.
        for (const QByteArray& scan : scans)
            EXPECT_TRUE(pdf.contains(scan)) << what;
    }
}

namespace {

// Writings as a firm has them, long ones, in the formats they come in.
QList<wptest::CostlyDoc> firmWritings() {
    QList<wptest::CostlyDoc> docs;
    docs.append({QStringLiteral("two hundred pages of a claim"), WpFormatRtf, wptest::longRtf(200)});

    // A listing of case files: a table of 1,500 rows, its borders collapsed as Word has them.
    {
        WpDocumentParts parts;
        parts.body = newWpDocument();
        QTextCursor c(parts.body.get());
        c.insertText(QStringLiteral("Expedientes en trámite"));
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setBorderCollapse(true);
        QTextTable* t = c.insertTable(1500, 6, tf);
        for (int r = 0; r < 1500; ++r)
            for (int col = 0; col < 6; ++col)
                t->cellAt(r, col).firstCursorPosition().insertText(
                    col == 1 ? QStringLiteral("Pérez, Juan c/ Gómez S.A. s/ despido")
                             : QStringLiteral("%1/2024").arg(r));
        const WpDocumentRefs refs = refsOf(parts);
        docs.append({QStringLiteral("a table of 1,500 case files"), WpFormatDocx, writeDocx(refs)});
        docs.append({QStringLiteral("a table of 1,500 case files"), WpFormatNative, writeNative(refs)});
    }

    // An inventory of documents: one list as long as lists may be, and many short ones.
    {
        QByteArray page = "<html><body><h1>Prueba documental</h1><ol>";
        for (int i = 0; i < kPromisedListItems; ++i)
            page += "<li>Documento " + QByteArray::number(i) + ", a fojas " + QByteArray::number(3 * i);
        page += "</ol>";
        for (int l = 0; l < 40; ++l) {
            page += "<p>Anexo " + QByteArray::number(l) + "</p><ul>";
            for (int i = 0; i < 20; ++i)
                page += "<li>Copia certificada " + QByteArray::number(i) + "</li>";
            page += "</ul>";
        }
        docs.append({QStringLiteral("a list of 5,000 documents"), WpFormatHtml, page + "</body></html>"});
    }

    // A form of tables four deep, each level with its text.
    {
        WpDocumentParts parts;
        parts.body = newWpDocument();
        QTextCursor c(parts.body.get());
        for (int level = 1; level <= 4; ++level) {
            QTextTableFormat tf;
            tf.setBorder(1);
            QTextTable* t = c.insertTable(level == 4 ? 40 : 3, 2, tf);
            for (int r = 0; r < t->rows(); ++r)
                t->cellAt(r, 1).firstCursorPosition().insertText(
                    QStringLiteral("Datos del nivel %1, fila %2").arg(level).arg(r));
            c = t->cellAt(0, 0).firstCursorPosition();
            c.insertText(QStringLiteral("Nivel %1").arg(level));
            c.insertBlock();
        }
        docs.append({QStringLiteral("a form of tables four deep"), WpFormatDocx, writeDocx(refsOf(parts))});
    }

    // Signature lines and dated headings set with tab stops, and quotations in Hebrew inside
    // Spanish text; a header and a footer with the page number on each of some 300 pages.
    {
        WpDocumentParts parts;
        parts.body = newWpDocument();
        QTextCursor c(parts.body.get());
        QTextBlockFormat tabbed;
        tabbed.setTabPositions({QTextOption::Tab(200, QTextOption::LeftTab),
                                QTextOption::Tab(400, QTextOption::CenterTab),
                                QTextOption::Tab(600, QTextOption::RightTab)});
        for (int i = 0; i < 3000; ++i) {
            if (i) c.insertBlock();
            if (i % 4 == 0) {
                c.setBlockFormat(tabbed);
                c.insertText(QStringLiteral("Firma:\t________\tAclaración:\tFecha %1").arg(i));
            } else {
                c.setBlockFormat(QTextBlockFormat());
                c.insertText(
                    QStringLiteral("Según el testigo, el contrato decía «%1 שלום עליכם» y fue firmado "
                                   "en Buenos Aires ante escribano, con copia para cada parte.")
                        .arg(i));
            }
        }
        for (const int kind : {HfHeader, HfFooter}) {
            parts.slot(kind) = newWpDocument();
            QTextCursor band(parts.slot(kind).get());
            band.insertText(kind == HfHeader ? QStringLiteral("Estudio Jurídico — Autos 1234/2024\tPágina ")
                                             : QStringLiteral("Página "));
            QTextCharFormat page;
            page.setProperty(kFieldProperty, int(WpFieldPage));
            band.insertText(QStringLiteral("1"), page);
        }
        const WpDocumentRefs refs = refsOf(parts);
        docs.append(
            {QStringLiteral("tabs, Hebrew quotations and numbered pages"), WpFormatRtf, writeRtf(refs)});
        docs.append({QStringLiteral("tabs, Hebrew quotations and numbered pages"), WpFormatNative,
                     writeNative(refs)});
        docs.append({QStringLiteral("tabs, Hebrew quotations and numbered pages"), WpFormatHtml,
                     parts.body->toHtml().toUtf8()});
    }
    return docs;
}

} // namespace

// The measures of cost must not refuse what firms write: long writings, long tables, lists as
// long as they may be, tables inside tables, tabs, Hebrew quoted in Spanish, numbered pages. Each
// opens, saves and exports within what its file allows.
TEST(LayoutCost, WritingsAsFirmsWriteThemOpenSaveAndExport) {
    for (const wptest::CostlyDoc& doc : firmWritings()) {
        const std::string what = doc.name.toStdString() + " (" + std::to_string(doc.format) + ")";
        const Opened r = openSaveAndExport(doc.bytes, doc.format, what);
        EXPECT_TRUE(r.error.isEmpty()) << what << ": " << r.error.toStdString();
        expectWithinBudget(r, doc.bytes.size(), what);
        EXPECT_GE(r.pages, 3) << what;
    }
}

// Before a document is laid out, its pages are estimated on the high side (a document with more
// than it may have is refused before the user waits), but not so far that writings are refused.
// The layout, asked for a paragraph at a time, stops where the estimate fell short.
TEST(LayoutCost, PagesAreEstimatedBeforeLayoutOnTheHighSide) {
    const QString sentence =
        QStringLiteral("El actor promueve demanda por cobro de pesos contra la demandada, en "
                       "virtud de los hechos que se exponen y del derecho que se invoca. ");
    struct Shape {
        const char* what;
        std::function<void(QTextCursor&)> fill;
    };
    const QList<Shape> shapes = {
        {"paragraphs of text",
         [&](QTextCursor& c) {
             for (int i = 0; i < 1500; ++i)
                 c.insertText(sentence + sentence), c.insertBlock();
         }},
        {"headings in large letters",
         [&](QTextCursor& c) {
             QTextCharFormat big;
             big.setFontPointSize(36);
             for (int i = 0; i < 300; ++i)
                 c.insertText(QStringLiteral("Capítulo %1 de la causa").arg(i), big), c.insertBlock();
         }},
        {"a page break before every paragraph",
         [&](QTextCursor& c) {
             QTextBlockFormat broken;
             broken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
             for (int i = 0; i < 400; ++i)
                 c.insertBlock(broken), c.insertText(QStringLiteral("Foja %1").arg(i));
         }},
        {"lines broken by hand",
         [&](QTextCursor& c) {
             for (int i = 0; i < 3000; ++i)
                 c.insertText(QStringLiteral("Renglón %1").arg(i) + QChar(QChar::LineSeparator));
         }},
        {"spaced paragraphs",
         [&](QTextCursor& c) {
             QTextBlockFormat spaced;
             spaced.setTopMargin(40);
             spaced.setBottomMargin(40);
             for (int i = 0; i < 600; ++i)
                 c.insertBlock(spaced), c.insertText(sentence);
         }},
        {"a table of 600 rows",
         [&](QTextCursor& c) {
             QTextTableFormat tf;
             tf.setBorder(1);
             QTextTable* t = c.insertTable(600, 4, tf);
             for (int r = 0; r < 600; ++r)
                 for (int col = 0; col < 4; ++col)
                     t->cellAt(r, col).firstCursorPosition().insertText(
                         QStringLiteral("Expediente %1").arg(r));
         }},
        {"words in a narrow column",
         [&](QTextCursor& c) {
             QTextTableFormat tf;
             tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 20)});
             QTextTable* t = c.insertTable(1, 1, tf);
             QString words;
             for (int i = 0; i < 3000; ++i)
                 words += QStringLiteral("ab ");
             t->cellAt(0, 0).firstCursorPosition().insertText(words);
         }},
        {"pictures",
         [&](QTextCursor& c) {
             QTextImageFormat picture;
             picture.setName(QStringLiteral("firma.png"));
             picture.setWidth(200);
             picture.setHeight(300);
             for (int i = 0; i < 60; ++i)
                 c.insertImage(picture), c.insertBlock();
         }},
    };
    for (const Shape& shape : shapes) {
        auto doc = newWpDocument();
        QTextCursor c(doc.get());
        shape.fill(c);
        const WpPageSetup page;
        const qint64 estimate = estimatedPages(doc.get(), page);
        applyPageLayout(doc.get(), page);
        const int pages = doc->pageCount();
        EXPECT_GE(pages, 5) << shape.what;
        EXPECT_GE(estimate, pages) << shape.what;
        EXPECT_LE(estimate, 4 * pages) << shape.what;
    }
}

// A document made in the editor rather than read (text set by the program, pasted, typed) is
// measured before its pages are printed or exported: one paragraph of 80,000 lines is gone over
// whole for each of its 1,600 pages, which took seconds; refused with the reason, and the writing
// stays. A long writing in paragraphs of their own prints and exports.
TEST(LayoutCost, PrintingAndExportingAreMeasuredFirst) {
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("impreso.pdf"));
    WpTextControl::setPrintToFile(printed);
    for (const auto& [what, separator, lines, fits] :
         {std::tuple{"one paragraph of 80,000 lines", QChar(11), 80000, false},
          std::tuple{"20,000 paragraphs", QChar(13), 20000, true}}) {
        WpTextControl control;
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("Renglón %1").arg(i) + separator;
        control.setText(text);
        host::MessageBoxes::clearShown();
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        const bool printedOk = control.printPages(QStringLiteral("Escrito"), 1, control.pageCount(), 1);
        if (fits) {
            EXPECT_FALSE(pdf.isEmpty()) << what;
            EXPECT_TRUE(printedOk) << what << ": " << control.lastError().toStdString();
            EXPECT_TRUE(QFile::exists(printed)) << what;
        } else {
            EXPECT_TRUE(pdf.isEmpty()) << what;
            EXPECT_FALSE(printedOk) << what;
            ASSERT_GE(host::MessageBoxes::shown().size(), 2) << what;
            EXPECT_EQ(shownmessages::at(0).text,
                      QStringLiteral("El documento tardaría demasiado en exportarse a PDF; no se exporta."));
            EXPECT_EQ(shownmessages::at(1).text,
                      QStringLiteral("El documento tardaría demasiado en imprimirse; no se imprime."));
            EXPECT_TRUE(control.text().startsWith(QStringLiteral("Renglón 0"))) << what;
        }
        QFile::remove(printed);
    }
    WpTextControl::setPrintToFile(QString());
}

// What is pasted counts with the pages of the writing it goes into, and plain text is measured as
// pages are: refused with the reason, the writing as it was.
TEST(LayoutCost, PastesThatWouldCostTooMuchAreRefused) {
    QString breaks;
    for (int i = 0; i < 6000; ++i)
        breaks += QStringLiteral("<p style=\"page-break-before: always\">Foja %1</p>").arg(i);
    const QString longWord(300000, QLatin1Char('x'));
    for (const auto& [what, html, text, reason] :
         {std::tuple{"6,000 pages of a web page", breaks, QString(), "páginas"},
          std::tuple{"a word of 300,000 letters", QString(), longWord, "sin espacios"}}) {
        WpTextControl control;
        control.setText(QStringLiteral("Escrito abierto"));
        auto* mime = new QMimeData;
        if (!html.isEmpty()) mime->setHtml(html);
        if (!text.isEmpty()) mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
        host::MessageBoxes::clearShown();
        control.clip(WpClipPaste);
        EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto")) << what;
        EXPECT_TRUE(control.lastError().contains(QString::fromUtf8(reason)))
            << what << ": " << control.lastError().toStdString();
        EXPECT_TRUE(control.lastError().endsWith(QStringLiteral("no se pega."))) << what;
        EXPECT_FALSE(host::MessageBoxes::shown().isEmpty()) << what;
    }
}

// A table whose cells take longer to draw than a file of its size allows (a packed DOCX of a few
// kilobytes holds thousands of rows of bordered cells) is refused while it is read, before it is
// ever laid out; the reader says why.
TEST(LayoutCost, TablesTooCostlyToDrawAreRefusedWhileRead) {
    const auto table = [](int rows) {
        auto doc = newWpDocument();
        QTextCursor c(doc.get());
        QTextTableFormat tf;
        tf.setBorder(1);
        QTextTable* t = c.insertTable(rows, 6, tf);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < 6; ++col)
                t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("%1/2024").arg(r));
        WpDocumentRefs refs;
        refs.body = doc.get();
        return writeDocx(refs);
    };
    for (const auto& [rows, fits] : {std::pair{1500, true}, std::pair{3000, false}}) {
        const DocxReadResult r = readDocx(table(rows));
        EXPECT_EQ(r.ok, fits) << rows << ": " << r.error.toStdString();
        if (!fits) {
            EXPECT_TRUE(r.error.contains(QStringLiteral("imprimirse"))) << r.error.toStdString();
        }
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
