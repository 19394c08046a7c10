// The report's own PDF file: held against Qt's PDF engine drawing the same pages (the words and
// their places as poppler reads them), against the preview's picture of each page, and checked
// with poppler's and qpdf's tools for embedded fonts, shared pictures and a sound file structure.
#include "host/tests/ChildProgram.h"
#include "report/ReportDocument.h"
#include "report/Reports.h"
#include "report/TrueTypeFont.h"

#include "host/OleFont.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace report;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
};

ToolRun run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    ToolRun r;
    // However loaded the machine, the tool is given its time: a hang is ended by the tests' runner.
    if (!testtime::ended(p)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

struct Word {
    double x = 0, y = 0;
    QString text;
};

// The words of each page with the top left corner of each, in points, in reading order of place.
std::vector<std::vector<Word>> wordsOf(const QString& pdf) {
    const ToolRun r = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<std::vector<Word>> pages;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    for (const QString& page : r.out.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        std::vector<Word> words;
        for (auto it = word.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
        }
        std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
            const auto key = [](const Word& w) {
                return std::tuple(std::lround(w.y), std::lround(w.x), w.text);
            };
            return key(a) < key(b);
        });
        pages.push_back(std::move(words));
    }
    return pages;
}

// The pages drawn with Qt's PDF engine, through the painter that the preview and the printer use.
void writeWithQtsEngine(ReportDocument& doc, const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(1440);
    writer.setPageLayout(QPageLayout(doc.pageSize(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    for (int i = 0; doc.page(i); ++i) {
        if (i > 0) writer.newPage();
        doc.renderPage(painter, i);
    }
}

QImage logo() {
    QImage picture(90, 60, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setBrush(QColor(30, 60, 160));
    p.drawEllipse(5, 5, 80, 50);
    return picture;
}

// The cédula listing of a firm whose name and rows hold Spanish letters, a court name too wide for
// its box (printed squeezed), notes that wrap, notes of several lines, and in the eighteenth row
// notes longer than a page, which print in slices on the pages they cross.
std::unique_ptr<ReportDocument> cedulas(int count, const std::function<QString(int)>& notesOf = {}) {
    ReportLayout l = *loadStoredLayout(QStringLiteral("Cedula")).layout;
    for (const char* name : {"Etiqueta1", "Etiqueta2"})
        l.control(QStringLiteral("PageHeader"), QLatin1String(name))->caption =
            QStringLiteral("Estudio Jurídico Peña");
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Image1"))->picture = logo();
    // Captions in the bold and the italic face, and one underlined.
    host::OleFont bold = l.font, italic = l.font, underlined = l.font;
    bold.bold = true;
    bold.weight = 700;
    italic.italic = true;
    underlined.underline = true;
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta3"))->font = bold;
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta4"))->font = italic;
    l.control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta10"))->font = underlined;
    auto rows = std::make_shared<MemoryRowSource>(
        QStringList{"cedulaid", "monto", "fechaentrega", "fechadiligencia", "fechadevolucion", "jusgado",
                    "carpetaid", "positivo", "notas", "expediente"});
    const QString notes[] = {
        QString(),
        QStringLiteral(
            "Notificó el señor Núñez; la cigüeña no firmó. Diligenciada en el domicilio denunciado "
            "con habilitación de días y horas inhábiles, conforme lo ordenado a fs. 112 por el "
            "juzgado de Azul."),
        QStringLiteral("Primera línea\nSegunda línea con acción\r\nTercera: ÁÉÍÓÚÜÑ áéíóúüñ ¿¡"),
        QStringLiteral("Retirar copia certificada.")};
    QString longNote;
    for (int line = 1; line <= 90; ++line)
        longNote += QStringLiteral("Renglón %1 de la constancia del oficial notificador.\n").arg(line);
    for (int i = 0; i < count; ++i)
        rows->addRow(
            {61000 + i, 1430.5 * (i % 7),
             QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
             i % 3 ? QVariant(QDate(2026, 4, 1 + i % 28)) : QVariant(), QDate(2026, 5, 1 + i % 30),
             i % 2 ? QStringLiteral("Civil y Comercial Nº 12 de Olavarría") : QStringLiteral("Laboral 1"),
             17000 + i, i % 2 ? -1 : 0,
             notesOf   ? notesOf(i)
             : i == 17 ? longNote
                       : notes[i % 4],
             2000 + i});
    return std::make_unique<ReportDocument>(l, rows);
}

} // namespace

TEST(PdfFile, HoldsTheWordsOfQtsPdfEngineAtTheirPlaces) {
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString qts = dir.filePath(QStringLiteral("qt.pdf"));
    auto doc = cedulas(40);
    QString error;
    ASSERT_TRUE(doc->writePdf(ours, &error)) << qPrintable(error);
    writeWithQtsEngine(*doc, qts);
    const auto expected = wordsOf(qts);
    const auto got = wordsOf(ours);
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(int(got.size()), doc->pageCount());
    for (size_t p = 0; p < got.size(); ++p) {
        ASSERT_EQ(got[p].size(), expected[p].size()) << "page " << p + 1;
        for (size_t w = 0; w < got[p].size(); ++w) {
            const Word& a = got[p][w];
            const Word& b = expected[p][w];
            EXPECT_EQ(a.text, b.text) << "page " << p + 1;
            // A two-hundredth of a point across: a squeezed court name whose factor were rounded to
            // three digits would be off by more at its end. Down the page the tops of the words
            // also depend on the rounding of the fonts' ascent.
            EXPECT_NEAR(a.x, b.x, 0.005) << qPrintable(a.text) << " on page " << p + 1;
            EXPECT_NEAR(a.y, b.y, 0.02) << qPrintable(a.text) << " on page " << p + 1;
        }
    }
    const QString text = run(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")}).out;
    for (const char* expectedText : {"Jurídico", "Peña", "Nº de Cedula", "Civil y Comercial Nº 12",
                                     "señor Núñez", "cigüeña", "ÁÉÍÓÚÜÑ áéíóúüñ ¿¡", "1.430,50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expectedText))) << expectedText;
}

// The text copied out of the file (poppler's reading of each glyph's character) is the text
// printed: Spanish letters and signs, words a font could join into ligatures, letters written as a
// base and an accent, spaces that must not break, and signs the report's face lacks, which the
// text layout takes from another face.
TEST(PdfFile, TextCopiedOutIsTheTextPrinted) {
    struct Case {
        const char* what;
        const char* printed;
        const char* copied; // when it differs from the printed text
    };
    const Case cases[] = {
        {"Spanish letters", "Ñandú Peña ÁÉÍÓÚÜ áéíóúü ñÑ cigüeña", nullptr},
        {"ordinals and signs", "Nº 12 1º 2ª ¿Dónde? ¡Sí! «así» § 3 – 40 € 1.430,50 $", nullptr},
        {"ligatures", "oficio notificación affidávit fluvial efectivo", nullptr},
        {"base and accent", "Mun\u0303oz Jua\u0301rez Argu\u0308ello", "Muñoz Juárez Argüello"},
        {"no-break spaces", "fs.\u00A0112 Legajo\u00A0Nº\u00A03", "fs. 112 Legajo Nº 3"},
        {"another face", "Tel. ☎ 4321-0000 ✓ Juzgado → Cámara ⚖", nullptr},
        {"another face between words", "Retiró✓Peña☎Núñez", nullptr},
    };
    QStringList printed;
    for (const Case& c : cases)
        printed << QString::fromUtf8(c.printed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("textos.pdf"));
    auto doc = cedulas(int(printed.size()), [&](int row) { return printed[row]; });
    ASSERT_TRUE(doc->writePdf(path));
    const ToolRun copied =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    ASSERT_EQ(copied.exitCode, 0);
    // Lines and pages joined by single spaces; a no-break space stays what it is.
    static const QRegularExpression breaks(QStringLiteral("[ \\t\\r\\n\\f]+"));
    const auto joined = [](QString t) { return t.replace(breaks, QStringLiteral(" ")); };
    const QString text = joined(copied.out);
    for (const Case& c : cases) {
        const QString expected = joined(QString::fromUtf8(c.copied ? c.copied : c.printed));
        EXPECT_TRUE(text.contains(expected)) << c.what << ": " << qPrintable(expected) << " not in\n"
                                             << qPrintable(text);
    }
}

TEST(PdfFile, EmbedsEachFontAsASubsetAndPassesAStructureCheck) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cedulas.pdf"));
    auto doc = cedulas(12);
    ASSERT_TRUE(doc->writePdf(path));
    // A second face: the carta documento prints in Courier New.
    const QString carta = dir.filePath(QStringLiteral("carta.pdf"));
    ASSERT_TRUE(
        ReportDocument(*loadStoredLayout(QStringLiteral("cartadocumento")).layout, nullptr).writePdf(carta));
    for (const QString& pdf : {path, carta}) {
        const ToolRun fonts = run(QStringLiteral("pdffonts"), {pdf});
        ASSERT_EQ(fonts.exitCode, 0);
        const QStringList lines = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(lines.isEmpty()) << qPrintable(fonts.out);
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(f.size(), 7);
            // name, type..., emb, sub, uni, object, generation
            EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << "not embedded: " << qPrintable(line);
            EXPECT_EQ(f[f.size() - 4], QStringLiteral("yes")) << "not a subset: " << qPrintable(line);
            EXPECT_EQ(f[f.size() - 3], QStringLiteral("yes")) << "no characters: " << qPrintable(line);
            EXPECT_TRUE(f[0].contains(QLatin1Char('+'))) << qPrintable(line);
        }
        const ToolRun check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        EXPECT_EQ(check.exitCode, 0) << qPrintable(check.out);
    }
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {carta}).out.contains(QStringLiteral("Mono")));
}

TEST(PdfFile, StoresTheFirmsLogoOnceForEveryPage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cedulas.pdf"));
    auto doc = cedulas(30);
    ASSERT_TRUE(doc->writePdf(path));
    const ToolRun images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    QSet<QString> objects;
    int pictures = 0, masks = 0;
    for (const QString& line : images.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(f.size(), 12);
        if (f[2] == QLatin1String("image")) {
            ++pictures;
            EXPECT_EQ(f[3], QStringLiteral("90"));
            EXPECT_EQ(f[4], QStringLiteral("60"));
        }
        if (f[2] == QLatin1String("smask")) ++masks; // the logo's transparent corners
        objects.insert(f[10]);
    }
    EXPECT_EQ(pictures, doc->pageCount());
    EXPECT_EQ(masks, doc->pageCount());
    EXPECT_EQ(objects.size(), 1) << qPrintable(images.out);
}

// The average grey of each 4 x 4 block of pixels: the two renderers smooth the edges of thin
// strokes each in its own way, while the ink in each small block is the same.
std::vector<int> blocks(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width() / 4, h = grey.height() / 4;
    std::vector<int> sums(size_t(w) * h, 0);
    for (int y = 0; y < h * 4; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w * 4; ++x)
            sums[size_t(y / 4) * w + x / 4] += line[x];
    }
    for (int& s : sums)
        s /= 16;
    return sums;
}

int blocksApart(const std::vector<int>& a, const std::vector<int>& b) {
    int apart = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        apart += std::abs(a[i] - b[i]) > 48;
    return apart;
}

// Poppler's picture of each page against the preview's: the same text, rules and logo in the same
// places.
TEST(PdfFile, PagesLookAsThePreviewDrawsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cedulas.pdf"));
    auto doc = cedulas(20);
    ASSERT_TRUE(doc->writePdf(path));
    const int last = doc->pageCount();
    ASSERT_GE(last, 2);
    std::map<int, std::vector<int>> rendered, preview;
    for (int page = 1; page <= last; ++page) {
        const QString prefix = dir.filePath(QStringLiteral("p%1").arg(page));
        ASSERT_EQ(run(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
                       QString::number(page), QStringLiteral("-l"), QString::number(page),
                       QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix})
                      .exitCode,
                  0);
        const QImage picture(prefix + QStringLiteral(".png"));
        const QImage shown = doc->pageImage(page - 1, 96);
        ASSERT_EQ(picture.size(), shown.size());
        rendered[page] = blocks(picture);
        preview[page] = blocks(shown);
        const int inked =
            int(std::count_if(preview[page].begin(), preview[page].end(), [](int v) { return v < 200; }));
        EXPECT_GT(inked, int(preview[page].size()) / 50) << "page " << page << " is nearly blank";
        // Rules a pixel wide fall on one row of pixels or are smoothed over two: a few dozen blocks.
        EXPECT_LT(blocksApart(rendered[page], preview[page]), inked / 40) << "page " << page;
    }
    // The measure tells pages apart: the first page's picture is not the last page's preview.
    EXPECT_GT(blocksApart(rendered[1], preview[last]), 500);
}

TEST(TrueTypeSubset, KeepsThePrintedGlyphsWithTheirPartsAndDropsTheRest) {
    const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Liberation Sans")));
    ASSERT_TRUE(font.isValid());
    const TrueTypeFont tt([&font](const char* tag) { return font.fontTable(tag); });
    ASSERT_TRUE(tt.isValid());
    const QList<quint32> printed = font.glyphIndexesForString(QStringLiteral("Ñandú Peña"));
    const QList<quint32> others = font.glyphIndexesForString(QStringLiteral("ZXQ"));
    std::vector<bool> used(size_t(tt.glyphCount()), false);
    for (quint32 g : printed)
        used[g] = true;
    const QByteArray subset = tt.subset(used);
    EXPECT_LT(subset.size(), font.fontTable("glyf").size() / 4);
    const QRawFont cut(subset, font.pixelSize());
    ASSERT_TRUE(cut.isValid());
    for (quint32 g : printed) {
        EXPECT_EQ(cut.pathForGlyph(g), font.pathForGlyph(g)) << "glyph " << g;
        EXPECT_TRUE(g == printed[5] || !cut.pathForGlyph(g).isEmpty()) << "glyph " << g; // all but the space
    }
    EXPECT_EQ(cut.advancesForGlyphIndexes(printed), font.advancesForGlyphIndexes(printed));
    for (quint32 g : others)
        EXPECT_TRUE(cut.pathForGlyph(g).isEmpty()) << "glyph " << g;
    // What each printed glyph stands for, so that the PDF's text can be copied.
    const std::vector<char32_t> chars = tt.charactersOfGlyphs();
    const QString text = QStringLiteral("Ñandú Peña");
    for (qsizetype i = 0; i < text.size(); ++i)
        EXPECT_EQ(chars[printed[i]], char32_t(text[i].unicode())) << qPrintable(text.mid(i, 1));
}

namespace {

void put16(QByteArray& b, int at, int v) {
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

void put32(QByteArray& b, int at, quint32 v) {
    put16(b, at, int(v >> 16));
    put16(b, at + 2, int(v & 0xFFFF));
}

// A font of three glyphs: 0 empty, 1 made of itself, of a glyph past the last and of glyph 2, and
// 2 a plain outline marked so that it can be found in a subset.
std::map<QByteArray, QByteArray> tinyFont() {
    std::map<QByteArray, QByteArray> t;
    t["head"] = QByteArray(54, '\0');
    put16(t["head"], 18, 1000);
    put16(t["head"], 50, 1);
    t["hhea"] = QByteArray(36, '\0');
    put16(t["hhea"], 34, 3);
    t["maxp"] = QByteArray(6, '\0');
    put16(t["maxp"], 4, 3);
    t["hmtx"] = QByteArray(12, '\0');
    QByteArray composite(10, '\0');
    put16(composite, 0, -1);
    for (int part : {1, 40000, 2}) {
        QByteArray c(6, '\0');
        put16(c, 0, part == 2 ? 0x0000 : 0x0020); // the last part has no MORE_COMPONENTS
        put16(c, 2, part);
        composite += c;
    }
    QByteArray plain(12, '\0');
    put16(plain, 0, 1);
    put32(plain, 2, 0x51A7E5u); // an outline's bounds, as a mark
    t["glyf"] = composite + plain;
    t["loca"] = QByteArray(16, '\0');
    put32(t["loca"], 4, 0);
    put32(t["loca"], 8, quint32(composite.size()));
    put32(t["loca"], 12, quint32(t["glyf"].size()));
    // A character map whose one subtable lies past the table's end.
    t["cmap"] = QByteArray(12, '\0');
    put16(t["cmap"], 2, 1);
    put16(t["cmap"], 4, 3);
    put16(t["cmap"], 6, 1);
    put32(t["cmap"], 8, 0x7FFFFFF0u);
    return t;
}

} // namespace

// Fonts come from the machine's font files: a damaged one is cut down without reading past a table.
TEST(TrueTypeSubset, TakesDamagedFontsWithoutReadingPastTheirTables) {
    struct Case {
        const char* what;
        std::function<void(std::map<QByteArray, QByteArray>&)> damage;
        bool valid;
    };
    const Case cases[] = {
        {"whole", [](auto&) {}, true},
        {"loca cut short", [](auto& t) { t["loca"].truncate(6); }, false},
        {"glyf cut short", [](auto& t) { t["glyf"].truncate(14); }, true},
        {"no horizontal metrics", [](auto& t) { put16(t["hhea"], 34, 0); }, false},
        {"more metrics than hmtx holds", [](auto& t) { put16(t["hhea"], 34, 500); }, false},
        {"loca past glyf", [](auto& t) { put32(t["loca"], 12, 0x00FFFFFFu); }, true},
        {"no tables", [](auto& t) { t.clear(); }, false},
    };
    for (const Case& c : cases) {
        auto tables = tinyFont();
        c.damage(tables);
        const TrueTypeFont font([&tables](const char* tag) {
            const auto it = tables.find(QByteArray(tag));
            return it == tables.end() ? QByteArray() : it->second;
        });
        EXPECT_EQ(font.isValid(), c.valid) << c.what;
        std::vector<bool> used(3, false);
        used[1] = true;
        const QByteArray subset = font.subset(used);
        EXPECT_EQ(subset.isEmpty(), !c.valid) << c.what;
        EXPECT_EQ(font.charactersOfGlyphs().size(), size_t(c.valid ? 3 : font.glyphCount())) << c.what;
        if (c.what == std::string("whole")) {
            // Glyph 2 is kept as a part of glyph 1; the part past the last glyph is passed over.
            char mark[4];
            qToBigEndian<quint32>(0x51A7E5u, mark);
            EXPECT_TRUE(subset.contains(QByteArray(mark, 4))) << c.what;
        }
    }
}
