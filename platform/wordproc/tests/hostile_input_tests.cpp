// Hostile and damaged documents: a few bytes declaring millions of table cells, deep nesting or
// gigapixel pictures are refused quickly with a Spanish message, whichever reader gets them (the
// control's own format, RTF, HTML, DOCX); values outside their enumerations never reach the
// writers; and every input the fuzzers once tripped over is read or refused without fault.

#include "CostlyDocs.h"
#include "OutsideDocs.h"
#include "TestDocs.h"
#include "host/Services.h"
#include "host/tests/ProcessorTime.h"
#include "host/tests/ShownMessages.h"
#include "wordproc/RtfReader.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using namespace wordproc;

namespace {

// What "refused quickly" means here, in the processor time the program spends: the files below took
// minutes before the readers had a budget; refused, each takes milliseconds.
constexpr qint64 kQuickly = wptest::kRefusedQuicklyMs;
// Laid out, a kept input makes no more pages than this (the layout fault made tens of thousands).
constexpr int kFewPages = 2000;
// What the README promises: tables nested more than 8 levels deep, and lists of more than 5,000
// items, are refused; as deep and as long, they open.
constexpr int kPromisedTableDepth = 8;
constexpr int kPromisedListItems = 5000;

// The control's own format written by hand, to say what a real writer never would.
class NativeBytes {
public:
    NativeBytes() { bytes_.append("TVWPDOC1", 8); }
    NativeBytes& i32(qint32 v) {
        char b[4];
        std::memcpy(b, &v, 4);
        bytes_.append(b, 4);
        return *this;
    }
    NativeBytes& u8(quint8 v) {
        bytes_.append(char(v));
        return *this;
    }
    NativeBytes& str(const QByteArray& s) {
        i32(qint32(s.size()));
        bytes_.append(s);
        return *this;
    }
    // A format of the given type with integer properties.
    NativeBytes& format(int type, const QList<std::pair<int, int>>& ints = {}) {
        i32(type).i32(qint32(ints.size()));
        for (const auto& [key, value] : ints)
            i32(key).u8(2 /* an int */).i32(value);
        return *this;
    }
    // A4 with the given margins, no title page.
    NativeBytes& page(int left = 1440, int right = 1440) {
        for (int v : {11906, 16838, left, 1440, right, 1440, 720, 720})
            i32(v);
        return u8(0).u8(0);
    }
    NativeBytes& documentStart() { return u8(1).format(QTextFormat::FrameFormat).str(""); }
    NativeBytes& table(int rows, int cols) {
        u8(2 /* table */)
            .format(QTextFormat::FrameFormat, {{QTextFormat::ObjectType, QTextFormat::TableObject}});
        return i32(rows).i32(cols);
    }
    NativeBytes& block(const QList<std::pair<int, int>>& charInts = {}, int list = 0,
                       const QList<std::pair<int, int>>& listInts = {}) {
        u8(1 /* block */).format(QTextFormat::BlockFormat).format(QTextFormat::CharFormat).i32(list);
        if (list != 0) format(QTextFormat::ListFormat, listInts);
        return u8(4 /* fragment */).format(QTextFormat::CharFormat, charInts).str("texto").u8(0);
    }
    NativeBytes& end() { return u8(0); }
    // Closes the body and leaves out the headers and footers.
    QByteArray finished() {
        end();
        for (int i = 0; i < 4; ++i)
            u8(0);
        return bytes_;
    }
    qsizetype size() const { return bytes_.size(); }

private:
    QByteArray bytes_;
};

// A PNG whose header claims the given size; the pixel data that follows is a single row's worth.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray png = wptest::samplePng(1, 1);
    // Width and height are the first fields of the IHDR chunk, then its CRC over type and data.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, width);
    put32(20, height);
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    return png;
}

struct Hostile {
    const char* what;
    QByteArray bytes;
    int format;
    const char* message; // part of the Spanish message
};

// Runs every case through the control over an open document: refused within the time, with the
// message shown, and the document as it was. A case whose reader does a counted amount of work
// before refusing (the items of a list up to its bound) is not held to the clock: its message
// shows the count stopped it, and a loaded machine may take seconds over that work.
void expectRefusedByControl(const QList<Hostile>& cases, bool timed = true) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito abierto"));
    for (const Hostile& c : cases) {
        host::MessageBoxes::clearShown();
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        EXPECT_FALSE(control.loadFromBytes(c.bytes, c.format)) << c.what;
        if (timed) {
            EXPECT_LT(t.elapsedMs(), kQuickly) << c.what << " (" << c.bytes.size() << " bytes)";
        }
        EXPECT_TRUE(control.lastError().contains(QString::fromUtf8(c.message)))
            << c.what << ": " << control.lastError().toStdString();
        EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto")) << c.what;
        ASSERT_FALSE(host::MessageBoxes::shown().isEmpty()) << c.what;
        EXPECT_EQ(shownmessages::last().text, control.lastError()) << c.what;
    }
}

} // namespace

TEST(ReadBudget, GrowsWithTheFileFromAFixedAllowance) {
    const auto small = WpReadBudget::limitsFor(123);
    const auto large = WpReadBudget::limitsFor(10 << 20);
    EXPECT_LT(small.cells, 1000000);
    EXPECT_GE(small.cells, 5000); // a real table of a small file fits
    EXPECT_GT(large.cells, small.cells);
    EXPECT_GT(large.paragraphs, small.paragraphs);
    EXPECT_GT(large.memoryBytes, small.memoryBytes);
    EXPECT_EQ(WpReadBudget::limitsFor(-5).cells, WpReadBudget::limitsFor(0).cells);

    // Charges add up, also past the 64-bit range, and the first refusal's message stays.
    WpReadBudget b(0);
    EXPECT_TRUE(b.cells(small.cells / 2));
    EXPECT_FALSE(b.cells(std::numeric_limits<qint64>::max()));
    EXPECT_TRUE(b.error().contains(QStringLiteral("celdas")));
    EXPECT_FALSE(b.paragraphs());
    EXPECT_TRUE(b.error().contains(QStringLiteral("celdas")));
    WpReadBudget negative(0);
    EXPECT_FALSE(negative.text(-1));

    // A picture counts by the pixels its header claims, once however often it is repeated.
    WpReadBudget pictures(0);
    const QByteArray logo = wptest::samplePng(200, 100);
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(pictures.picture(logo)) << i;
    EXPECT_FALSE(pictures.picture(pngClaiming(60000, 60000)));
    EXPECT_TRUE(pictures.error().contains(QStringLiteral("imágenes")));
}

TEST(NativeFormat, DeclaredTablesBeyondTheFileAreRefusedQuickly) {
    // The file of the report: one table of a million cells in about a hundred bytes; then two.
    NativeBytes one;
    one.page().documentStart().table(4000, 250).end();
    const QByteArray million = one.finished();
    EXPECT_LT(million.size(), 123);
    NativeBytes two;
    two.page().documentStart().table(1000, 256).end().table(1000, 256).end();
    NativeBytes deep;
    deep.page().documentStart();
    // Tables inside cells, each with its one cell, 40 deep.
    for (int i = 0; i < 40; ++i)
        deep.table(1, 1).u8(3 /* cell */).i32(0).i32(0).i32(1).i32(1).format(QTextFormat::CharFormat);
    NativeBytes pictures;
    pictures.page()
        .documentStart()
        .u8(1)
        .format(QTextFormat::BlockFormat)
        .format(QTextFormat::CharFormat)
        .i32(0);
    pictures.u8(5 /* picture */)
        .format(QTextFormat::CharFormat, {{QTextFormat::ObjectType, QTextFormat::ImageObject}})
        .str(pngClaiming(40000, 40000))
        .str("png")
        .end();

    for (const auto& [what, bytes, message] :
         {std::tuple{"a million cells", million, "celdas"},
          std::tuple{"two tables", two.finished(), "celdas"},
          std::tuple{"40 nested tables", deep.finished(), "anidadas"},
          std::tuple{"a gigapixel picture", pictures.finished(), "imágenes"}}) {
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        const NativeReadResult r = readNative(bytes);
        EXPECT_FALSE(r.ok) << what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(message))) << what << ": " << r.error.toStdString();
        EXPECT_LT(t.elapsedMs(), kQuickly) << what;
    }

    // The same through the control, as a txm body or pasted: refused, and the open writing stays.
    expectRefusedByControl({{"a million cells", million, WpFormatNative, "celdas"}});
}

TEST(NativeFormat, RealTablesAndLongDocumentsStillRead) {
    WpDocumentParts parts;
    parts.body = newWpDocument();
    QTextCursor c(parts.body.get());
    QTextTable* t = c.insertTable(300, 8);
    for (int r = 0; r < 300; ++r)
        t->cellAt(r, 0).firstCursorPosition().insertText(QStringLiteral("Expediente %1").arg(r));
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < 3000; ++i)
        c.insertBlock(), c.insertText(QStringLiteral("Párrafo del escrito número %1.").arg(i));
    const QByteArray bytes = writeNative(refsOf(parts));
    const NativeReadResult r = readNative(bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(wptest::dump(r.parts.body.get()), wptest::dump(parts.body.get()));
}

TEST(NativeFormat, MarginsThatOverflowWhenAddedAreRefused) {
    // 2^30 + 2^30 wraps to a negative sum, which passed the check that margins fit the page.
    for (const auto& [left, right, ok] :
         {std::tuple{1 << 30, 1 << 30, false}, std::tuple{2147483647, 1, false},
          std::tuple{6000, 6000, false}, std::tuple{1701, 1134, true}}) {
        NativeBytes b;
        b.page(left, right).documentStart().block().end();
        const NativeReadResult r = readNative(b.finished());
        EXPECT_EQ(r.ok, ok) << left << " + " << right;
        if (ok) {
            EXPECT_EQ(r.parts.page.marginL, left);
        } else {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

TEST(NativeFormat, ValuesOutsideTheirEnumerationsAreDropped) {
    // Underline 99 and list style 42 exist in no enumeration; converted, they are undefined
    // behaviour in every writer that switches over them.
    NativeBytes b;
    b.page()
        .documentStart()
        .block({{QTextFormat::TextUnderlineStyle, 99}, {QTextFormat::FontCapitalization, -7}}, 1,
               {{QTextFormat::ListStyle, 42}})
        .block({{QTextFormat::TextUnderlineStyle, int(QTextCharFormat::WaveUnderline)}}, 2,
               {{QTextFormat::ListStyle, int(QTextListFormat::ListUpperRoman)}});
    const NativeReadResult r = readNative(b.finished());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextBlock first = r.parts.body->begin();
    const QTextCharFormat bad = first.begin().fragment().charFormat();
    EXPECT_FALSE(bad.hasProperty(QTextFormat::TextUnderlineStyle));
    EXPECT_FALSE(bad.hasProperty(QTextFormat::FontCapitalization));
    ASSERT_TRUE(first.textList());
    EXPECT_FALSE(first.textList()->format().hasProperty(QTextFormat::ListStyle));
    // Values inside their enumerations are kept, and reach the RTF writer as they are.
    const QTextBlock second = first.next();
    EXPECT_EQ(second.begin().fragment().charFormat().underlineStyle(), QTextCharFormat::WaveUnderline);
    ASSERT_TRUE(second.textList());
    EXPECT_EQ(second.textList()->format().style(), QTextListFormat::ListUpperRoman);
    const QByteArray rtf = writeRtf(refsOf(r.parts));
    EXPECT_TRUE(rtf.contains("\\ulwave"));
    EXPECT_TRUE(rtf.contains("\\levelnfc1"));
}

TEST(RtfWriter, StoredNumbersOutsideTheEnumerationsWriteNothing) {
    // A document made elsewhere may carry any number in these properties; the writer reads the
    // number, never the enumeration (the sanitizer build checks that no conversion happens).
    auto doc = newWpDocument();
    QTextCursor c(doc.get());
    QTextCharFormat f;
    f.setProperty(QTextFormat::TextUnderlineStyle, 99);
    c.insertText(QStringLiteral("subrayado"), f);
    QTextListFormat lf;
    lf.setProperty(QTextFormat::ListStyle, 42);
    c.insertList(lf);
    c.insertText(QStringLiteral("punto"));
    WpDocumentRefs refs;
    refs.body = doc.get();
    const QByteArray rtf = writeRtf(refs);
    EXPECT_FALSE(rtf.contains("\\ul"));
    const RtfReadResult back = readRtf(rtf);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_TRUE(back.parts.body->toPlainText().contains(QStringLiteral("punto")));
}

TEST(Rtf, DeclaredTablesBeyondTheFileAreRefusedQuickly) {
    // Sixty-three cell definitions, then rows of one cell each: every row still gets 63 cells.
    QByteArray wide = "{\\rtf1\\ansi\\trowd";
    for (int i = 1; i <= 63; ++i)
        wide += "\\cellx" + QByteArray::number(i * 100);
    QByteArray manyRows = wide;
    for (int i = 0; i < 3000; ++i)
        manyRows += "\\intbl a\\cell\\row\n";
    manyRows += "}";
    // One full row, then short rows: the table is as wide as its widest row.
    QByteArray oneWide = wide + "\\intbl";
    for (int i = 0; i < 63; ++i)
        oneWide += " a\\cell";
    oneWide += "\\row\\trowd\\cellx100";
    for (int i = 0; i < 3000; ++i)
        oneWide += "\\intbl a\\cell\\row\n";
    oneWide += "}";
    for (const auto& [what, bytes] :
         {std::pair{"rows of defined cells", manyRows}, std::pair{"short rows", oneWide}}) {
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        const RtfReadResult r = readRtf(bytes);
        EXPECT_FALSE(r.ok) << what;
        EXPECT_TRUE(r.error.contains(QStringLiteral("celdas"))) << what << ": " << r.error.toStdString();
        EXPECT_LT(t.elapsedMs(), kQuickly) << what;
    }
    // A picture whose header claims 40000 × 40000 pixels.
    const QByteArray pict = "{\\rtf1\\ansi{\\pict\\pngblip " + pngClaiming(40000, 40000).toHex() + "}\\par}";
    const RtfReadResult r = readRtf(pict);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("imágenes"))) << r.error.toStdString();
    // A real table of a few hundred rows reads.
    QByteArray real = "{\\rtf1\\ansi";
    for (int row = 0; row < 400; ++row) {
        real += "\\trowd\\cellx2000\\cellx4000\\cellx6000";
        real += "\\intbl Autos\\cell Juzgado\\cell " + QByteArray::number(row) + "\\cell\\row\n";
    }
    real += "}";
    const RtfReadResult ok = readRtf(real);
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
}

TEST(Html, DeclaredTablesAndNestingBeyondThePageAreRefused) {
    QByteArray rows = "<table>";
    for (int i = 0; i < 200; ++i)
        rows += "<tr><td colspan=\"16384\">x</td></tr>";
    rows += "</table>";
    QByteArray spanned = "<table><tr><td rowspan=2000000>a</td><td colspan=1000>b</td></tr></table>";
    QByteArray deep;
    for (int i = 0; i < 100; ++i)
        deep += "<table><tr><td>";
    QList<Hostile> cases = {
        {"one cell a million wide", "<table><tr><td colspan=1000000>x</table>", WpFormatHtml, "celdas"},
        {"rows of wide cells", rows, WpFormatHtml, "celdas"},
        {"a span two million rows down", spanned, WpFormatHtml, "celdas"},
        {"tables 100 deep", deep, WpFormatHtml, "anidadas"},
        {"a gigapixel picture in the page",
         "<p><img src=\"data:image/png;base64," + pngClaiming(40000, 40000).toBase64() + "\"></p>",
         WpFormatHtml, "imágenes"},
    };
    expectRefusedByControl(cases);

    // Pages as a firm writes them read as before.
    WpTextControl control;
    QByteArray page = "<html><body><h1>Autos</h1><table border=1>";
    for (int i = 0; i < 300; ++i)
        page += "<tr><td>" + QByteArray::number(i) +
                "</td><td colspan=2>Pérez c/ Gómez</td><td rowspan=1>x</td></tr>";
    page += "</table><p>Fin</p></body></html>";
    ASSERT_TRUE(control.loadFromBytes(page, WpFormatHtml)) << control.lastError().toStdString();
    EXPECT_TRUE(control.text().contains(QStringLiteral("Pérez c/ Gómez")));
}

TEST(Docx, DeclaredTablesBeyondThePackageAreRefused) {
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    QByteArray grid = "<w:tbl><w:tblGrid>";
    for (int i = 0; i < 63; ++i)
        grid += "<w:gridCol w:w=\"100\"/>";
    grid += "</w:tblGrid>";
    for (int i = 0; i < 15000; ++i) // below the reader's own cap on rows
        grid += "<w:tr/>";
    grid += "</w:tbl>";
    const QByteArray document =
        "<?xml version=\"1.0\"?><w:document " + ns + "><w:body>" + grid + "</w:body></w:document>";
    const QByteArray docx = writeZip({{QStringLiteral("word/document.xml"), document, true}});
    EXPECT_LT(docx.size(), 4096);
    testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
    const DocxReadResult r = readDocx(docx);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("celdas"))) << r.error.toStdString();
    EXPECT_LT(t.elapsedMs(), kQuickly);
}

// What reading a kept input gave: the refusal, or the work its documents take to lay out and the
// depth of their tables.
struct KeptRead {
    QString error;
    qint64 work = 0;
    int nesting = 0;
};

KeptRead measured(const QList<const QTextDocument*>& docs) {
    KeptRead r;
    for (const QTextDocument* d : docs) {
        r.work += WpReadBudget::layoutCost(d);
        r.nesting = std::max(r.nesting, WpReadBudget::tableNesting(d));
    }
    return r;
}

KeptRead measured(const WpDocumentParts& parts) {
    return measured({parts.body.get(), parts.header.get(), parts.footer.get(), parts.firstHeader.get(),
                     parts.firstFooter.get()});
}

namespace {

// What the process holds now, and the most it held since resetPeak(), in MB.
double memoryMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

} // namespace

// PNG pictures padded with a private chunk of 250 MB of zeros, in DOCX files of a few hundred
// kilobytes (one picture; four, which were refused after 49 s and a gigabyte): each opens from
// its file within a few seconds, the padding read through and never held (the process holds no
// more than some tens of megabytes more at its most), each picture kept as the picture itself;
// saved as RTF, the document is not a hundred times its file.
TEST(Pictures, PaddedPngsOpenQuicklyWithoutTheirPaddingEverHeld) {
    const QByteArray stamp = wptest::stampPng();
    QTemporaryDir dir;
    for (const int count : {1, 4}) {
        SCOPED_TRACE(count);
        const QString path = dir.filePath(QStringLiteral("padded%1.docx").arg(count));
        {
            const QByteArray padded = wptest::pngPadded(stamp, qint64(250) << 20);
            const QList<std::pair<QByteArray, QString>> pictures(count, {padded, QStringLiteral("png")});
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(wptest::docxWithPictureFiles(pictures, true));
        }
        const qint64 fileBytes = QFileInfo(path).size();
        ASSERT_LT(fileBytes, count * (qint64(1) << 20));
        WpTextControl control;
        const double before = memoryMegabytes("VmRSS:");
        resetPeak();
        testtime::ProcessorClock opening(testtime::ProcessorClock::TheProcess);
        ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
        const qint64 openMs = qint64(opening.elapsedMs());
        const double grew = memoryMegabytes("VmHWM:") - before;
        EXPECT_LT(openMs, 2500 * count);
        EXPECT_LT(grew, 64.0);
        std::printf("%d padded: opened in %lld ms, %.0f MB more at most\n", count, openMs, grew);
        int pictures = 0;
        for (QTextBlock b = control.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    pictures += it.fragment().length(); // the same picture side by side is one fragment
                    const QByteArray kept =
                        it.fragment().charFormat().property(kImageBytesProperty).toByteArray();
                    EXPECT_TRUE(kept == stamp)
                        << kept.size() << " bytes kept of a picture of " << stamp.size();
                }
        EXPECT_EQ(pictures, count);
        EXPECT_LT(control.saveToBytes(WpFormatRtf).size(), 100 * fileBytes);
    }
}

// Inputs that once crashed a reader, hung it or ran it out of memory under the fuzzers, or froze
// the editor, kept in fuzz/regressions/<reader>/: each is now read or refused with a message,
// without fault, quickly; and, in a measure that does not depend on the clock, what is read stays
// within the layout work and table depth that a file of its size may have, and makes few pages.
TEST(FuzzRegressions, EveryKeptInputIsReadOrRefused) {
    const QDir root(QStringLiteral(TORVANE_FUZZ_DIR "/regressions"));
    auto controlRead = [](WpTextControl& control, bool ok) {
        EXPECT_LT(control.pageCount(), kFewPages);
        if (!ok) return KeptRead{control.lastError()};
        return measured({control.document()});
    };
    const std::map<QString, std::function<KeptRead(const QByteArray&)>> readers = {
        {QStringLiteral("native"),
         [](const QByteArray& b) {
             const NativeReadResult r = readNative(b);
             if (!r.ok) return KeptRead{r.error};
             (void)writeRtf(refsOf(r.parts));
             return measured(r.parts);
         }},
        {QStringLiteral("rtf"),
         [](const QByteArray& b) {
             const RtfReadResult r = readRtf(b);
             if (!r.ok) return KeptRead{r.error};
             (void)writeNative(refsOf(r.parts));
             return measured(r.parts);
         }},
        {QStringLiteral("docx"),
         [](const QByteArray& b) {
             const DocxReadResult r = b.startsWith('<') ? readFlatXml(b) : readDocx(b);
             return r.ok ? measured(r.parts) : KeptRead{r.error};
         }},
        {QStringLiteral("html"),
         [&](const QByteArray& b) {
             WpTextControl control;
             return controlRead(control, control.loadFromBytes(b, WpFormatHtml));
         }},
        {QStringLiteral("txm"),
         [&](const QByteArray& b) {
             WpTextControl control;
             return controlRead(control, control.loadFromBytes(b.mid(30), WpFormatNative));
         }},
        // What another program (a page, with .htm) or another Torvane put on the clipboard, pasted
        // into a writing.
        {QStringLiteral("paste"),
         [&](const QByteArray& b) {
             WpTextControl control;
             control.setText(QStringLiteral("Escrito abierto"));
             auto* mime = new QMimeData;
             if (b.trimmed().startsWith('<'))
                 mime->setHtml(QString::fromUtf8(b));
             else
                 mime->setData(QStringLiteral("application/x-torvane-wp"), b);
             QApplication::clipboard()->setMimeData(mime);
             control.clip(WpClipPaste);
             const KeptRead r = controlRead(control, control.lastError().isEmpty());
             if (!r.error.isEmpty()) {
                 EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto"));
             }
             return r;
         }},
    };
    int count = 0;
    for (const auto& [reader, read] : readers) {
        const QDir dir(root.filePath(reader));
        for (const QString& name : dir.entryList(QDir::Files)) {
            const std::string what = reader.toStdString() + "/" + name.toStdString();
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << what;
            const QByteArray bytes = f.readAll();
            testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
            const KeptRead r = read(bytes);
            // Refused or read; a refusal says why. Either quickly.
            EXPECT_LT(t.elapsedMs(), kQuickly) << what;
            if (!r.error.isEmpty()) {
                EXPECT_GT(r.error.size(), 10) << what;
            } else {
                const auto limits = WpReadBudget::limitsFor(bytes.size());
                EXPECT_LE(r.work, limits.layoutWork) << what;
                EXPECT_LE(r.nesting, limits.nesting) << what;
            }
            host::MessageBoxes::clearShown();
            ++count;
        }
    }
    EXPECT_GT(count, 0) << "no inputs in " << root.path().toStdString();
}

namespace {

// Tables inside table cells, `depth` deep, as a writing might hold them: each level a table of two
// rows and two columns with text in three cells and the next table in the fourth (or one cell
// alone when not `wide`); a text frame before the next table when `framed`; `paragraphs`
// paragraphs in the deepest cell.
std::unique_ptr<QTextDocument> nestedTables(int depth, bool wide = true, bool framed = false,
                                            int paragraphs = 1) {
    auto doc = newWpDocument();
    QTextCursor c(doc.get());
    c.insertText(QStringLiteral("Autos caratulados"));
    for (int level = 1; level <= depth; ++level) {
        QTextTableFormat f;
        f.setBorder(1);
        QTextTable* t = c.insertTable(wide ? 2 : 1, wide ? 2 : 1, f);
        if (wide) {
            t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Nivel %1").arg(level));
            t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Actor"));
            t->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Demandado"));
        }
        c = t->cellAt(0, 0).firstCursorPosition();
        if (framed) {
            QTextFrameFormat ff;
            ff.setBorder(1);
            c.insertFrame(ff)->firstCursorPosition().insertText(QStringLiteral("Nota %1").arg(level));
        }
    }
    for (int i = 0; i < paragraphs; ++i) {
        if (i) c.insertBlock();
        c.insertText(QStringLiteral("En lo más hondo %1").arg(i));
    }
    return doc;
}

// Counts how often Qt lays out each paragraph that holds one of its objects, and on which device.
class LayoutCounter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kType = QTextFormat::UserObject + 7;
    qint64 layouts = 0;
    qint64 offDevice = 0; // passes made without the 96-dpi device

    // Puts one counted object at the start of every paragraph of `doc`, and counts from the
    // document's first layout pass on (Qt lays a document out as soon as it gets its layout).
    void watch(QTextDocument* doc) {
        QTextCharFormat counted;
        counted.setObjectType(kType);
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            QTextCursor(b).insertText(QString(QChar::ObjectReplacementCharacter), counted);
        connect(doc, &QTextDocument::documentLayoutChanged, this,
                [this, doc] { doc->documentLayout()->registerHandler(kType, this); });
    }

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat&) override {
        ++layouts;
        const QPaintDevice* device = doc->documentLayout()->paintDevice();
        if (!device || device->logicalDpiY() != 96) ++offDevice;
        return {8, 8};
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

// The depth of the cell the cursor is in, as the user sees it: tables around the caret.
int tablesAroundCaret(const WpTextControl& control) {
    int depth = 0;
    for (const QTextFrame* f = control.textCursor().currentFrame(); f; f = f->parentFrame())
        if (qobject_cast<const QTextTable*>(f)) ++depth;
    return depth;
}

// A caret just before the first place the text is found.
QTextCursor cursorAtText(QTextDocument* doc, const QString& text) {
    QTextCursor found = doc->find(text);
    if (!found.isNull()) found.setPosition(found.selectionStart());
    return found;
}

} // namespace

TEST(ReadBudget, LayoutWorkFollowsWhatQtLaysOut) {
    // Qt measures each table cell's content before it places it, so a paragraph is laid out once
    // more for every table around it. The measure of a document's layout work has to follow what
    // Qt really does, within a small factor at every depth, or a document it calls cheap freezes
    // the editor (a measure that left the depth out would be off a thousandfold at ten levels).
    struct Shape {
        const char* what;
        bool wide;
        bool framed;
        int paragraphs;
    };
    for (const Shape& shape :
         {Shape{"one cell a level", false, false, 1}, Shape{"two by two", true, false, 1},
          Shape{"a frame in every cell", true, true, 1},
          Shape{"forty paragraphs inside", false, false, 40}}) {
        for (int depth = 0; depth <= 10; ++depth) {
            auto doc = nestedTables(depth, shape.wide, shape.framed, shape.paragraphs);
            LayoutCounter counter;
            counter.watch(doc.get());
            ASSERT_EQ(WpReadBudget::tableNesting(doc.get()), depth) << shape.what;
            const qint64 work = WpReadBudget::layoutWork(doc.get());
            // Laid out once, as the control lays out a document it opens.
            applyPageLayout(doc.get(), WpPageSetup{});
            (void)doc->pageCount();
            EXPECT_LE(counter.layouts, 2 * work) << shape.what << ", " << depth << " deep";
            EXPECT_GE(2 * counter.layouts, work) << shape.what << ", " << depth << " deep";
        }
    }
    // Long paragraphs cost more; nothing costs less than a paragraph.
    auto doc = newWpDocument();
    QTextCursor(doc.get()).insertText(QString(3200, QLatin1Char('a')));
    EXPECT_EQ(WpReadBudget::layoutWork(doc.get()), 101);
    EXPECT_EQ(WpReadBudget::layoutWork(newWpDocument().get()), 1);
    EXPECT_EQ(WpReadBudget::layoutWork(newWpDocument().get(), 3), 8);
}

TEST(ReadBudget, ADocumentIsLaidOutOnceAndOnItsDevice) {
    // Page size, margins and the measuring device are the layout's before its first pass; each
    // set on a laid-out document lays all of it out again (three passes, the first on the
    // screen's device, made every document take three times as long to open).
    for (const int depth : {0, 3}) {
        auto doc = nestedTables(depth, true, false, 20);
        LayoutCounter counter;
        counter.watch(doc.get());
        const qint64 paragraphs = doc->blockCount(); // each laid out once at least
        WpPageSetup page;
        page.marginL = page.marginR = 1701;
        applyPageLayout(doc.get(), page);
        EXPECT_EQ(doc->pageCount(), 1);
        EXPECT_EQ(counter.offDevice, 0) << depth;
        EXPECT_LE(counter.layouts, 2 * WpReadBudget::layoutWork(doc.get())) << depth;
        EXPECT_GE(counter.layouts, paragraphs) << depth;
        // A change of the page set-up afterwards is laid out.
        const qint64 before = counter.layouts;
        page.marginL = 1134;
        applyPageLayout(doc.get(), page);
        (void)doc->pageCount();
        EXPECT_GT(counter.layouts, before) << depth;
    }
}

TEST(ReadBudget, AHeaderIsLaidOutOnceHoweverOftenItIsGivenItsWidth) {
    // A header or footer got its layout and then its width, each a layout of all of it, and its
    // width again with every page set-up: a header table of a few thousand cells took five seconds
    // to open (found by the layout fuzzer).
    for (const int depth : {0, 2}) {
        auto band = nestedTables(depth, true, false, 20);
        LayoutCounter counter;
        counter.watch(band.get());
        const qint64 paragraphs = band->blockCount();
        WpPageSetup page;
        applyBandLayout(band.get(), page);
        applyBandLayout(band.get(), page);
        EXPECT_EQ(counter.offDevice, 0) << depth;
        EXPECT_GE(counter.layouts, paragraphs) << depth;
        EXPECT_LE(counter.layouts, 2 * WpReadBudget::layoutWork(band.get())) << depth;
        // Narrower margins: laid out again.
        const qint64 before = counter.layouts;
        page.marginL = 720;
        applyBandLayout(band.get(), page);
        EXPECT_GT(counter.layouts, before) << depth;
    }
}

TEST(Nesting, DeepestAcceptedTablesOpenInEveryFormatAndOneMoreIsRefused) {
    const int deepest = kPromisedTableDepth;
    for (const int depth : {deepest, deepest + 1}) {
        // The writing, written in every format the editor opens (as the control saves it).
        WpDocumentParts parts;
        parts.body = nestedTables(depth);
        applyPageSetup(parts.body.get(), parts.page);
        const WpDocumentRefs refs = refsOf(parts);
        const std::map<int, QByteArray> written = {{WpFormatNative, writeNative(refs)},
                                                   {WpFormatRtf, writeRtf(refs)},
                                                   {WpFormatDocx, writeDocx(refs)},
                                                   {WpFormatXml, writeFlatXml(refs)},
                                                   {WpFormatHtml, parts.body->toHtml().toUtf8()}};
        for (const auto& [what, format] :
             {std::pair{"own format", WpFormatNative}, std::pair{"RTF", WpFormatRtf},
              std::pair{"DOCX", WpFormatDocx}, std::pair{"flat XML", WpFormatXml},
              std::pair{"HTML", WpFormatHtml}}) {
            const QByteArray bytes = written.at(format);
            ASSERT_FALSE(bytes.isEmpty()) << what;
            host::MessageBoxes::clearShown();
            WpTextControl control;
            control.show();
            const bool ok = control.loadFromBytes(bytes, format);
            if (depth == deepest) {
                // Opens whole, and the user types in the deepest cell.
                ASSERT_TRUE(ok) << what << ": " << control.lastError().toStdString();
                EXPECT_EQ(WpReadBudget::tableNesting(control.document()), deepest) << what;
                QTextCursor deepestCell = cursorAtText(control.document(), QStringLiteral("En lo más hondo"));
                ASSERT_FALSE(deepestCell.isNull()) << what;
                control.setTextCursor(deepestCell);
                control.setFocus();
                QTest::keyClicks(control.viewport(), QStringLiteral("Si"));
                EXPECT_TRUE(control.text().contains(QStringLiteral("SiEn lo más hondo"))) << what;
                EXPECT_GE(control.pageCount(), 1) << what;
            } else if (format == WpFormatRtf) {
                // RTF keeps tables up to the deepest level; deeper rows are read into that level.
                ASSERT_TRUE(ok) << control.lastError().toStdString();
                EXPECT_LE(WpReadBudget::tableNesting(control.document()), deepest);
                EXPECT_TRUE(control.text().contains(QStringLiteral("En lo más hondo")));
            } else {
                EXPECT_FALSE(ok) << what;
                EXPECT_TRUE(
                    control.lastError().contains(QStringLiteral("tablas anidadas demasiado profundas")))
                    << what << ": " << control.lastError().toStdString();
                ASSERT_FALSE(host::MessageBoxes::shown().isEmpty()) << what;
            }
        }
    }
}

TEST(Nesting, TooMuchInsideNestedTablesIsRefusedBeforeLayout) {
    // Within the depth, a few thousand paragraphs eight tables deep take a layout of hundreds of
    // thousands of paragraphs, on opening and at every key typed there.
    const int deepest = kPromisedTableDepth;
    WpDocumentParts heavy;
    heavy.body = nestedTables(deepest, false, false, 4000);
    const QByteArray bytes = writeNative(refsOf(heavy));
    EXPECT_GT(WpReadBudget::layoutWork(heavy.body.get()), WpReadBudget::limitsFor(bytes.size()).nestedWork);
    const NativeReadResult r = readNative(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("demasiado contenido dentro de tablas anidadas")))
        << r.error.toStdString();
    // The same as a page, and in the control over an open writing.
    WpTextControl source;
    ASSERT_TRUE(source.loadFromBytes(writeNative(refsOf(heavy)), WpFormatNative) == false);
    QString page = QStringLiteral("<html><body>");
    for (int i = 0; i < deepest; ++i)
        page += QStringLiteral("<table><tr><td>");
    for (int i = 0; i < 4000; ++i)
        page += QStringLiteral("<p>En lo más hondo %1</p>").arg(i);
    expectRefusedByControl(
        {{"4000 paragraphs eight tables deep", page.toUtf8(), WpFormatHtml, "demasiado contenido"}});

    // The same paragraphs one table deep, or outside tables, open.
    for (const int depth : {0, 1}) {
        WpDocumentParts fine;
        fine.body = nestedTables(depth, false, false, 4000);
        const NativeReadResult ok = readNative(writeNative(refsOf(fine)));
        EXPECT_TRUE(ok.ok) << depth << ": " << ok.error.toStdString();
    }
}

TEST(Nesting, PastedTablesCountFromTheCellTheyGoInto) {
    const int deepest = kPromisedTableDepth;
    // The user copies a writing whose tables are as deep as they may be.
    WpTextControl source;
    source.show();
    WpDocumentParts parts;
    parts.body = nestedTables(deepest);
    ASSERT_TRUE(source.loadFromBytes(writeNative(refsOf(parts)), WpFormatNative));
    source.setFocus();
    QTest::keyClick(source.viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(source.viewport(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-torvane-wp")));

    // In a writing that has a table of its own, pasted into its cell the tables would be one
    // level too deep: refused with the reason, and the writing stays as it was.
    WpTextControl control;
    control.show();
    WpDocumentParts own;
    own.body = nestedTables(1, true);
    ASSERT_TRUE(control.loadFromBytes(writeNative(refsOf(own)), WpFormatNative));
    const QString before = control.text();
    QTextCursor inCell = cursorAtText(control.document(), QStringLiteral("Demandado"));
    ASSERT_FALSE(inCell.isNull());
    control.setTextCursor(inCell);
    ASSERT_EQ(tablesAroundCaret(control), 1);
    control.setFocus();
    host::MessageBoxes::clearShown();
    QTest::keyClick(control.viewport(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(control.text(), before);
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("no se pega")))
        << shownmessages::last().text.toStdString();
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("tablas anidadas")));

    // Outside the table it goes in whole.
    QTest::keyClick(control.viewport(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(tablesAroundCaret(control), 0);
    QTest::keyClick(control.viewport(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(control.lastError().isEmpty()) << control.lastError().toStdString();
    EXPECT_TRUE(control.text().contains(QStringLiteral("En lo más hondo")));
    EXPECT_EQ(WpReadBudget::tableNesting(control.document()), deepest);

    // A page copied from a browser, pasted into the cell, counts the same way.
    auto* mime = new QMimeData;
    QString page;
    for (int i = 0; i < deepest; ++i)
        page += QStringLiteral("<table><tr><td>");
    page += QStringLiteral("Copiado de la web");
    mime->setHtml(page);
    QApplication::clipboard()->setMimeData(mime);
    inCell = cursorAtText(control.document(), QStringLiteral("Actor"));
    control.setTextCursor(inCell);
    host::MessageBoxes::clearShown();
    QTest::keyClick(control.viewport(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(control.text().contains(QStringLiteral("Copiado de la web")));
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("no se pega")));
}

TEST(Html, ElementsInsideOneAnotherBeyondAPageAreRefused) {
    // Qt's importer looks through the open elements for every element it reads: 100,000 <div>
    // inside one another took minutes. Any element counts, not only blocks.
    const auto deep = [](const char* open, int count) {
        QByteArray page;
        for (int i = 0; i < count; ++i)
            page += open;
        return page + "Autos";
    };
    expectRefusedByControl({
        {"3000 divs", deep("<div>", 3000), WpFormatHtml, "anidados"},
        {"300 spans", deep("<span>", 300), WpFormatHtml, "anidados"},
        {"300 unknown elements", deep("<zz>", 300), WpFormatHtml, "anidados"},
        {"list items with bold inside", deep("<li><b>x", 200), WpFormatHtml, "anidados"},
        {"paragraphs inside divs", deep("<p><div>x", 200), WpFormatHtml, "anidados"},
        {"1500 pictures side by side", "<p>" + deep("<img>", 1500), WpFormatHtml, "imágenes"},
        // The importer reads the tags inside a style sheet as elements too, and any name after '<'
        // and its blanks, and a slash ends an element only right before the '>' that ends its tag,
        // outside the quotes of its values (pages of 200 KB took twenty seconds).
        {"elements inside a style sheet", "<style>p {}" + deep("<div>", 300) + "</style>", WpFormatHtml,
         "anidados"},
        {"names of other characters", deep("<_a>", 100) + deep("<.b>", 100) + deep("<?c>", 100), WpFormatHtml,
         "anidados"},
        {"names after blanks", deep("< x>", 300), WpFormatHtml, "anidados"},
        {"a slash before blanks", deep("<b/ >", 300), WpFormatHtml, "anidados"},
        {"a slash inside quotes", deep("<b title=\"/>\">", 300), WpFormatHtml, "anidados"},
        // Each sheet runs to the end of the page, and its rules are read once.
        {"sheets closed with the bold around them", deep("<b><style></b>", 20000), WpFormatHtml,
         "reglas de estilo"},
        // In the page's head (its title, style sheets, scripts and links, and all inside them) the
        // importer makes no blocks, so a paragraph ends no paragraph through the elements left open
        // inside it: each goes inside the one before (200 KB of them took the control some forty
        // seconds). A body right inside the head goes beside it; inside anything else there, it is
        // more of the head.
        {"paragraphs with bold in the head", "<head>" + deep("<p><b>", 200), WpFormatHtml, "anidados"},
        {"paragraphs with spans in a style sheet", "<style>p {}" + deep("<p><span>", 200) + "</style>",
         WpFormatHtml, "anidados"},
        {"paragraphs with fonts in the title", "<title>" + deep("<p><font>x", 200), WpFormatHtml, "anidados"},
        {"paragraphs with links in a script", "<script>" + deep("<p><a>x", 200), WpFormatHtml, "anidados"},
        {"paragraphs with bold after a link", "<link rel=stylesheet href=a.css>" + deep("<p><b>", 200),
         WpFormatHtml, "anidados"},
        {"a body inside bold in the head", "<head><b><body>" + deep("<p><b>", 200), WpFormatHtml, "anidados"},
        {"divs on both sides of the end of a head the body left",
         "<head><body>" + deep("<div>", 150) + "</head>" + deep("<div>", 150), WpFormatHtml, "anidados"},
        {"a style sheet of 200 KB of paragraphs with bold",
         "<style>p {}" + deep("<p><b>", 33000) + "</style>", WpFormatHtml, "anidados"},
    });

    // Pages that close their elements, or leave them to be closed as HTML does, open however long
    // they are; so does a page nested as deep as real pages go.
    const auto repeated = [](const char* before, const char* each, int count) {
        QByteArray page = before;
        for (int i = 0; i < count; ++i)
            page += each;
        return page;
    };
    for (const auto& [what, page] : {
             std::pair{"closed divs", repeated("", "<div>Autos</div>", 5000)},
             std::pair{"paragraphs left open", repeated("", "<p><font face=Arial><b>Autos", 5000)},
             std::pair{"list items left open", repeated("<ul>", "<li>Autos", 3000)},
             std::pair{"cells and rows left open",
                       repeated("<table>", "<tr><td><font size=2>Autos<td>x", 2000)},
             std::pair{"terms left open", repeated("<dl>", "<dt><b>Autos<dd><div>x", 2000)},
             std::pair{"empty and closed elements", repeated("<p>", "a<br>b<hr><meta x=1><b/><span/>", 5000)},
             std::pair{"a page 200 deep", deep("<div>", 200)},
             std::pair{"pictures one to a paragraph", repeated("", "<p><img src=\"logo.png\">", 900)},
             std::pair{"anchors closed after a quoted '>'",
                       repeated("<p>", "<a name=\"n\" title=\"a > b\"/>x", 3000)},
             std::pair{"paragraphs left open after a head left open",
                       repeated("<html><head><title>Listado</title><body>", "<p><b>Autos", 3000)},
             std::pair{
                 "paragraphs left open after a head closed over its link",
                 repeated("<html><head><link rel=stylesheet href=a.css></head><body>", "<p><b>Autos", 3000)},
             std::pair{"a body right inside the head",
                       repeated("<head><body>" + deep("<div>", 100) + "</head>", "<p><b>Autos", 3000)},
         }) {
        WpTextControl control;
        EXPECT_TRUE(control.loadFromBytes(page, WpFormatHtml))
            << what << ": " << control.lastError().toStdString();
        host::MessageBoxes::clearShown();
    }
}

// A page's fonts and style rules are counted as Qt's importer meets them, so a page just within a
// limit opens and one just past it is refused. Each family once, however the page and the document
// it makes write it (a page of 501 families was refused against the 1,000 allowed). A rule is tried
// only against the elements its selector can name: its element when it names one, the elements of
// its id when it names an id, every element otherwise (through the text between elements, which
// is no element, pages were refused near 9.9 million tries against the 10 million allowed).
TEST(Html, FontsAndStyleRulesAreCountedAsTheImporterMeetsThem) {
    const auto families = [](const char* each, int count) {
        QByteArray page = "<p>";
        for (int i = 1; i <= count; ++i)
            page += QByteArray(each).replace("%1", "Familia " + QByteArray::number(i)) + "x</span></font>";
        return page + "</p>";
    };
    // `rules` rules of the kind given over the elements given, `count` times each.
    const auto styled = [](const char* rule, int rules, const QList<std::pair<const char*, int>>& elements) {
        QByteArray page = "<style>";
        for (int i = 1; i <= rules; ++i)
            page += QByteArray(rule).replace("%1", QByteArray::number(i)) + "{color:red}\n";
        page += "</style>";
        for (const auto& [element, count] : elements)
            for (int i = 0; i < count; ++i)
                page += element;
        return page;
    };
    // `count` sheets of one rule each, then `element` `times` times.
    const auto sheets = [](int count, const char* element, int times) {
        QByteArray page;
        for (int i = 0; i < count; ++i)
            page += "<style>p { margin-top: " + QByteArray::number(i) + "px }</style>\n";
        for (int i = 0; i < times; ++i)
            page += element;
        return page;
    };
    const struct {
        const char* what;
        QByteArray page;
        const char* refused; // nullptr: opens
    } cases[] = {
        {"1,000 families by style", families("<font><span style=\"font-family:'%1', serif\">", 1000),
         nullptr},
        {"1,001 families by style", families("<font><span style=\"font-family:'%1', serif\">", 1001),
         "fuentes distintas"},
        {"1,000 families by face", families("<font face=\"%1\"><span>", 1000), nullptr},
        {"1,001 families by face", families("<font face=\"%1\"><span>", 1001), "fuentes distintas"},
        // 10,000 rules over the style sheet's element and 999 more: 10,000,000 tries.
        {"class rules over 1,000 elements", styled(".c%1", 10000, {{"<p></p>", 999}}), nullptr},
        {"class rules over 1,001 elements", styled(".c%1", 10000, {{"<p></p>", 1000}}), "reglas de estilo"},
        {"two selectors a rule", styled(".a%1, .b%1", 5000, {{"<p></p>", 999}}), nullptr},
        {"two selectors a rule over one more", styled(".a%1, .b%1", 5000, {{"<p></p>", 1000}}),
         "reglas de estilo"},
        {"text between the elements", styled(".c%1", 10000, {{"<p>Autos</p>\n", 999}}), nullptr},
        {"rules of paragraphs over other elements",
         styled("p.c%1", 10000, {{"<p></p>", 1000}, {"<span>x</span>", 5000}}), nullptr},
        {"rules of paragraphs over one paragraph more",
         styled("div p.c%1", 10000, {{"<p></p>", 1001}, {"<span>x</span>", 5000}}), "reglas de estilo"},
        {"rules of an id over elements without it", styled("#c%1", 10000, {{"<p id=\"otro\"></p>", 5000}}),
         nullptr},
        {"rules of one id over 1,001 elements of it", styled("p#c > #c", 10000, {{"<p id=\"c\"></p>", 1001}}),
         "reglas de estilo"},
        // Every style sheet is looked through for every element, whatever its rules name: 1,000
        // sheets of a rule each over 10,000 elements took seconds.
        {"a sheet a section", sheets(20, "<span>x</span>", 5000), nullptr},
        {"1,000 sheets over 10,000 elements", sheets(1000, "<span>x</span>", 10000), "reglas de estilo"},
        // Read in one pass, however deep its blocks.
        {"media blocks 50,000 deep", "<style>" + QByteArray("@media print {").repeated(50000) + "</style>x",
         nullptr},
    };
    for (const auto& c : cases) {
        WpTextControl control;
        host::MessageBoxes::clearShown();
        const bool opened = control.loadFromBytes(c.page, WpFormatHtml);
        if (c.refused) {
            EXPECT_FALSE(opened) << c.what;
            EXPECT_TRUE(control.lastError().contains(QString::fromUtf8(c.refused)))
                << c.what << ": " << control.lastError().toStdString();
        } else {
            EXPECT_TRUE(opened) << c.what << ": " << control.lastError().toStdString();
        }
    }
}

// Qt's importer goes over the names of places it has met (link targets, ids of text) for each new
// one, so a page of 20,000 of them took ten seconds and one of 50,000 a minute: the names the
// importer really makes are counted once each, as its attributes read them, and a page is
// refused quickly by what they would cost. A link's address is no name ("causa.php?id=7"), nor is
// a word inside another attribute's quotes, nor the id of a row. Refused, the reason is the
// names, also when they are bookmarks between words (they join the words into one).
TEST(Html, NamesOfPlacesAreCountedOnce) {
    const auto places = [](const char* before, const char* each, int count, int names) {
        QByteArray page = before;
        for (int i = 0; i < count; ++i)
            page += QByteArray(each).replace("%1", QByteArray::number(i % names));
        return page;
    };
    const struct {
        const char* what;
        QByteArray page;
        bool opens;
    } cases[] = {
        {"5,001 link targets", places("", "<p><a name=\"m%1\">Autos</a>", 5001, 5001), true},
        {"100 names given 20,000 times", places("", "<p><a name=\"m%1\" id=\"m%1\">Autos</a>", 20000, 100),
         true},
        {"6,000 links to case files", places("", "<p><a href=\"causa.php?id=%1\">Ver</a>", 6000, 6000), true},
        {"ids of 6,000 rows", places("<table>", "<tr id=\"causa-%1\"><td>Autos</td></tr>", 6000, 6000), true},
        {"25,000 link targets", places("", "<p><a name=\"m%1\">Autos</a>", 25000, 25000), false},
        {"25,000 ids", places("", "<p id=\"m%1\">Autos", 25000, 25000), false},
        {"targets and ids of 25,000 names",
         places("", "<p><a name=\"m%1\">Autos</a> <b id=m%1>y</b>", 25000, 25000), false},
        {"targets after a title saying name=",
         places("", "<p><a title=\"Abre la causa por su name=\" name=\"m%1\">Autos</a>", 25000, 25000),
         false},
        {"4,000 bookmarks between words", places("<p>", "<a name=\"m%1\">Autos</a> ", 4000, 4000), false},
    };
    for (const auto& c : cases) {
        WpTextControl control;
        host::MessageBoxes::clearShown();
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        EXPECT_EQ(control.loadFromBytes(c.page, WpFormatHtml), c.opens)
            << c.what << ": " << control.lastError().toStdString();
        if (!c.opens) {
            EXPECT_TRUE(control.lastError().contains(QStringLiteral("marcadores")))
                << c.what << ": " << control.lastError().toStdString();
            EXPECT_LT(t.elapsedMs(), kQuickly) << c.what;
        }
    }
}

// A court's listing saved as a web page (one table, its cells styled inline, a link a row) is
// measured by what the importer spends on it: its cells and the names it really makes. Listings
// as a firm receives them open, whatever names their rows carry; 5,000 rows in a few seconds. One
// that would hold the editor for long is refused quickly, however its names are written (a name
// after a title that says "name=" made the old count miss every name, and 20,000 rows took
// minutes).
TEST(Html, CourtListingsOpenByWhatTheyCost) {
    using wptest::CourtRows;
    const std::pair<const char*, CourtRows> shapes[] = {{"plain", CourtRows::Plain},
                                                        {"ids", CourtRows::Ids},
                                                        {"anchors", CourtRows::Anchors},
                                                        {"name in title", CourtRows::NameInTitle}};
    const auto shapeName = [&](CourtRows shape) {
        for (const auto& [name, s] : shapes)
            if (s == shape) return name;
        return "";
    };
    const std::pair<int, CourtRows> opening[] = {
        {1000, CourtRows::Plain},       {1000, CourtRows::Ids},   {1000, CourtRows::Anchors},
        {1000, CourtRows::NameInTitle}, {6000, CourtRows::Plain}, {6000, CourtRows::Ids},
        {6000, CourtRows::NameInTitle},
    };
    for (const auto& [rows, shape] : opening) {
        const QByteArray page = wptest::courtListing(rows, shape);
        WpTextControl control;
        host::MessageBoxes::clearShown();
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        EXPECT_TRUE(control.loadFromBytes(page, WpFormatHtml))
            << rows << " rows, " << shapeName(shape) << ": " << control.lastError().toStdString();
        EXPECT_LT(t.elapsedMs(), wptest::kOpenedInSecondsMs) << rows << " rows, " << shapeName(shape);
        EXPECT_TRUE(control.text().contains(QStringLiteral("Fin del listado."))) << rows << " rows";
    }
    {
        // What a firm receives: 5,000 rows with an id each, in proportion to half as many, and
        // within a few seconds of the processor by a wide margin. A busy machine stretches the
        // processor's time of work that walks much memory more than that of work that fits the
        // caches, so the two sides are of one size class: against 1,000 rows the checked build at
        // load 50 read 4.5 to 10.5 times as long for five times the rows; against 2,500 it reads
        // 2.0 to 2.3 times as long. Work that grows with the square of the rows reads four times
        // as long. One core of a shared machine runs the same reading half as slow again as the
        // others, and a reading of 5,000 rows that lands there alone comes to 3.2 times: the 5,000
        // rows are read before and after the 2,500, the least of the two counting, so that the
        // larger side is held slow only if the thread was on a slower core for both readings and
        // on a faster one between them. This thread's time: the reading is the calling thread's.
        const auto cpuOfOpen = [](int rows, int* pages = nullptr) {
            const QByteArray page = wptest::courtListing(rows, CourtRows::Ids);
            WpTextControl control;
            const double start = testtime::threadMs();
            EXPECT_TRUE(control.loadFromBytes(page, WpFormatHtml)) << control.lastError().toStdString();
            const auto ms = qint64(testtime::threadMs() - start);
            if (pages) *pages = control.pageCount();
            return std::max<qint64>(ms, 1);
        };
        int pages = 0;
        const qint64 before = cpuOfOpen(5000, &pages);
        const qint64 reference = cpuOfOpen(2500);
        const qint64 whole = std::min(before, cpuOfOpen(5000));
        std::printf("5,000 rows in %lld ms of the processor, 2,500 in %lld ms\n", (long long)whole,
                    (long long)reference);
        EXPECT_LT(whole, 3 * reference + 500) << "5,000 rows in " << whole << " ms against 2,500 in " << reference
                                              << " ms";
        EXPECT_LT(whole, 3 * wptest::kFewSecondsMs);
        EXPECT_GT(pages, 100);
    }
    for (const int rows : {20000, 30000}) {
        for (const CourtRows shape : {CourtRows::Plain, CourtRows::NameInTitle}) {
            const QByteArray page = wptest::courtListing(rows, shape);
            WpTextControl control;
            host::MessageBoxes::clearShown();
            testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
            EXPECT_FALSE(control.loadFromBytes(page, WpFormatHtml)) << rows << " rows, " << shapeName(shape);
            EXPECT_LT(t.elapsedMs(), kQuickly) << rows << " rows, " << shapeName(shape);
            EXPECT_TRUE(WpReadBudget::isRefusal(control.lastError())) << control.lastError().toStdString();
        }
    }
}

// A page of named links as a court's site lists its files (each a link and a target of its own)
// costs the open in proportion to its links: four times the links, about four times the processor,
// far from the sixteen times of a cost that grows as their square (20,000 took minutes where 5,000
// took seconds). Measured against the same page of a quarter of the links in the same run, so
// the machine's load cancels out.
TEST(Html, NamedLinksCostInProportionToTheirCount) {
    // This thread's processor time, the least of two runs: the run least disturbed by a loaded
    // machine (one run of each size was seen at 12 times on a machine at load 60).
    const auto openCostOnce = [](int links) {
        const QByteArray page = wptest::htmlNamedLinks(links);
        WpTextControl control;
        host::MessageBoxes::clearShown();
        const double start = testtime::threadMs();
        const bool opened = control.loadFromBytes(page, WpFormatHtml);
        const double spent = (testtime::threadMs() - start) / 1e3;
        EXPECT_TRUE(opened) << links << " links: " << control.lastError().toStdString();
        EXPECT_TRUE(control.text().contains(QStringLiteral("Causa %1").arg(links))) << links << " links";
        // Every link and every target is a field of its own, and nothing the open added to tell
        // them apart is left in what the document saves.
        EXPECT_EQ(fieldsOf(control.document()).size(), 2 * links) << links << " links";
        const QString saved = QString::fromUtf8(control.saveToBytes(WpFormatHtml));
        EXPECT_TRUE(saved.contains(QStringLiteral("\"m%1\"").arg(links))) << links << " links";
        EXPECT_FALSE(saved.contains(QChar(0xFDD0))) << links << " links";
        EXPECT_FALSE(saved.contains(QStringLiteral("title="))) << links << " links";
        // Its pages as PDF: the links, split by line breaks, are one paragraph over hundreds of
        // pages, which each page shaped whole again.
        const double exporting = testtime::threadMs();
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        const double exported = (testtime::threadMs() - exporting) / 1e3;
        EXPECT_TRUE(pdf.startsWith("%PDF")) << links << " links: " << control.lastError().toStdString();
        return std::pair{spent, exported};
    };
    const auto openCost = [&](int links) {
        const auto first = openCostOnce(links);
        const auto second = openCostOnce(links);
        return std::pair{std::min(first.first, second.first), std::min(first.second, second.second)};
    };
    // Eight times the links: about eight times the cost, somewhat more for the export (Qt looks
    // through every line of a paragraph for the ones a page shows); sixty times when each page
    // shaped the paragraph again. Thirty-two lies far from both.
    const struct { int few, many; } cases[] = {{2500, 20000}};
    for (const auto& c : cases) {
        const auto [openFew, exportFew] = openCost(c.few);
        const auto [openMany, exportMany] = openCost(c.many);
        EXPECT_LT(openMany, 32 * std::max(openFew, 0.05))
            << c.many << " links took " << openMany << " s of the processor, " << c.few << " took " << openFew
            << " s";
        EXPECT_LT(exportMany, 32 * std::max(exportFew, 0.05))
            << c.many << " links exported in " << exportMany << " s of the processor, " << c.few << " in "
            << exportFew << " s";
    }
}

// A drawing of many text boxes side by side, read as one box in the flow, is drawn page by page in
// time proportional to its boxes, read from Word's file or from the RTF saved of it: a page went
// over every paragraph of the box (the square of the boxes, minutes for 100,000). The same boxes
// floating beside the text stay one box, and what drawing its pages would take is refused at the
// open.
TEST(TextBoxes, ManyInOneDrawingAreDrawnInProportionOrRefused) {
#if defined(TORVANE_TESTS_SANITIZED)
    const int few = 500, many = 4000;
#else
    const int few = 6250, many = 100000;
#endif
    // The processor's seconds of exporting the pages of `bytes` as PDF; the RTF of it.
    const auto openAndExport = [](const QByteArray& bytes, int format, int boxes, QByteArray* rtf) {
        WpTextControl control;
        host::MessageBoxes::clearShown();
        EXPECT_TRUE(control.loadFromBytes(bytes, format))
            << boxes << ": " << control.lastError().toStdString();
        const std::clock_t start = std::clock();
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        const double spent = double(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_TRUE(pdf.startsWith("%PDF")) << boxes << ": " << control.lastError().toStdString();
        EXPECT_TRUE(control.text().contains(QStringLiteral("Cuadro %1").arg(boxes))) << boxes;
        EXPECT_TRUE(control.text().contains(QStringLiteral("Texto que sigue"))) << boxes;
        if (rtf) *rtf = control.saveToBytes(WpFormatRtf);
        return spent;
    };
    QByteArray rtf[2];
    const double docx[2] = {
        openAndExport(wptest::docxTextBoxesInOneDrawing(few), WpFormatDocx, few, &rtf[0]),
        openAndExport(wptest::docxTextBoxesInOneDrawing(many), WpFormatDocx, many, &rtf[1])};
    const double fromRtf[2] = {openAndExport(rtf[0], WpFormatRtf, few, nullptr),
                               openAndExport(rtf[1], WpFormatRtf, many, nullptr)};
    std::printf("PDF of the DOCX %.2f / %.2f s, of the RTF %.2f / %.2f s of the processor\n", docx[0],
                docx[1], fromRtf[0], fromRtf[1]);
#if !defined(TORVANE_TESTS_SANITIZED)
    // In proportion, with room for a busy machine; the square is eight times that again.
    const double times = double(many) / few;
    EXPECT_LT(docx[1], 3 * times * std::max(docx[0], 0.1)) << "DOCX: " << few << " boxes " << docx[0] << " s";
    EXPECT_LT(fromRtf[1], 3 * times * std::max(fromRtf[0], 0.1))
        << "RTF: " << few << " boxes " << fromRtf[0] << " s";
#endif

    WpTextControl floating;
    host::MessageBoxes::clearShown();
    floating.loadFromBytes(QByteArrayLiteral("{\\rtf1 Carta}"), WpFormatRtf);
    EXPECT_FALSE(floating.loadFromBytes(wptest::docxTextBoxesInOneDrawing(50000, true), WpFormatDocx));
    EXPECT_EQ(floating.lastError(),
              QStringLiteral("El documento tardaría demasiado en imprimirse; no se abre."));
    EXPECT_EQ(floating.text(), QStringLiteral("Carta"));
}

TEST(Nesting, DroppedPagesAreMeasuredAsPastesAre) {
    // A page dragged from a browser onto the writing went through Qt's own importer, past every
    // limit of the readers.
    WpTextControl control;
    control.resize(800, 600);
    control.show();
    control.setText(QStringLiteral("Escrito abierto"));
    const QTextBlock first = control.document()->begin();
    const QRectF line = control.document()->documentLayout()->blockBoundingRect(first);
    const QPoint onText(int(control.viewXOfLayout(line.left() + 2)),
                        int(control.viewYOfLayout(line.center().y())));
    auto dropPage = [&](const QString& page) {
        QMimeData mime;
        mime.setHtml(page);
        QDragEnterEvent enter(onText, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control.viewport(), &enter);
        QDragMoveEvent move(onText, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control.viewport(), &move);
        QDropEvent drop(onText, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control.viewport(), &drop);
    };
    QString deep;
    for (int i = 0; i < kPromisedTableDepth + 4; ++i)
        deep += QStringLiteral("<table border=1><tr><td>");
    host::MessageBoxes::clearShown();
    dropPage(deep + QStringLiteral("Arrastrado"));
    EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto"));
    EXPECT_EQ(WpReadBudget::tableNesting(control.document()), 0);
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("tablas anidadas")));

    // A page as pages are goes in where it is dropped.
    dropPage(QStringLiteral("<table border=1><tr><td>Autos</td><td>Juzgado</td></tr></table>"));
    EXPECT_TRUE(control.lastError().isEmpty()) << control.lastError().toStdString();
    EXPECT_EQ(WpReadBudget::tableNesting(control.document()), 1);
    EXPECT_TRUE(control.text().contains(QStringLiteral("Juzgado")));
    EXPECT_TRUE(control.text().contains(QStringLiteral("abierto")));
}

TEST(Lists, LongerThanQtMakesQuicklyAreRefusedInEveryReader) {
    // Qt takes each item into its list by going over the items before it: one list of 16,000
    // items took twelve seconds, and a few hundred bytes of a packed DOCX hold many more.
    const auto listIn = [](int format, int items) -> QByteArray {
        NativeBytes native;
        native.page().documentStart();
        QByteArray rtf = "{\\rtf1\\ansi ";
        QByteArray html = "<ul>";
        QByteArray body;
        for (int i = 0; i < items; ++i) {
            native.block({}, 1);
            rtf += "\\pard\\ls1 punto\\par\n";
            html += "<li>punto";
            body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                    "<w:r><w:t>punto</w:t></w:r></w:p>";
        }
        switch (format) {
        case WpFormatNative:
            return native.finished();
        case WpFormatRtf:
            return rtf + "}";
        case WpFormatHtml:
            return html;
        default:
            return wptest::docxOfBody(body);
        }
    };
    const QList<std::pair<const char*, int>> formats = {
        {"own format", WpFormatNative}, {"RTF", WpFormatRtf}, {"DOCX", WpFormatDocx}, {"HTML", WpFormatHtml}};
    EXPECT_LT(listIn(WpFormatDocx, kPromisedListItems + 1).size(), 8192); // packed, it is small
    QList<Hostile> tooLong;
    for (const auto& [what, format] : formats)
        tooLong.append({what, listIn(format, kPromisedListItems + 1), format, "lista demasiado larga"});
    expectRefusedByControl(tooLong, false);
    // As long as promised, a list opens in every reader.
    for (const auto& [what, format] : formats) {
        WpTextControl control;
        EXPECT_TRUE(control.loadFromBytes(listIn(format, kPromisedListItems), format))
            << what << ": " << control.lastError().toStdString();
        host::MessageBoxes::clearShown();
    }

    // Lists as long as writings have, and many lists, open; items of lists inside one another
    // count for their own list.
    QByteArray many = "<ol>";
    for (int i = 0; i < 2000; ++i)
        many += "<li>Punto<ul><li>uno<li>dos</ul>";
    many += "</ol>";
    for (int i = 0; i < 10; ++i)
        many += "<ul><li>a<li>b<li>c<li>d<li>e</ul>" + QByteArray(1000 - 1, ' ');
    WpTextControl control;
    EXPECT_TRUE(control.loadFromBytes(many, WpFormatHtml)) << control.lastError().toStdString();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "hostile_input_tests.moc"
