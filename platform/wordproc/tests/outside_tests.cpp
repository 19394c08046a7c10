// Documents written elsewhere: every picture kind Qt reads is kept whatever the format carries it
// in; what the editor does not keep is counted by kind for the notice at the open, footnotes
// keep their text and tracked changes show accepted; a package is refused, before anything is
// unpacked, for the size it declares and with that reason, and never for packing well.

#include "OutsideDocs.h"
#include "host/Services.h"
#include "host/tests/ChildProgram.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpPages.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// The pictures of a document, decoded from the bytes it keeps of them.
QList<QImage> picturesOf(const QTextDocument* doc) {
    QList<QImage> pictures;
    for (const QByteArray& bytes : wptest::picturesKeptIn(doc))
        pictures.append(QImage::fromData(bytes));
    return pictures;
}

// How many pictures a PDF holds, as poppler lists them; -1 when it cannot be told.
int picturesInPdf(const QByteArray& pdf) {
    const QString lister = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("out.pdf")));
    if (lister.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return -1;
    file.close();
    QProcess p;
    p.start(lister, {QStringLiteral("-list"), file.fileName()});
    // However loaded the machine, the tool is given its time: a hang is ended by the tests' runner.
    if (!testtime::ended(p) || p.exitCode() != 0) return -1;
    // Two lines of headings, then one line a picture.
    return int(p.readAllStandardOutput().trimmed().split('\n').size()) - 2;
}

} // namespace

// Pictures damaged as they come from outside, each in a letter of its own and then all in one:
// the open tells each damaged one, and a PDF leaves it out as the question before it says
// (neither the picture's bytes nor what a reader makes of them go in); a PNG whose only bad
// checksums are on chunks it can do without is sound, and stays sound through a save.
TEST(OutsidePictures, DamagedPicturesAreToldAndLeftOutOfThePdf) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString suffix;
        bool damaged;
    };
    const QString png = QStringLiteral("png"), jpg = QStringLiteral("jpg");
    const Case cases[] = {
        {"sound PNG", wptest::stampPng(), png, false},
        {"sound JPEG", wptest::stampJpeg(), jpg, false},
        {"PNG with a byte of its data changed", wptest::pngWithChangedByte(), png, true},
        {"PNG with its data broken", wptest::pngWithBrokenData(), png, true},
        {"JPEG cut after its header", wptest::jpegCutAfterItsHeader(), jpg, true},
        {"JPEG with noise in its scan", wptest::jpegWithNoiseInItsScan(), jpg, true},
        {"JPEG with a stray marker in its scan", wptest::jpegWithAStrayMarkerInItsScan(), jpg, true},
        {"PNG with a bad text chunk", wptest::pngWithBadChecksumOn("tEXt"), png, false},
        {"PNG with a bad gamma chunk", wptest::pngWithBadChecksumOn("gAMA"), png, false},
        {"PNG with a bad private chunk", wptest::pngWithBadChecksumOn("prVt"), png, false},
    };
    const QString told = QStringLiteral("dañad");
    QList<std::pair<QByteArray, QString>> all;
    int sound = 0;
    for (const Case& c : cases) {
        all.append({c.bytes, c.suffix});
        sound += c.damaged ? 0 : 1;
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxWithPictureFiles({{c.bytes, c.suffix}}), WpFormatDocx))
            << c.what << ": " << control.lastError().toStdString();
        EXPECT_EQ(control.openNotice().contains(told), c.damaged)
            << c.what << ": " << control.openNotice().toStdString();
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        ASSERT_FALSE(pdf.isEmpty()) << c.what << ": " << control.lastError().toStdString();
        EXPECT_EQ(host::MessageBoxes::shown().size(), c.damaged ? 1 : 0) << c.what;
        const int inPdf = picturesInPdf(pdf);
        if (inPdf >= 0) {
            EXPECT_EQ(inPdf, c.damaged ? 0 : 1) << c.what;
        }
        if (c.damaged) continue;
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(WpFormatDocx), WpFormatDocx)) << c.what;
        EXPECT_TRUE(again.openNotice().isEmpty()) << c.what << ": " << again.openNotice().toStdString();
        for (const QImage& kept : picturesOf(again.refs().body))
            EXPECT_EQ(kept.size(), QSize(120, 80)) << c.what;
    }
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxWithPictureFiles(all), WpFormatDocx));
    EXPECT_TRUE(control.openNotice().contains(
        QStringLiteral("%1 imágenes del documento están dañadas").arg(std::size(cases) - sound)))
        << control.openNotice().toStdString();
    host::MessageBoxes::scriptAnswers({host::vbOK});
    const int inPdf = picturesInPdf(control.saveToBytes(WpFormatPdf));
    if (inPdf < 0) GTEST_SKIP() << "poppler's pdfimages is not installed";
    EXPECT_EQ(inPdf, sound);
}

// A table in a text box stands in the box's frame, under the box's line, and the body's text
// goes on after the box; saved and opened again in each format, the table's text is there once.
TEST(OutsideDocuments, ATableInATextBoxStaysInTheBox) {
    const auto inBox = [](const QTextDocument* doc, const QString& text) {
        QTextCursor at(const_cast<QTextDocument*>(doc));
        at.setPosition(int(doc->toPlainText().indexOf(text)));
        return textFrameAt(at) != nullptr;
    };
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxWithTableInABox(), WpFormatDocx))
        << control.lastError().toStdString();
    const QTextDocument* body = control.refs().body;
    const QString text = body->toPlainText();
    for (const char* boxed : {"Datos de la causa", "Expediente", "1234/2024", "Civil 5"}) {
        EXPECT_EQ(text.count(QString::fromLatin1(boxed)), 1) << boxed;
        EXPECT_TRUE(inBox(body, QString::fromLatin1(boxed))) << boxed;
    }
    EXPECT_FALSE(inBox(body, QStringLiteral("Despues del recuadro.")));
    QTextCursor cell(const_cast<QTextDocument*>(body));
    cell.setPosition(int(text.indexOf(QStringLiteral("1234/2024"))));
    ASSERT_TRUE(cell.currentTable());
    EXPECT_EQ(cell.currentTable()->rows(), 2);
    EXPECT_EQ(textFrameAt(cell), cell.currentTable()->parentFrame());
    for (const int saved : {WpFormatNative, WpFormatDocx, WpFormatRtf}) {
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << saved;
        const QString kept = again.refs().body->toPlainText();
        for (const char* boxed : {"Antes del recuadro.", "Datos de la causa", "Expediente", "1234/2024",
                                  "Juzgado", "Civil 5", "Despues del recuadro."})
            EXPECT_EQ(kept.count(QString::fromLatin1(boxed)), 1) << saved << ": " << boxed;
        if (saved == WpFormatNative) {
            EXPECT_TRUE(inBox(again.refs().body, QStringLiteral("1234/2024")));
        }
    }
}

// A court's stamp as GIF or BMP, in a DOCX (as a drawing and as an older Word's picture), in RTF
// (as a bitmap) and in a page: open, it is there with its pixels, and it stays through a save in
// the editor's formats.
TEST(OutsidePictures, EveryKindQtReadsIsKeptFromEveryFormat) {
    const QColor stamp(30, 90, 200);
    struct Case {
        const char* what;
        QByteArray bytes;
        int format;
    };
    const QByteArray gif = wptest::gifPicture(stamp);
    const QByteArray bmp = wptest::bmpPicture(stamp);
    ASSERT_EQ(QImage::fromData(gif).pixel(3, 3), stamp.rgb());
    for (const Case& c : {
             Case{"GIF drawn in a DOCX", wptest::docxWithPicture(gif, QStringLiteral("gif"), false),
                  WpFormatDocx},
             Case{"BMP drawn in a DOCX", wptest::docxWithPicture(bmp, QStringLiteral("bmp"), false),
                  WpFormatDocx},
             Case{"GIF of an older Word in a DOCX", wptest::docxWithPicture(gif, QStringLiteral("gif"), true),
                  WpFormatDocx},
             Case{"bitmap in RTF", wptest::rtfWithDib(bmp), WpFormatRtf},
             Case{"GIF in a page", wptest::htmlWithPicture(gif, "image/gif"), WpFormatHtml},
             Case{"BMP in a page", wptest::htmlWithPicture(bmp, "image/bmp"), WpFormatHtml},
         }) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(c.bytes, c.format))
            << c.what << ": " << control.lastError().toStdString();
        EXPECT_TRUE(control.openNotice().isEmpty()) << c.what << ": " << control.openNotice().toStdString();
        const QList<QImage> opened = picturesOf(control.refs().body);
        ASSERT_EQ(opened.size(), 1) << c.what;
        EXPECT_EQ(opened[0].size(), QSize(8, 6)) << c.what;
        EXPECT_EQ(opened[0].pixel(3, 3), stamp.rgb()) << c.what;
        EXPECT_EQ(opened[0].pixel(0, 0), qRgb(0, 0, 0)) << c.what;
        for (const int saved : {WpFormatRtf, WpFormatDocx, WpFormatNative}) {
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << c.what;
            const QList<QImage> kept = picturesOf(again.refs().body);
            ASSERT_EQ(kept.size(), 1) << c.what << " saved as " << saved;
            EXPECT_EQ(kept[0].pixel(3, 3), stamp.rgb()) << c.what << " saved as " << saved;
        }
    }
}

// Comments, tracked changes, a footnote, a metafile picture and a linked one, as Word writes them
// in DOCX and RTF: each is counted by kind for the notice at the open; the footnote's text is
// at the end under its number, the insertion's text stays and the deletions' goes.
TEST(OutsideDocuments, WhatIsNotKeptIsCountedByKindAndFootnotesKeepTheirText) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int format;
        QStringList told;
    };
    for (const Case& c : {
             Case{"DOCX",
                  wptest::docxWithEverythingNotKept(),
                  WpFormatDocx,
                  {QStringLiteral("1 imagen en un formato que el editor no puede mostrar (WMF)"),
                   QStringLiteral("1 imagen enlazada a un archivo de afuera del documento"),
                   QStringLiteral("2 comentarios"),
                   QStringLiteral("3 cambios marcados (1 inserción y 2 eliminaciones)"),
                   QStringLiteral("1 nota")}},
             Case{"RTF",
                  wptest::rtfWithEverythingNotKept(),
                  WpFormatRtf,
                  {QStringLiteral("1 imagen en un formato que el editor no puede mostrar (WMF)"),
                   QStringLiteral("2 comentarios"),
                   QStringLiteral("3 cambios marcados (1 inserción y 2 eliminaciones)"),
                   QStringLiteral("1 nota")}},
         }) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(c.bytes, c.format))
            << c.what << ": " << control.lastError().toStdString();
        const QString text = control.refs().body->toPlainText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(wptest::kInsertedText))) << c.what;
        EXPECT_FALSE(text.contains(QString::fromUtf8(wptest::kDeletedText))) << c.what;
        EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("1 ") + QString::fromUtf8(wptest::kFootnoteText)))
            << c.what << ": " << text.right(80).toStdString();
        const QString notice = control.openNotice();
        for (const QString& told : c.told)
            EXPECT_TRUE(notice.contains(told)) << c.what << ": " << told.toStdString() << " in\n"
                                               << notice.toStdString();
        EXPECT_EQ(notice.contains(QStringLiteral("enlazada")), c.format == WpFormatDocx) << c.what;
    }
}

// A package is refused for what it declares, before anything is unpacked, and says which limit:
// thirty BMP pages scanned at 300 dpi (26 MB each, unpacked) against what may be converted;
// pictures kept as their bytes past their own larger limit (450 colour JPEG pages of 2.5 MB). A picture that
// packs well (a smooth photo of 100 million pixels in 1.6 MB of JPEG packs some 230:1) is no reason at all.
TEST(OutsideDocuments, APackageIsRefusedForTheSizeItDeclaresWithThatReason) {
    // Declared sizes only: the entries hold a few bytes each but declare their unpacked size, so a
    // reader that unpacked before it refused would find them damaged instead.
    const auto declaring = [](const QString& suffix, int count, qint64 each) {
        QByteArray zip = writeZip({{QStringLiteral("word/document.xml"), QByteArray(64, ' '), true}});
        QList<ZipEntry> entries{{QStringLiteral("word/document.xml"), "<w:document/>", false}};
        for (int i = 0; i < count; ++i)
            entries.append(
                {QStringLiteral("word/media/image%1.%2").arg(i + 1).arg(suffix), QByteArray(8, 'x'), false});
        zip = writeZip(entries);
        // Stored entries: the central directory's unpacked size is at offset 24 of each record.
        for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
            const qsizetype nameLength = uchar(zip[at + 28]) | (uchar(zip[at + 29]) << 8);
            if (!QByteArray(zip.constData() + at + 46, nameLength).contains("media/")) continue;
            for (int i = 0; i < 4; ++i)
                zip[at + 24 + i] = char((each >> (8 * i)) & 0xff);
        }
        return zip;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        QString reason;
    };
    const qint64 bmpPage = 2480LL * 3508 * 3 + 54;
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    for (const Case& c : {
             Case{"thirty BMP pages", declaring(QStringLiteral("bmp"), 30, bmpPage),
                  QStringLiteral(
                      "su texto y sus imágenes BMP ocupan %1 MB sin comprimir, y se admiten hasta 256 MB")
                      .arg(megabytes(30 * bmpPage))},
             Case{"a picture of 300 MB", declaring(QStringLiteral("jpg"), 1, 300LL << 20),
                  QStringLiteral(
                      "una imagen ocupa 300 MB (image1.jpg), y se admiten hasta 256 MB por imagen")},
             Case{"450 colour JPEG pages", declaring(QStringLiteral("jpg"), 450, 2600LL << 10),
                  QStringLiteral("sus imágenes ocupan %1 MB, y se admiten hasta 1.024 MB")
                      .arg(QLocale(QLocale::Spanish, QLocale::Argentina)
                               .toString((450 * (2600LL << 10) + (1 << 20) - 1) >> 20))},
         }) {
        WpTextControl control;
        EXPECT_FALSE(control.loadFromBytes(c.bytes, WpFormatDocx)) << c.what;
        EXPECT_TRUE(control.lastError().contains(c.reason))
            << c.what << ": " << control.lastError().toStdString();
    }

    // A smooth photo of 100 million pixels in grey: over a megabyte of JPEG that packs far past 200:1.
    QImage smooth(10000, 10000, QImage::Format_Grayscale8);
    for (int y = 0; y < smooth.height(); ++y)
        std::memset(smooth.scanLine(y), 100 + y / 500, size_t(smooth.width()));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(smooth.save(&buffer, "JPG", 100));
    const QByteArray docx = wptest::docxWithPicture(jpeg, QStringLiteral("jpg"), false, true);
    ASSERT_GT(jpeg.size(), 1 << 20);
    ASSERT_GT(jpeg.size(), 200 * docx.size());
    WpTextControl control;
    EXPECT_TRUE(control.loadFromBytes(docx, WpFormatDocx)) << control.lastError().toStdString();
}

// Pictures kept as their bytes weigh apart from what is read: three JPEG pictures of 90 MB each
// (270 MB, past all that a package may unpack to be read) open, each with its bytes.
TEST(OutsideDocuments, PicturesKeptAsTheirBytesOpenPastWhatIsRead) {
    QImage page(80, 60, QImage::Format_Grayscale8);
    QList<QByteArray> pictures;
    for (int i = 0; i < 3; ++i) {
        page.fill(40 + 60 * i);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(page.save(&buffer, "JPG"));
        // A scanner's own data after the start of the picture (segments no reader here looks
        // into), some 90 MB of it.
        const QByteArray segment = QByteArray("\xff\xe9\xff\xff", 4) + QByteArray(65533, char('a' + i));
        const qsizetype segments = (qsizetype(90) << 20) / segment.size() + 1;
        QByteArray picture(2 + segments * segment.size() + jpeg.size() - 2, Qt::Uninitialized);
        std::memcpy(picture.data(), jpeg.constData(), 2);
        for (qsizetype k = 0; k < segments; ++k)
            std::memcpy(picture.data() + 2 + k * segment.size(), segment.constData(), size_t(segment.size()));
        std::memcpy(picture.data() + 2 + segments * segment.size(), jpeg.constData() + 2,
                    size_t(jpeg.size() - 2));
        pictures.append(picture);
        ASSERT_EQ(QImage::fromData(pictures.last()).size(), page.size());
    }
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxWithPictures(pictures), WpFormatDocx))
        << control.lastError().toStdString();
    const QList<QImage> opened = picturesOf(control.refs().body);
    ASSERT_EQ(opened.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(qGray(opened[i].pixel(40, 30)), 40 + 60 * i, 2) << i;
}

namespace {

// The text of every cell of the document's first table, a row a line, cells apart by " | ".
QStringList cellTexts(const QTextDocument* doc) {
    QStringList rows;
    for (QTextFrame* f : doc->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(f);
        if (!table) continue;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor text = cell.firstCursorPosition();
                text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cells << text.selectedText().trimmed();
            }
            rows << cells.join(QStringLiteral(" | "));
        }
        break;
    }
    return rows;
}

} // namespace

// A JPEG whose header Qt's reader gives no size for (its rows after its data, or 65,535 columns)
// is the document's all the same: the open tells it as a picture that cannot be drawn, a PDF asks
// before it goes without it, and each of the editor's saves writes it back as it came.
TEST(OutsidePictures, AJpegWithNoSizeToReadIsToldAndSavedAsItCame) {
    for (const auto& [what, jpeg] : {std::pair{"rows after its data", wptest::jpegWithRowsAfterItsData()},
                                     std::pair{"65,535 columns", wptest::jpegOfTooManyColumns()}}) {
        {
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            ASSERT_FALSE(QImageReader(&buffer, "JPG").size().isValid()) << what << ": Qt reads its size";
        }
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxWithPictures({jpeg}), WpFormatDocx))
            << what << ": " << control.lastError().toStdString();
        EXPECT_TRUE(control.openNotice().startsWith(QStringLiteral("Una imagen del documento está dañada")))
            << what << ": " << control.openNotice().toStdString();
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        EXPECT_FALSE(control.saveToBytes(WpFormatPdf).isEmpty()) << what;
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << what;
        EXPECT_TRUE(
            host::MessageBoxes::shown().first().text.startsWith(QStringLiteral("Una imagen del documento")))
            << what << ": " << host::MessageBoxes::shown().first().text.toStdString();
        for (const int saved : {int(WpFormatDocx), int(WpFormatRtf), int(WpFormatNative)}) {
            const QByteArray bytes = control.saveToBytes(saved);
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(bytes, saved)) << what << ", " << saved;
            EXPECT_EQ(wptest::picturesKeptIn(again.refs().body), QList<QByteArray>{jpeg})
                << what << ", " << saved;
            EXPECT_TRUE(again.openNotice().startsWith(QStringLiteral("Una imagen del documento está dañada")))
                << what << ", " << saved;
        }
    }
}

// A court's form whose cells, rows, paragraphs and runs are content controls, as Word writes them:
// every text stays in its cell and its column, and stays so through each of the editor's saves;
// nothing is lost, so nothing is told.
TEST(OutsideDocuments, ContentControlsKeepTheirTextInTheirPlace) {
    const QStringList form{QStringLiteral("Juzgado | Body copy | Civil 5"),
                           QStringLiteral("Expediente | 1234/2024 | Fojas 12"),
                           QStringLiteral("Actor | Perez 14/12/2026 | ")};
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxFormWithContentControls(), WpFormatDocx))
        << control.lastError().toStdString();
    EXPECT_EQ(cellTexts(control.refs().body), form);
    EXPECT_TRUE(control.refs().body->toPlainText().contains(QStringLiteral("Fin del formulario")));
    EXPECT_TRUE(control.openNotice().isEmpty()) << control.openNotice().toStdString();
    for (const int saved : {WpFormatDocx, WpFormatRtf, WpFormatNative}) {
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << saved;
        EXPECT_EQ(cellTexts(again.refs().body), form) << saved;
        EXPECT_TRUE(again.refs().body->toPlainText().contains(QStringLiteral("Fin del formulario"))) << saved;
    }
}

// Headers and footers of their own on the first page and on even pages (a brief printed on both
// sides), in DOCX and in RTF whichever of the two kinds of page the file gives first, and in a DOCX
// whose section gives its first page's own and nothing of its paper: the first page's are kept,
// shown on the first page and saved in each of the editor's formats; every other page has the odd
// pages' own, and the even pages' are told at the open.
TEST(OutsideDocuments, FirstPageHeadersAreKeptAndEvenPagesOnesTold) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int format;
        QString told;
    };
    const QString two = QStringLiteral("2 encabezados o pies de página propios de las páginas pares: las "
                                       "páginas pares llevan los de las impares y no se conservan");
    // The header and the footer of each of the first three pages, as they are shown and printed.
    const auto bands = [](const WpTextControl& control) {
        QStringList shown;
        WpPagination pages(control.refs());
        for (int i = 0; i < std::min(3, pages.count()); ++i) {
            const WpPage& page = pages.page(i);
            shown << (page.header ? page.header->toPlainText().trimmed() : QString()) +
                         QStringLiteral(" / ") +
                         (page.footer ? page.footer->toPlainText().trimmed() : QString());
        }
        return shown;
    };
    const QStringList expected{QStringLiteral("Encabezado primera / Pie primera"),
                               QStringLiteral("Encabezado impar / Pie impar"),
                               QStringLiteral("Encabezado impar / Pie impar")};
    for (const Case& c : {
             Case{"DOCX", wptest::docxWithEvenPageHeaders(), WpFormatDocx, two},
             Case{"RTF, the right pages' first", wptest::rtfWithEvenPageHeaders(false), WpFormatRtf, two},
             Case{"RTF, the left pages' first", wptest::rtfWithEvenPageHeaders(true), WpFormatRtf, two},
             Case{"DOCX, its section without a page size", wptest::docxWithFirstPageHeaderAndNoPageSize(),
                  WpFormatDocx, QString()},
         }) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(c.bytes, c.format))
            << c.what << ": " << control.lastError().toStdString();
        EXPECT_EQ(bands(control), expected) << c.what;
        if (c.told.isEmpty())
            EXPECT_TRUE(control.openNotice().isEmpty())
                << c.what << ": " << control.openNotice().toStdString();
        else
            EXPECT_TRUE(control.openNotice().contains(c.told))
                << c.what << ": " << control.openNotice().toStdString();
        for (const int saved : {WpFormatDocx, WpFormatRtf, WpFormatNative}) {
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << c.what << ", " << saved;
            EXPECT_EQ(bands(again), expected) << c.what << ", saved as " << saved;
        }
    }
}

// A section that says one thing of its page and nothing of its paper (no w:pgSz nor w:pgMar, as
// the format allows, Word taking its defaults): what it says is kept at the open, and through each
// of the editor's saves.
TEST(OutsideDocuments, WhatASectionSaysOfItsPageAloneIsKept) {
    struct Case {
        const char* what;
        QByteArray properties;
        std::function<bool(const WpPageSetup&)> holds;
    };
    for (const Case& c : {
             Case{"its pages numbered from 5 in small Roman numerals",
                  "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"5\"/>",
                  [](const WpPageSetup& page) {
                      return page.pageStart == 5 && page.pageFormat == WpPageLowerRoman;
                  }},
             Case{"written in two columns", "<w:cols w:num=\"2\" w:space=\"360\"/>",
                  [](const WpPageSetup& page) { return page.columns == 2 && page.columnGap == 360; }},
         }) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxWithSectionSaying(c.properties), WpFormatDocx))
            << c.what << ": " << control.lastError().toStdString();
        EXPECT_TRUE(c.holds(control.pageSetup())) << c.what << ": not so once opened";
        for (const int saved : {WpFormatDocx, WpFormatRtf, WpFormatNative}) {
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << c.what << ", " << saved;
            EXPECT_TRUE(c.holds(again.pageSetup())) << c.what << ": not so once saved as " << saved;
        }
    }
}

// A picture standing in the body between two paragraphs, outside any, as some libraries write a
// scanned page: it shows between them, and a save keeps it.
TEST(OutsideDocuments, APictureBetweenParagraphsIsKept) {
    const QImage stamp = QImage::fromData(wptest::stampPng());
    ASSERT_FALSE(stamp.isNull());
    WpTextControl control;
    ASSERT_TRUE(
        control.loadFromBytes(wptest::docxWithPictureBetweenParagraphs(wptest::stampPng()), WpFormatDocx))
        << control.lastError().toStdString();
    EXPECT_TRUE(control.openNotice().isEmpty()) << control.openNotice().toStdString();
    for (const int saved : {0, int(WpFormatDocx), int(WpFormatRtf)}) {
        WpTextControl again;
        if (saved) {
            ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(saved), saved)) << saved;
        }
        const QTextDocument* body = (saved ? again : control).refs().body;
        const QList<QImage> pictures = picturesOf(body);
        ASSERT_EQ(pictures.size(), 1) << saved;
        EXPECT_EQ(pictures.first().size(), stamp.size()) << saved;
        const QString text = body->toPlainText();
        const qsizetype picture = text.indexOf(QChar::ObjectReplacementCharacter);
        EXPECT_LT(text.indexOf(QStringLiteral("Foja 1")), picture) << saved;
        EXPECT_GT(text.indexOf(QStringLiteral("Foja 2")), picture) << saved;
    }
}

// Parts of a document the editor cannot read (a piece of HTML carried whole, an equation) are
// counted for the notice; the text around them stays.
TEST(OutsideDocuments, PartsTheEditorCannotReadAreCounted) {
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxWithUnreadParts(), WpFormatDocx))
        << control.lastError().toStdString();
    const QString text = control.refs().body->toPlainText();
    for (const char* kept : {"Antes", "Monto:", "Despues"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(control.openNotice().contains(QStringLiteral(
        "2 partes del documento con texto o imágenes que el editor no sabe leer: no se conservan")))
        << control.openNotice().toStdString();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
