// Pictures in documents: in a PDF export each kind of PNG comes out as the same pixels (poppler's
// rendering of the PDF against the picture's own samples), taking the picture's compressed rows as
// they are wherever a PDF can read them so; the export tells its progress and stops when asked,
// leaving nothing behind; pictures of 70 and 108 million pixels open, show, export and print
// without ever being held whole, and only headers past any camera or scanner are refused; a court
// file of a gigabyte of scans opens holding none of its pages, and pictures stored absurdly are
// kept as their pixels.

#include "CostlyDocs.h"
#include "PngKinds.h"
#include "ScannedCourtFile.h"
#include "host/Services.h"
#include "host/tests/ChildProgram.h"
#include "host/tests/ProcessorTime.h"
#include "host/tests/TestTime.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpHeldPicture.h"
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpPageVerdicts.h"
#include "wordproc/WpPngPicture.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpSaveStream.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <zlib.h>

using namespace wordproc;

namespace {

// The top left of the page (where a picture of a page of its own stands, at the margins) as
// poppler draws it at 384 dpi, where a layout pixel is four pixels each way: from four on it
// scales pictures up without smoothing them, so that a picture shown at its own size has each
// pixel's colour at the middle of its block (its edges may round a pixel either way).
QImage rendered(const QByteArray& pdf, int page) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
    f.close();
    QProcess p;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("384"), QStringLiteral("-aa"), QStringLiteral("no"),
             QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), QStringLiteral("-W"), QStringLiteral("1200"),
             QStringLiteral("-H"), QStringLiteral("1200"), QStringLiteral("-singlefile"),
             QStringLiteral("-png"), path, prefix});
    // However loaded the machine, the tool is given its time: a hang is ended by the tests' runner.
    if (!testtime::ended(p) || p.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The picture over white paper.
QRgb onWhite(QRgb p) {
    const int a = qAlpha(p);
    const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)));
}

int apart(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

constexpr int kScale = 4;

// The largest difference of a pixel of the picture from the middle of its block on `page`, where
// the picture fits best.
int largestDifference(const QImage& page, const QImage& picture) {
    int best = 256;
    const auto at = [&page](int left, int top, int x, int y) {
        return page.pixel(left + kScale * x + kScale / 2, top + kScale * y + kScale / 2);
    };
    for (int top = 0; top + kScale * picture.height() <= page.height(); ++top)
        for (int left = 0; left + kScale * picture.width() <= page.width(); ++left) {
            // A quick look at a few pixels before the whole picture.
            bool near = true;
            for (int x = 0; x < std::min(6, picture.width()) && near; ++x)
                near = apart(at(left, top, x, 0), onWhite(picture.pixel(x, 0))) <= 8;
            if (!near) continue;
            int worst = 0;
            for (int y = 0; y < picture.height() && worst < best; ++y)
                for (int x = 0; x < picture.width(); ++x)
                    worst = std::max(worst, apart(at(left, top, x, y), onWhite(picture.pixel(x, y))));
            best = std::min(best, worst);
        }
    return best;
}

// Pictures with an alpha channel pass through too, their alpha read apart into the mask.
bool passesThrough(const wptest::PngKind& kind) {
    return !kind.interlaced && kind.transparency != wptest::PngTransparency::Partial &&
           kind.transparency != wptest::PngTransparency::Apart;
}

} // namespace

// Every kind of PNG, shown at its own size, is drawn from the PDF as its own pixels; those a PDF
// reads as they are go in as their own compressed rows, the others (interlaced, with alpha,
// palettes with transparent entries apart) decoded once. The renderer brings sixteen-bit samples
// to eight and blends transparency over the paper, each within a level of our own arithmetic;
// both together (sixteen-bit alpha), within two.
TEST(PdfPictures, EveryKindOfPngPrintsAsItsPixels) {
    const QList<wptest::PngKind> kinds = wptest::everyPngKind();
    for (const wptest::PngKind& kind : kinds) {
        const wptest::TestPng png = wptest::makePng(kind, 61, 37);
        ASSERT_EQ(sniffImageKind(png.bytes), "png") << kind.name;
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxOfPictures({png.bytes}, QSizeF(61, 37)), WpFormatDocx))
            << kind.name << ": " << control.lastError().toStdString();
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        ASSERT_FALSE(pdf.isEmpty()) << kind.name << ": " << control.lastError().toStdString();
        EXPECT_EQ(pdf.contains(png.compressedRows), passesThrough(kind)) << kind.name;
        const QImage page = rendered(pdf, 2);
        if (qEnvironmentVariableIsSet("PDFDEBUG")) {
            QFile o(QStringLiteral("/tmp/pdfw/%1.pdf").arg(QString::fromLatin1(kind.name)));
            (void)o.open(QIODevice::WriteOnly);
            (void)o.write(pdf);
            (void)page.save(QStringLiteral("/tmp/pdfw/%1.png").arg(QString::fromLatin1(kind.name)));
            (void)png.pixels.save(QStringLiteral("/tmp/pdfw/%1-src.png").arg(QString::fromLatin1(kind.name)));
        }
        ASSERT_FALSE(page.isNull()) << kind.name;
        const bool blended = kind.colourType >= 4 || kind.transparency == wptest::PngTransparency::Partial;
        const int levels = (kind.bitDepth == 16 ? 1 : 0) + (blended ? 1 : 0);
        EXPECT_LE(largestDifference(page, png.pixels), levels) << kind.name;
    }
}

// A CMYK JPEG as prepress programs write it (Adobe's marker, the inks stored inverted) goes into
// the PDF as its own bytes, and shows there in the colours the screen shows: red where it is red,
// blue where it is blue.
TEST(PdfPictures, CmykJpegGoesInAsItsOwnBytesInItsColours) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(210, 40, 40));
    QPainter(&picture).fillRect(32, 0, 32, 48, QColor(40, 60, 210));
    const QByteArray jpeg = wptest::cmykJpeg(picture);
    const QImage onScreen = QImage::fromData(jpeg);
    ASSERT_EQ(onScreen.size(), picture.size());
    const auto reddish = [](QRgb p) { return qRed(p) > qBlue(p) + 60; };
    const auto bluish = [](QRgb p) { return qBlue(p) > qRed(p) + 60; };
    ASSERT_TRUE(reddish(onScreen.pixel(16, 24)));
    ASSERT_TRUE(bluish(onScreen.pixel(48, 24)));

    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(wptest::docxOfPictures({jpeg}, QSizeF(64, 48)), WpFormatDocx))
        << control.lastError().toStdString();
    const QByteArray pdf = control.saveToBytes(WpFormatPdf);
    ASSERT_FALSE(pdf.isEmpty()) << control.lastError().toStdString();
    EXPECT_TRUE(pdf.contains(jpeg));
    const QImage page = rendered(pdf, 2);
    ASSERT_FALSE(page.isNull());
    // The picture stands at the margins, 96 layout pixels in, four device pixels to each.
    EXPECT_TRUE(reddish(page.pixel(kScale * (96 + 16), kScale * (96 + 24))))
        << std::hex << page.pixel(kScale * 112, kScale * 120);
    EXPECT_TRUE(bluish(page.pixel(kScale * (96 + 48), kScale * (96 + 24))))
        << std::hex << page.pixel(kScale * 144, kScale * 120);
}

namespace {

// Does `work` with the export's progress window as it comes up, as a user would at once.
class WhenProgressShows : public QObject {
public:
    explicit WhenProgressShows(std::function<void(QWidget*)> work) : work_(std::move(work)) {
        qApp->installEventFilter(this);
    }
    ~WhenProgressShows() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("frmExportando")) {
            ++shown;
            work_(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    std::function<void(QWidget*)> work_;
};

// A writing of `pages` pages, each a small scan of its own as PNG.
QByteArray scannedWriting(int pages) {
    QList<QByteArray> scans;
    for (int i = 0; i < pages; ++i)
        scans.append(
            wptest::makePng({"grey", 0, 8, false, wptest::PngTransparency::None}, 200, 280, i + 1).bytes);
    return wptest::docxOfPictures(scans, QSizeF(200, 280));
}

} // namespace

// An export long enough shows its progress over the editor's window, the bar counting pages and
// pictures; "Cancelar" there stops it: the file that was at the name stays as it was, a new name
// gets no file (nor anything beside it), the document is as it was, and the next export is whole.
TEST(PdfExport, CancelarStopsTheExportAndLeavesNothingBehind) {
    WpExportProgress::setDelays(0, 0);
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(scannedWriting(12), WpFormatDocx)) << control.lastError().toStdString();
    control.show();
    const QString before = control.document()->toHtml();
    const int pagesBefore = control.pageCount();
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("escrito anterior.pdf"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("la exportación de ayer");
    }
    const QString fresh = dir.filePath(QStringLiteral("escrito nuevo.pdf"));
    {
        WhenProgressShows cancel([](QWidget* window) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("cmdCancelar"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), QStringLiteral("Cancelar"));
            QTest::mouseClick(button, Qt::LeftButton);
        });
        for (const QString& path : {kept, fresh}) {
            EXPECT_FALSE(control.save(path, 0, WpFormatPdf)) << path.toStdString();
            EXPECT_TRUE(control.lastSaveCancelled()) << path.toStdString();
        }
        EXPECT_EQ(cancel.shown, 2);
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("la exportación de ayer"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("escrito anterior.pdf")});
    EXPECT_EQ(control.document()->toHtml(), before);
    EXPECT_EQ(control.pageCount(), pagesBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Left to run, the bar goes to the end of the pages and pictures.
    int largest = 0, steps = 0;
    {
        WhenProgressShows watch([&](QWidget* window) {
            auto* bar = window->findChild<QProgressBar*>(QStringLiteral("barProgreso"));
            ASSERT_TRUE(bar);
            QObject::connect(bar, &QProgressBar::valueChanged, window, [&, bar](int v) {
                largest = std::max(largest, v);
                steps = bar->maximum();
            });
        });
        ASSERT_TRUE(control.save(fresh, 0, WpFormatPdf)) << control.lastError().toStdString();
        EXPECT_EQ(watch.shown, 1);
    }
    EXPECT_FALSE(control.lastSaveCancelled());
    EXPECT_EQ(steps, pagesBefore + 12);
    EXPECT_EQ(largest, steps);
    QFile pdf(fresh);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    WpExportProgress::setDelays(500, 2000);
}

namespace {

// The address checks keep freed memory back in a quarantine of their own and pad every block: in
// those builds what the process holds says nothing of what the program holds, so they check what
// a document shows and writes, not its megabytes.
constexpr bool kMegabytesTell = !testtime::kChecked;

// The most memory the process has held since the last reset, in megabytes.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// What the process holds now, in megabytes.
double heldMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// A page scanned large: white, with its top left quarter dark (a block of print, a photo's
// subject), the rest light.
QImage largeScan(int width, int height) {
    QImage page(width, height, QImage::Format_Grayscale8);
    page.fill(QColor(245, 245, 245));
    QPainter p(&page);
    p.fillRect(0, 0, width / 2, height / 2, QColor(20, 20, 20));
    return page;
}

// The share of dark pixels in the top left and bottom right quarters of where `image` shows the
// picture, `frame`.
std::pair<double, double> darkQuarters(const QImage& image, const QRect& frame) {
    const auto dark = [&image](const QRect& r) {
        int n = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2, ++all)
                n += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        return all ? double(n) / all : 0.0;
    };
    const int w = frame.width() / 2, h = frame.height() / 2;
    return {dark(QRect(frame.left() + w / 8, frame.top() + h / 8, w * 3 / 4, h * 3 / 4)),
            dark(QRect(frame.left() + w + w / 8, frame.top() + h + h / 8, w * 3 / 4, h * 3 / 4))};
}

// The header of a PNG of `kind` that claims a size (and carries a pixel's data).
QByteArray pngClaiming(int width, int height, const wptest::PngKind& kind) {
    QByteArray png = wptest::makePng(kind, 1, 1).bytes;
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((quint32(width) >> (24 - 8 * i)) & 0xff);
        png[20 + i] = char((quint32(height) >> (24 - 8 * i)) & 0xff);
    }
    const quint32 crc =
        quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

} // namespace

// An A3 page scanned at 600 dpi as PNG (70 million pixels) and a phone's photo of 108 million as
// JPEG, each on a page of a writing: they open, show on the screen, go into the PDF as their own
// bytes and print (on a device that takes pictures decoded, in bands), each where it stands, the
// dark quarter dark and the light one light; the process never holds any of them whole.
TEST(LargePictures, OpenShowExportAndPrintWithoutBeingHeldWhole) {
    QList<std::tuple<const char*, QByteArray, QSize>> pictures;
    {
        const QImage scan = largeScan(7016, 9921);
        pictures.append({"A3 page at 600 dpi, PNG", wptest::pngOfImage(scan), scan.size()});
    }
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        const QImage photo = largeScan(12000, 9000);
        ASSERT_TRUE(photo.save(&buffer, "JPG", 80));
        pictures.append({"photo of 108 million pixels, JPEG", jpeg, photo.size()});
    }
    const QSizeF shown(480, 640);
    for (const auto& [what, bytes, size] : pictures) {
        const qint64 wholeMegabytes = qint64(size.width()) * size.height() * 4 / (1 << 20);
        resetPeak();
        const double before = peakMegabytes();
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxOfPictures({bytes}, shown), WpFormatDocx))
            << what << ": " << control.lastError().toStdString();
        ASSERT_EQ(control.pageCount(), 2) << what;

        // On the screen: the page at 100%, the picture at the margins.
        const QImage page = control.renderPageImage(2, 100);
        const QRect frame(96, 96, int(shown.width()), int(shown.height()));
        const auto [screenDark, screenLight] = darkQuarters(page, frame);
        EXPECT_GT(screenDark, 0.95) << what;
        EXPECT_LT(screenLight, 0.05) << what;

        // In the PDF, as its own bytes (a PNG's compressed rows).
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        ASSERT_FALSE(pdf.isEmpty()) << what << ": " << control.lastError().toStdString();
        const std::optional<PngLayout> png = readPngLayout(bytes);
        const QByteArray own = png ? bytes.mid(png->data.first().first, png->data.first().second) : bytes;
        EXPECT_TRUE(pdf.contains(own)) << what;
        EXPECT_LT(pdf.size(), bytes.size() + 200 * 1024) << what;

        // Printed: drawn on a device that takes pictures decoded, as a printer does.
        QByteArray printed;
        {
            QBuffer out(&printed);
            out.open(QIODevice::WriteOnly);
            QPdfWriter printer(&out);
            printer.setResolution(300);
            printer.setPageLayout(pageLayoutOf(control.pageSetup()));
            const WpDocumentRefs refs = control.refs();
            QString error;
            ASSERT_TRUE(paintPages(&printer, refs, 2, 2, 1, &error)) << what << ": " << error.toStdString();
        }
        const double peak = peakMegabytes() - before;
        std::printf("%s: %.0f MB at most, %lld MB whole\n", what, peak, wholeMegabytes);
        EXPECT_LT(peak, double(wholeMegabytes))
            << what << ": the picture whole is " << wholeMegabytes << " MB";
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("impreso.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(printed);
        file.close();
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-singlefile"),
                      QStringLiteral("-png"), file.fileName(), dir.filePath(QStringLiteral("p"))});
        ASSERT_TRUE(testtime::ended(render));
        const QImage sheet(dir.filePath(QStringLiteral("p.png")));
        ASSERT_FALSE(sheet.isNull()) << what;
        const auto [printDark, printLight] = darkQuarters(sheet, frame);
        EXPECT_GT(printDark, 0.95) << what;
        EXPECT_LT(printLight, 0.05) << what;
    }
}

// Phone photos in colour of 48 and 108 million pixels, placed at the text's width, print as the
// preview shows them: through the control's own printing (a printer at its high resolution, here
// writing to a file), the photo's dark quarter dark and its light one light.
TEST(LargePictures, ColourPhotosAtTextWidthPrintAsThePreviewShowsThem) {
    QTemporaryDir dir;
    const QString sheetPath = dir.filePath(QStringLiteral("impreso.pdf"));
    WpTextControl::setPrintToFile(sheetPath);
    const auto restore = qScopeGuard([] { WpTextControl::setPrintToFile(QString()); });
    for (const auto& [what, width, height] :
         {std::tuple{"48 million pixels", 8000, 6000}, std::tuple{"108 million pixels", 12000, 9000}}) {
        QByteArray jpeg;
        {
            QImage photo(width, height, QImage::Format_RGB888);
            photo.fill(QColor(250, 244, 236));
            QPainter(&photo).fillRect(0, 0, width / 2, height / 2, QColor(30, 20, 60));
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(photo.save(&buffer, "JPG", 85)) << what;
        }
        const WpPageSetup page;
        const double textWidth = textWidthPx(page);
        const QSizeF shown(textWidth, textWidth * height / width);
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(wptest::docxOfPictures({jpeg}, shown), WpFormatDocx))
            << what << ": " << control.lastError().toStdString();
        const QRect frame(96, 96, int(shown.width()), int(shown.height()));
        const auto [previewDark, previewLight] = darkQuarters(control.renderPageImage(2, 100), frame);
        ASSERT_GT(previewDark, 0.95) << what;
        ASSERT_LT(previewLight, 0.05) << what;

        QFile::remove(sheetPath);
        ASSERT_TRUE(control.printPages(QStringLiteral("Foto"), 2, 2, 1)) << control.lastError().toStdString();
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-singlefile"),
                      QStringLiteral("-png"), sheetPath, dir.filePath(QStringLiteral("p"))});
        ASSERT_TRUE(testtime::ended(render));
        const QImage sheet(dir.filePath(QStringLiteral("p.png")));
        ASSERT_FALSE(sheet.isNull()) << what;
        const auto [printDark, printLight] = darkQuarters(sheet, frame);
        EXPECT_GT(printDark, 0.95) << what;
        EXPECT_LT(printLight, 0.05) << what;
    }
}

// Where pictures stop: what cameras and scanners make is taken; headers claiming more (a
// decompression bomb's, a damaged file's) are refused by the readers' budget before anything is
// decoded, and so is an interlaced PNG too large to be decoded whole.
TEST(LargePictures, OnlyHeadersPastAnyCameraOrScannerAreRefused) {
    const wptest::PngKind grey{"grey", 0, 8, false, wptest::PngTransparency::None};
    // Eight bytes a pixel: what is decoded whole of it is eight times its pixels.
    const wptest::PngKind interlaced{"interlaced", 6, 16, true, wptest::PngTransparency::None};
    struct Case {
        const char* what;
        int width, height;
        const wptest::PngKind& kind;
        bool taken;
    };
    for (const Case& c : {
             Case{"A3 at 600 dpi", 7016, 9921, grey, true},
             Case{"A4 at 1200 dpi", 9921, 14032, grey, true},
             Case{"a phone's 200 million pixels", 16320, 12240, grey, true},
             Case{"the largest taken", 16384, 16384, grey, true},
             Case{"a row past the largest", 16384, 16385, grey, false},
             Case{"a gigapixel", 40000, 40000, grey, false},
             Case{"as large as JPEG goes", 65535, 65535, grey, false},
             Case{"interlaced, decoded whole", 8192, 4096, interlaced, true},
             Case{"interlaced, a row past what is decoded whole", 8192, 4097, interlaced, false},
         }) {
        const QByteArray png = pngClaiming(c.width, c.height, c.kind);
        EXPECT_EQ(pictureFits(png), c.taken) << c.what;
        WpReadBudget budget(0);
        EXPECT_EQ(budget.picture(png), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_TRUE(budget.error().contains(QStringLiteral("imágenes"))) << c.what;
        }
    }
}

namespace {

// How many times the process has the file open.
int openCount(const QString& path) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        count += fd.symLinkTarget() == QFileInfo(path).canonicalFilePath() ? 1 : 0;
    return count;
}

// The share of a page's pixels that are dark (a scan's typed lines).
double darkShare(const QImage& page) {
    int dark = 0, all = 0;
    for (int y = 0; y < page.height(); y += 3)
        for (int x = 0; x < page.width(); x += 3, ++all)
            dark += qGray(page.pixel(x, y)) < 100 ? 1 : 0;
    return all ? double(dark) / all : 0;
}

ZipReadResult packageOf(const QString& docx) {
    QFile f(docx);
    return readZip(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

// The bytes of a package's entry, by its name.
QByteArray entryOf(const QString& docx, const QString& name) {
    return packageOf(docx).entries.value(name);
}

// The pictures of a package (its media), in the order of their names.
QList<QByteArray> mediaOf(const QString& docx) {
    return wptest::pagesIn(docx);
}

// A court file of 40 grey pages of 2 MB as Word writes it (ScannedCourtFile.h), written once for the
// tests that read it.
QString fortyPageCourtFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("expediente.docx"));
        wptest::ScannedCourtFile shape;
        shape.pages = 40;
        return wptest::writeScannedCourtFile(file, shape) ? file : QString();
    }();
    return path;
}

// The bytes of every picture of a document, in its order.
QList<QByteArray> picturesOf(const WpTextControl& control) {
    QList<QByteArray> pictures;
    const QTextDocument* doc = control.refs().body;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.append(imageData(doc, it.fragment().charFormat().toImageFormat()).bytes);
    return pictures;
}

} // namespace

// A court file scanned as firms receive it (ScannedCourtFile.h): 40 grey pages of 2 MB, compressed
// again in the package as Word writes it. Opened from its path as the editor opens a DOCX, it holds
// none of its pages whole: the process takes a fraction of the file while it opens it. Every page
// still shows, goes into a PDF as its own bytes with never more than a few pages in memory, and is
// saved again whole; and once the letter is closed, what showing every page took goes back.
TEST(ScannedCourtFile, OpensWithoutHoldingItsPagesAndGivesTheirMemoryBackWhenClosed) {
    QTemporaryDir dir;
    const QString path = fortyPageCourtFile();
    ASSERT_FALSE(path.isEmpty());
    const double fileMegabytes = double(QFileInfo(path).size()) / (1 << 20);
    ASSERT_GT(fileMegabytes, 60);
    malloc_trim(0);
    const double before = heldMegabytes();
    resetPeak();
    auto control = std::make_unique<WpTextControl>();
    ASSERT_TRUE(control->load(path, 0, WpFormatDocx)) << control->lastError().toStdString();
    ASSERT_EQ(control->pageCount(), 40);
    const double opening = peakMegabytes() - before;
    std::printf("a file of %.0f MB: %.0f MB more at most while it opens\n", fileMegabytes, opening);
    if (kMegabytesTell) {
        EXPECT_LT(opening, fileMegabytes / 4);
    }

    // Every page shows its scan.
    for (int page = 1; page <= 40; ++page)
        EXPECT_GT(darkShare(control->renderPageImage(page, 100)), 0.05) << "page " << page;

    // Into a PDF as the pages' own bytes, a few pages in memory at a time.
    const QString pdf = dir.filePath(QStringLiteral("expediente.pdf"));
    resetPeak();
    const double beforeExport = heldMegabytes();
    ASSERT_TRUE(control->save(pdf, 0, WpFormatPdf)) << control->lastError().toStdString();
    const double exporting = peakMegabytes() - beforeExport;
    std::printf("exported with %.0f MB more at most\n", exporting);
    if (kMegabytesTell) {
        EXPECT_LT(exporting, fileMegabytes / 2);
    }

    // Saved again whole, each page as it came.
    const QString again = dir.filePath(QStringLiteral("de nuevo.docx"));
    ASSERT_TRUE(control->save(again, 0, WpFormatDocx)) << control->lastError().toStdString();

    control.reset();
    const double closed = heldMegabytes() - before;
    std::printf("%.0f MB more held once it is closed\n", closed);
    if (kMegabytesTell) {
        EXPECT_LT(closed, 24);
    }
    EXPECT_EQ(openCount(path), 0) << "the file is still open";

    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = written.readAll();
    const QList<QByteArray> saved = mediaOf(again);
    EXPECT_EQ(saved.size(), 40);
    for (int page : {1, 13, 40}) {
        const QByteArray scan = entryOf(path, QStringLiteral("word/media/image%1.jpeg").arg(page));
        ASSERT_GT(scan.size(), 1 << 20) << "page " << page;
        EXPECT_TRUE(pdfBytes.contains(scan)) << "page " << page;
        EXPECT_TRUE(saved.contains(scan)) << "page " << page;
    }
}

// The court file saved as the editor saves it, as DOCX, RTF and in the editor's own format, and
// exported as PDF: written as it goes out, each page read from the package once (its compressed
// data unpacked once), some pages in memory at most over what the open holds, and that given back
// once written; no question, as each file opens again; and each holds every page as it came. The
// export, the first to judge the pages, reads each once more before it writes anything. All of it
// as on a machine of two cores and as on one of more cores than any of it takes threads: what a
// job holds does not grow with the cores it runs on, and the look before an export judges a few
// pages at once, not a page a core.
TEST(ScannedCourtFile, SavesReadEachPageOnceAndHoldAFewPages) {
    const QString path = fortyPageCourtFile();
    ASSERT_FALSE(path.isEmpty());
    const double pageMegabytes = double(QFileInfo(path).size()) / (1 << 20) / 40;
    QList<QByteArray> scans;
    for (int page : {1, 13, 40})
        scans.append(entryOf(path, QStringLiteral("word/media/image%1.jpeg").arg(page)));
    QTemporaryDir dir;
    WpTextControl control;
    ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
    const QList<WpHeldPicture> pages = heldPicturesOf(control.refs());
    ASSERT_EQ(pages.size(), 40);
    struct Case {
        const char* what;
        int format;
        const char* name;
        int reads; // of pages from the package
    };
    const auto machineCores = qScopeGuard([] { setCoresForPages(0); });
    for (const int cores : {2, 16}) {
        setCoresForPages(cores);
        {
            // The look alone, every page not judged yet.
            forgetPageVerdicts();
            malloc_trim(0);
            const double held = heldMegabytes();
            resetPeak();
            ASSERT_TRUE(lookAtHeldPages(pages, true)) << cores << " cores";
            const double peak = peakMegabytes() - held;
            std::printf("the look on %d cores: %.0f MB more at most\n", cores, peak);
            if (kMegabytesTell) {
                // A few pages judged at once (each read whole into memory of its own, then decoded).
                EXPECT_LT(peak, 6 * pageMegabytes)
                    << "the look before an export, as on " << cores << " cores";
            }
        }
        for (const Case& c :
             {Case{"DOCX", WpFormatDocx, "copia.docx", 40}, Case{"RTF", WpFormatRtf, "copia.rtf", 40},
              Case{"txm", WpFormatNative, "copia.txm", 40}, Case{"PDF", WpFormatPdf, "copia.pdf", 80}}) {
            const QString out = dir.filePath(QString::fromLatin1(c.name));
            // As in a new session: the export judges every page.
            forgetPageVerdicts();
            malloc_trim(0);
            const double held = heldMegabytes();
            resetPeak();
            const qint64 reads = heldPictureReads();
            host::MessageBoxes::clearShown();
            ASSERT_TRUE(control.save(out, 0, c.format))
                << c.what << " on " << cores << " cores: " << control.lastError().toStdString();
            EXPECT_EQ(heldPictureReads() - reads, c.reads)
                << c.what << " on " << cores << " cores: pages read from the package";
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << c.what << " on " << cores << " cores";
            const double peak = peakMegabytes() - held;
            const double kept = heldMegabytes() - held;
            std::printf("%s on %d cores: %.0f MB more at most, %.0f MB more held after (a page is %.1f MB)\n",
                        c.what, cores, peak, kept, pageMegabytes);
            if (kMegabytesTell) {
                // The pages read ahead of the writing (some 16 MB), the page written and the writer's
                // copy of it: a fraction of the file, which the saves took twice and three times over.
                EXPECT_LT(peak, 16 * pageMegabytes) << c.what << " on " << cores << " cores";
                EXPECT_LT(kept, 2 * pageMegabytes) << c.what << " on " << cores << " cores";
            }
            QList<QByteArray> written;
            if (c.format == WpFormatDocx) {
                written = mediaOf(out);
            } else if (c.format == WpFormatPdf) {
                QFile pdf(out);
                ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << c.what;
                const QByteArray bytes = pdf.readAll();
                for (const QByteArray& scan : scans)
                    if (bytes.contains(scan)) written.append(scan);
            } else {
                WpTextControl again;
                ASSERT_TRUE(again.load(out, 0, c.format))
                    << c.what << ": " << again.lastError().toStdString();
                written = picturesOf(again);
                EXPECT_EQ(written.size(), 40) << c.what;
            }
            for (const QByteArray& scan : scans)
                EXPECT_TRUE(written.contains(scan)) << c.what << " on " << cores << " cores";
            QFile::remove(out);
        }
    }
}

// A deflated page is unpacked in place, at the end of its own memory (the saves above read every
// page so, each once). A package whose pages' ends lie in more bytes packed than they have still
// reads every page whole: where unpacking in place would write over what is still to be read, the
// page is read again through the zip library.
TEST(ScannedCourtFile, PagesPackedLongerThanTheyAreReadAsTheyCame) {
    // More pages than the last ones read are kept of (WpHeldPicture::read()).
    constexpr int kPages = 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    wptest::ScannedCourtFile shape;
    shape.pages = kPages;
    shape.pageBytes = 512 << 10;
    shape.growsWhenPacked = true;
    ASSERT_TRUE(wptest::writeScannedCourtFile(path, shape));
    QList<QByteArray> scans;
    for (int page = 1; page <= kPages; ++page) {
        scans.append(entryOf(path, QStringLiteral("word/media/image%1.jpeg").arg(page)));
        ASSERT_GT(scans.last().size(), 5 << 20) << "page " << page;
    }
    WpTextControl control;
    ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
    const qint64 reads = heldPictureReads();
    const qint64 again = heldPictureReadsAgain();
    host::MessageBoxes::clearShown();
    const QString pdf = dir.filePath(QStringLiteral("expediente.pdf"));
    ASSERT_TRUE(control.save(pdf, 0, WpFormatPdf)) << control.lastError().toStdString();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    const qint64 read = heldPictureReads() - reads;
    ASSERT_GE(read, 1) << "the export read no page from the package";
    EXPECT_EQ(heldPictureReadsAgain() - again, read);
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    for (int page = 0; page < kPages; ++page)
        EXPECT_TRUE(bytes.contains(scans[page])) << "page " << page + 1;
}

// A page of such a file damaged inside its data (the package's checksum no longer matches): the
// open reads no page, so it tells nothing then; the page is drawn blank and the export tells it
// before it goes, as of any damaged picture; the other pages show. A save leaves it out: no page is
// written under a checksum made anew over what does not read as the page.
TEST(ScannedCourtFile, APageDamagedInsideItsDataIsToldBeforeTheExport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    wptest::ScannedCourtFile shape;
    shape.pages = 12;
    shape.pageBytes = 512 << 10;
    ASSERT_TRUE(wptest::writeScannedCourtFile(path, shape));
    QList<QByteArray> scans;
    for (int page = 1; page <= 12; ++page) {
        scans.append(entryOf(path, QStringLiteral("word/media/image%1.jpeg").arg(page)));
        ASSERT_GT(scans.last().size(), 256 << 10);
    }
    {
        // The seventh page's data, half way through it, changed.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        const qsizetype header = all.indexOf("word/media/image7.jpeg");
        ASSERT_GT(header, 30);
        const qsizetype data = header + qsizetype(qstrlen("word/media/image7.jpeg"));
        for (qsizetype i = data + 200000; i < data + 200064; ++i)
            all[i] = char(~all[i]);
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(all), all.size());
    }
    WpTextControl control;
    ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
    EXPECT_EQ(control.pageCount(), 12);
    EXPECT_GT(darkShare(control.renderPageImage(6, 100)), 0.05);
    EXPECT_LT(darkShare(control.renderPageImage(7, 100)), 0.001);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    EXPECT_FALSE(control.save(dir.filePath(QStringLiteral("expediente.pdf")), 0, WpFormatPdf));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(
        host::MessageBoxes::shown().first().text.startsWith(QStringLiteral("Una imagen del documento")))
        << host::MessageBoxes::shown().first().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("expediente.pdf"))));

    // Exported without it, as the question said; saved again, without it.
    host::MessageBoxes::scriptAnswers({host::vbOK});
    const QString pdf = dir.filePath(QStringLiteral("sin la foja 7.pdf"));
    ASSERT_TRUE(control.save(pdf, 0, WpFormatPdf)) << control.lastError().toStdString();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = written.readAll();
    for (int page = 1; page <= 12; ++page)
        EXPECT_EQ(pdfBytes.contains(scans[page - 1]), page != 7) << "page " << page;
    EXPECT_EQ(pdfBytes.count("/DCTDecode"), 11);
    const QString again = dir.filePath(QStringLiteral("de nuevo.docx"));
    ASSERT_TRUE(control.save(again, 0, WpFormatDocx)) << control.lastError().toStdString();
    const QList<QByteArray> saved = mediaOf(again);
    EXPECT_EQ(saved.size(), 11) << "the damaged page was written again";
    for (const QByteArray& page : saved)
        EXPECT_TRUE(scans.contains(page))
            << "a page saved that is none of the file's, " << page.size() << " bytes";
}

// A save whose file could not be opened here again is asked about before anything is written, with
// the reason the open would give: a court file of 140 pages of 2 MB as RTF (twice its pictures'
// bytes, past what an RTF file may have) and a writing of 4,001 pictures as DOCX (past the parts a
// package may have). "Cancelar" writes nothing and reads no page; "Aceptar" writes the file, which
// the open then refuses as the question said.
TEST(SavesThatCouldNotOpenAgain, AreAskedAboutFirstWithTheReason) {
    QTemporaryDir dir;
    {
        const QString path = dir.filePath(QStringLiteral("expediente.docx"));
        wptest::ScannedCourtFile shape;
        shape.pages = 140;
        shape.padded = true;
        ASSERT_TRUE(wptest::writeScannedCourtFile(path, shape));
        WpTextControl control;
        ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
        const QString rtf = dir.filePath(QStringLiteral("expediente.rtf"));
        const qint64 reads = heldPictureReads();
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbCancel});
        EXPECT_FALSE(control.save(rtf, 0, WpFormatRtf));
        EXPECT_TRUE(control.lastSaveCancelled());
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        const QString question = host::MessageBoxes::shown().first().text;
        EXPECT_TRUE(question.startsWith(
            QStringLiteral("El archivo \"expediente.rtf\" no podría abrirse de nuevo aquí: ocuparía ")))
            << question.toStdString();
        EXPECT_TRUE(
            question.contains(QStringLiteral("lo más que se lee de un archivo de ese tipo son 512 MB")))
            << question.toStdString();
        EXPECT_FALSE(QFileInfo::exists(rtf));
        EXPECT_EQ(heldPictureReads(), reads) << "pages read before the question";
    }
    {
        WpTextControl control;
        QTextCursor cursor(control.document());
        cursor.beginEditBlock();
        for (int i = 0; i < 4001; ++i) {
            QImage dot(1, 1, QImage::Format_RGB32);
            dot.setPixel(0, 0, qRgb(i & 0xff, (i >> 8) & 0xff, 7));
            cursor.insertImage(makeImageFormat(control.document(), wptest::pngOfImage(dot), "png"));
        }
        cursor.endEditBlock();
        const QString docx = dir.filePath(QStringLiteral("sellos.docx"));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        ASSERT_TRUE(control.save(docx, 0, WpFormatDocx)) << control.lastError().toStdString();
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        const QString question = host::MessageBoxes::shown().first().text;
        const DocxReadResult again = readDocxFile(docx);
        EXPECT_FALSE(again.ok);
        QString reason = again.error;
        ASSERT_TRUE(reason.endsWith(QStringLiteral("; no se abre."))) << reason.toStdString();
        reason.chop(qsizetype(qstrlen("; no se abre.")));
        reason[0] = reason[0].toLower();
        EXPECT_TRUE(
            question.startsWith(QStringLiteral("El archivo \"sellos.docx\" no podría abrirse de nuevo "
                                               "aquí: ") +
                                reason))
            << question.toStdString() << " / " << again.error.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("partes"))) << reason.toStdString();
    }
}

// Pages scanned as JPEG, the last damaged inside its compressed data (its markers whole, the
// package sound), far past the pictures an open reads through: the open need not tell it, but a
// PDF does before it goes, and leaves it out as it says, rather than showing it half black; so
// whether the pages came in memory or are held in their file, judged before the export writes
// anything.
namespace {

// Nine grey pages scanned with a scanner's grain, over a megabyte each.
QList<QByteArray> ninePages() {
    QList<QByteArray> pages;
    for (int i = 0; i < 9; ++i)
        pages << wptest::scannedPage(i, false, true);
    return pages;
}

// A JPEG page damaged inside its data a third of the way into its scan, its markers whole (the
// package's checksum made over it).
void damageInside(QByteArray& page) {
    const qsizetype scan = page.indexOf("\xff\xda");
    for (qsizetype i = scan + page.size() / 3; i < scan + page.size() / 3 + 64; ++i)
        page[i] = char(uchar(page[i]) == 0xff ? 0x12 : ~uchar(page[i]) & 0x7f);
}

// The document exported to PDF as the user does it when a page is damaged: the export asks before
// it goes; "Cancelar" writes nothing, "Aceptar" writes it without the page. The PDF, empty when the
// question did not come so.
QByteArray exportTellingADamagedPage(WpTextControl& control) {
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    EXPECT_TRUE(control.saveToBytes(WpFormatPdf).isEmpty());
    if (host::MessageBoxes::shown().size() != 1) {
        ADD_FAILURE() << "the export went without a word";
        return {};
    }
    EXPECT_TRUE(
        host::MessageBoxes::shown().first().text.startsWith(QStringLiteral("Una imagen del documento")))
        << host::MessageBoxes::shown().first().text.toStdString();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbOK});
    const QByteArray pdf = control.saveToBytes(WpFormatPdf);
    EXPECT_FALSE(pdf.isEmpty()) << control.lastError().toStdString();
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    return pdf;
}

} // namespace

TEST(ScannedCourtFile, APageDamagedInsideItsJpegFarIntoTheFileIsToldBeforeTheExport) {
    QList<QByteArray> pages = ninePages();
    qint64 before = 0;
    for (int i = 0; i < 8; ++i)
        before += pages[i].size();
    ASSERT_GT(before, qint64(8) << 20) << "the damaged page is not past the first 8 MB";
    QByteArray& damaged = pages.last();
    const qsizetype scan = damaged.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    damageInside(damaged);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(wptest::docxOfScans(pages)) > 0);
    }
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held in its file" : "in memory");
        WpTextControl control;
        if (held)
            ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
        else
            ASSERT_TRUE(control.loadFromBytes(wptest::docxOfScans(pages), WpFormatDocx))
                << control.lastError().toStdString();
        const QByteArray pdf = exportTellingADamagedPage(control);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(pdf.count("/DCTDecode"), 8);
        EXPECT_FALSE(pdf.contains(damaged.mid(scan, 4096)));
    }
}

namespace {

// A court file of nine scanned pages, the last damaged inside its JPEG data, written to `path`;
// the damaged page's bytes.
QByteArray writeCourtFileDamagedAtTheEnd(const QString& path) {
    QList<QByteArray> pages = ninePages();
    damageInside(pages.last());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wptest::docxOfScans(pages)) <= 0) return {};
    return pages.last();
}

} // namespace

// Once the editor shows a court file, its pages are judged while the machine is idle: the export
// that comes later reads each page only to write it, decodes none, and still tells the damaged
// one before it goes, as when it found it itself; without the judging it decodes every page.
TEST(ScannedCourtFile, PagesJudgedWhileIdleAreOnlyReadByTheExport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    const QByteArray damaged = writeCourtFileDamagedAtTheEnd(path);
    ASSERT_FALSE(damaged.isEmpty());
    for (const bool judged : {false, true}) {
        SCOPED_TRACE(judged ? "judged while idle" : "not judged before the export");
        forgetPageVerdicts();
        WpTextControl control;
        ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
        const qint64 judgedBefore = pagesJudgedWhileIdle();
        const qint64 judgedByJobsBefore = pagesJudgedBeforeAJob();
        const qint64 idleReadsBefore = heldPictureReadsWhileIdle();
        if (judged) {
            control.judgeHeldPagesWhileIdle();
            ASSERT_TRUE(idleJudgingDone(60000)) << "the pages were never judged";
            EXPECT_EQ(pagesJudgedWhileIdle() - judgedBefore, 9);
            EXPECT_EQ(heldPictureReadsWhileIdle() - idleReadsBefore, 9);
        }
        const qint64 decodedBefore = jpegScansDecoded();
        const qint64 readsBefore = heldPictureReads();
        const QByteArray pdf = exportTellingADamagedPage(control);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(pdf.count("/DCTDecode"), 8);
        EXPECT_FALSE(pdf.contains(damaged.mid(damaged.indexOf("\xff\xda"), 4096)));
        if (judged) {
            EXPECT_EQ(jpegScansDecoded() - decodedBefore, 0) << "pages judged while idle decoded again";
            EXPECT_EQ(heldPictureReads() - readsBefore, 8) << "the export reads each page it writes once";
            EXPECT_EQ(pagesJudgedBeforeAJob() - judgedByJobsBefore, 0)
                << "pages judged while idle judged again";
        } else {
            // Each page judged once, by the first export, before it wrote anything; not by the second.
            EXPECT_EQ(jpegScansDecoded() - decodedBefore, 9) << "pages decoded more than once";
            EXPECT_EQ(pagesJudgedBeforeAJob() - judgedByJobsBefore, 9);
        }
        QCoreApplication::processEvents();
    }
}

// The judging gives way: no page is taken while a print or an export holds it, and a document
// closed before its pages are judged takes them out of it, its package let go.
TEST(ScannedCourtFile, TheJudgingWhileIdleWaitsAndLetsAClosedDocumentGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    ASSERT_FALSE(writeCourtFileDamagedAtTheEnd(path).isEmpty());
    forgetPageVerdicts();
    const qint64 judgedBefore = pagesJudgedWhileIdle();
    {
        const WpIdleJudgingHeld held;
        auto control = std::make_unique<WpTextControl>();
        ASSERT_TRUE(control->load(path, 0, WpFormatDocx)) << control->lastError().toStdString();
        ASSERT_GT(heldPicturesAlive(), 0);
        control->judgeHeldPagesWhileIdle();
        EXPECT_FALSE(idleJudgingDone(300)) << "pages judged while the judging was held";
        EXPECT_EQ(pagesJudgedWhileIdle(), judgedBefore);
        control.reset();
        EXPECT_EQ(heldPicturesAlive(), 0) << "the judging keeps the closed document's pages";
    }
    ASSERT_TRUE(idleJudgingDone(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pagesJudgedWhileIdle(), judgedBefore);
    EXPECT_EQ(heldPicturesAlive(), 0);
    EXPECT_EQ(openCount(path), 0) << "the file is still open";
}

namespace {

// What an export writes into, as the file it writes: how many questions had been asked when its
// first byte came, and how many bytes came in all (more than it holds: something written twice).
class WatchedOutput : public QBuffer {
public:
    int questionsAtFirstWrite = -1;
    qint64 bytesWritten = 0;

protected:
    qint64 writeData(const char* data, qint64 n) override {
        if (questionsAtFirstWrite < 0) questionsAtFirstWrite = int(host::MessageBoxes::shown().size());
        bytesWritten += n;
        return QBuffer::writeData(data, n);
    }
};

QString shownTexts() {
    QString all;
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        all += QStringLiteral("\n  \"%1\"").arg(m.text);
    return all;
}

} // namespace

// A court file two of whose pages are damaged inside their data: the fourth found so while the user
// read it, the last not judged yet. The export asks once, before it writes anything, naming both;
// "Cancelar" writes nothing, and "Aceptar" writes the PDF once, without them.
TEST(ScannedCourtFile, AnExportAsksOnceBeforeItWritesAboutEveryPageItLeavesOut) {
    QList<QByteArray> pages = ninePages();
    damageInside(pages[3]);
    damageInside(pages[8]);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(wptest::docxOfScans(pages)), 0);
    }
    forgetPageVerdicts();
    WpTextControl control;
    ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
    const QList<WpHeldPicture> held = heldPicturesOf(control.refs());
    ASSERT_EQ(held.size(), 9);
    judgeHeldPagesWhileIdle({held[3]});
    ASSERT_TRUE(idleJudgingDone(60000)) << "the fourth page was never judged while idle";
    ASSERT_EQ(pictureVerdict(held[3]), WpPageVerdict::Damaged);
    ASSERT_EQ(pictureVerdict(held[8]), WpPageVerdict::Unknown);
    for (const host::MsgResult answer : {host::vbCancel, host::vbOK}) {
        SCOPED_TRACE(answer == host::vbOK ? "Aceptar" : "Cancelar");
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({answer});
        WatchedOutput out;
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const bool written = control.saveTo(&out, WpFormatPdf);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1)
            << "the export asked so:" << shownTexts().toStdString();
        const QString question = host::MessageBoxes::shown().first().text;
        EXPECT_TRUE(question.startsWith(QStringLiteral("2 imágenes del documento están dañadas")))
            << question.toStdString();
        if (answer == host::vbCancel) {
            EXPECT_FALSE(written);
            EXPECT_EQ(out.bytesWritten, 0) << "the export wrote before it asked";
            continue;
        }
        ASSERT_TRUE(written) << control.lastError().toStdString();
        EXPECT_EQ(out.questionsAtFirstWrite, 1) << "the export wrote before it asked";
        EXPECT_EQ(out.bytesWritten, out.data().size()) << "the PDF was written again";
        EXPECT_EQ(out.data().count("/DCTDecode"), 7);
        for (int page : {4, 9})
            EXPECT_FALSE(out.data().contains(pages[page - 1].mid(pages[page - 1].indexOf("\xff\xda"), 4096)))
                << "page " << page << " in the PDF";
    }
}

// The pages found sound are kept in a file of the program's: a later session exports the court
// file, or another copy of it, without decoding them again (only the damaged page, which is not
// kept). That file is only a hint: one that does not read whole as the program wrote it counts for
// nothing, and every page is judged again.
namespace {

// The threads of this process.
int threadsOfTheProcess() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// A save's pictures: three pages held in the court file's package, then pictures in memory (a
// letterhead, a signature pasted in). The threads that read the held pages ahead end once the last
// held page is taken, while the save goes on writing the rest: they waited, idle, until the whole
// save was written, as long as a picture in memory was still to come after them.
TEST(ScannedCourtFile, TheThreadsThatReadPagesAheadEndWithTheLastHeldPage) {
    QList<QByteArray> pages = ninePages();
    pages.resize(3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(wptest::docxOfScans(pages)), 0);
    }
    WpTextControl control;
    ASSERT_TRUE(control.load(path, 0, WpFormatDocx)) << control.lastError().toStdString();
    const QList<WpHeldPicture> held = heldPicturesOf(control.refs());
    ASSERT_EQ(held.size(), 3);
    QList<WpPictureBytes> pictures;
    for (const WpHeldPicture& page : held)
        pictures.append(WpPictureBytes{QByteArray(), page});
    for (int i = 0; i < 2; ++i)
        pictures.append(WpPictureBytes{pages[i], WpHeldPicture()});
    const int before = threadsOfTheProcess();
    WpPictureReads reads(pictures);
    for (qsizetype i = 0; i < held.size(); ++i) {
        const WpPictureReads::Read read = reads.take(i);
        EXPECT_TRUE(read.whole) << "held page " << i;
        EXPECT_EQ(read.bytes, pages[i]) << "held page " << i;
    }
    // No held page is left to read: the threads go, before the pictures in memory are written.
    int left = 0;
    const bool ended = QTest::qWaitFor([&] { return (left = threadsOfTheProcess() - before) <= 0; }, 10000);
    EXPECT_TRUE(ended) << left << " thread(s) that read the held pages ahead still there 10 s after the last "
                       << "held page was taken, with only pictures in memory left to write";
    for (qsizetype i = held.size(); i < pictures.size(); ++i)
        EXPECT_EQ(reads.take(i).bytes, pages[i - held.size()]) << "picture in memory " << i;
}

TEST(ScannedCourtFile, PagesJudgedOnceAreNotJudgedAgainInALaterSession) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    ASSERT_FALSE(writeCourtFileDamagedAtTheEnd(path).isEmpty());
    const QString copy = dir.filePath(QStringLiteral("copia del expediente.docx"));
    ASSERT_TRUE(QFile::copy(path, copy));
    const QString kept = dir.filePath(QStringLiteral("paginas-revisadas.dat"));
    const auto noFile = qScopeGuard([] { keepPageVerdictsIn(QString()); });
    keepPageVerdictsIn(kept);
    forgetPageVerdicts();
    // The pages an export of the file decodes, its damaged page asked about and left out.
    const auto decodedByAnExport = [](const QString& file) -> qint64 {
        WpTextControl control;
        if (!control.load(file, 0, WpFormatDocx)) {
            ADD_FAILURE() << control.lastError().toStdString();
            return -1;
        }
        const qint64 before = jpegScansDecoded();
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        const QByteArray pdf = control.saveToBytes(WpFormatPdf);
        EXPECT_EQ(pdf.count("/DCTDecode"), 8) << control.lastError().toStdString();
        EXPECT_EQ(host::MessageBoxes::shown().size(), 1) << shownTexts().toStdString();
        return jpegScansDecoded() - before;
    };
    EXPECT_EQ(decodedByAnExport(path), 9);
    ASSERT_TRUE(storePageVerdicts());
    QFile stored(kept);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "the pages found sound were not kept";
    const QByteArray bytes = stored.readAll();
    stored.close();
    forgetPageVerdicts(); // a new session
    EXPECT_EQ(decodedByAnExport(copy), 1) << "pages found sound in an earlier session decoded again";

    QByteArray changed = bytes;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x20);
    // Its count of pages one more than it holds, under a checksum made over that.
    QByteArray counted = bytes.left(bytes.size() - 4);
    counted[8] = char(counted[8] + 1);
    const quint32 sum = quint32(crc32(
        crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(counted.constData()), uInt(counted.size())));
    for (int i = 0; i < 4; ++i)
        counted += char((sum >> (8 * i)) & 0xff);
    struct Case {
        const char* what;
        QByteArray file;
        bool pipe = false; // a named pipe in its place, which a read would wait on for ever
    };
    int n = 0;
    for (const Case& c :
         {Case{"a byte changed", changed}, Case{"cut short", bytes.left(bytes.size() - 7)},
          Case{"counting a page more", counted}, Case{"another file in its place", "[recientes]\n"},
          Case{"empty", QByteArray()}, Case{"a pipe in its place", QByteArray(), true}}) {
        // A file of its own each, so that nothing stored meanwhile stands in its place.
        const QString hint = dir.filePath(QStringLiteral("pista %1.dat").arg(++n));
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(hint).constData(), 0600), 0) << c.what;
        } else {
            QFile file(hint);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.file) == c.file.size()) << c.what;
        }
        // A read that waits on the pipe is let go (a writer opens it, and closes it) and told.
        std::atomic<bool> looked{false};
        std::atomic<bool> waitedOn{false};
        std::thread letGo;
        if (c.pipe)
            letGo = std::thread([&] {
                while (!looked) {
                    if (const int fd = ::open(QFile::encodeName(hint).constData(), O_WRONLY | O_NONBLOCK);
                        fd >= 0) {
                        waitedOn = true;
                        ::close(fd);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
        keepPageVerdictsIn(hint);
        forgetPageVerdicts();
        looked = true;
        if (letGo.joinable()) letGo.join();
        EXPECT_FALSE(waitedOn) << c.what << ": the file of the pages found sound was read from the pipe";
        EXPECT_EQ(decodedByAnExport(path), 9)
            << c.what << ": pages taken as judged from a file that is no such";
    }
}

// Pages found sound in a court file, and another copy of it whose second page was written over in
// place before it was opened (its package's directory as it was, the file as it was opened):
// nothing tells it before a job, as the page is known by what its directory declares, yet no job
// writes it. The export, the saves and a print to a file that read it stop there, saying so, and
// leave no file; the next ones ask, where they ask, and go without it.
TEST(ScannedCourtFile, APageFoundSoundElsewhereIsCheckedAsItIsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expediente.docx"));
    wptest::ScannedCourtFile shape;
    shape.pages = 5;
    shape.pageBytes = 512 << 10;
    shape.deflated = false;
    ASSERT_TRUE(wptest::writeScannedCourtFile(path, shape));
    QList<QByteArray> scans;
    for (int page = 1; page <= 5; ++page)
        scans.append(entryOf(path, QStringLiteral("word/media/image%1.jpeg").arg(page)));
    forgetPageVerdicts();
    {
        WpTextControl sound;
        ASSERT_TRUE(sound.load(path, 0, WpFormatDocx)) << sound.lastError().toStdString();
        const QList<WpHeldPicture> held = heldPicturesOf(sound.refs());
        ASSERT_TRUE(lookAtHeldPages(held, true));
        for (const WpHeldPicture& page : held)
            ASSERT_EQ(pictureVerdict(page), WpPageVerdict::Sound);
    }
    const QString written = dir.filePath(QStringLiteral("escrita encima.docx"));
    ASSERT_TRUE(QFile::copy(path, written));
    ASSERT_TRUE(wptest::writeOverPageInPlace(written, 2, 100000, 200000, false));
    struct Case {
        const char* what;
        int format;
        const char* name;
        bool print = false;
    };
    for (const Case& c :
         {Case{"PDF", WpFormatPdf, "expediente.pdf"}, Case{"DOCX", WpFormatDocx, "copia.docx"},
          Case{"RTF", WpFormatRtf, "copia.rtf"}, Case{"a print", WpFormatPdf, "impreso.pdf", true}}) {
        SCOPED_TRACE(c.what);
        const QString copy = dir.filePath(QStringLiteral("%1.docx").arg(QLatin1String(c.what)));
        ASSERT_TRUE(QFile::copy(written, copy));
        WpTextControl control;
        ASSERT_TRUE(control.load(copy, 0, WpFormatDocx)) << control.lastError().toStdString();
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        const auto job = [&] {
            if (!c.print) return control.save(out, 0, c.format);
            control.setPrintToFile(out);
            return control.printPages(QStringLiteral("expediente"), 1, 5, 1);
        };
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK, host::vbOK});
        EXPECT_FALSE(job()) << "the page written over went into the file";
        EXPECT_TRUE(control.lastError().contains(QStringLiteral("no se pudo leer entera")))
            << control.lastError().toStdString();
        // Told, and nothing asked first: nothing told of the page before the job.
        EXPECT_EQ(shownTexts(), QStringLiteral("\n  \"%1\"").arg(control.lastError()))
            << shownTexts().toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << "a file left by the job that stopped";
        // Once more: the page is known now.
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK, host::vbOK});
        ASSERT_TRUE(job()) << control.lastError().toStdString();
        if (c.format == WpFormatPdf) {
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << shownTexts().toStdString();
            EXPECT_TRUE(host::MessageBoxes::shown().first().text.startsWith(
                QStringLiteral("Una imagen del documento")))
                << shownTexts().toStdString();
        }
        QList<QByteArray> pictures;
        if (c.format == WpFormatDocx) {
            pictures = mediaOf(out);
        } else if (c.format == WpFormatRtf) {
            WpTextControl again;
            ASSERT_TRUE(again.load(out, 0, c.format)) << again.lastError().toStdString();
            pictures = picturesOf(again);
        }
        if (c.print) continue; // printed as drawn, not as the pages' bytes
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (int page = 1; page <= 5; ++page) {
            const bool in = c.format == WpFormatPdf ? bytes.contains(scans[page - 1])
                                                    : pictures.contains(scans[page - 1]);
            EXPECT_EQ(in, page != 2) << "page " << page;
        }
        if (c.format != WpFormatPdf) {
            EXPECT_EQ(pictures.size(), 4) << "a page written that is none of the file's";
        }
    }
}

namespace {

// A PNG of a few grey pixels whose compressed data starts with `emptyBlocks` stored blocks of
// nothing (five bytes each), as a broken encoder may pad it.
QByteArray pngOfPaddedData(int emptyBlocks) {
    const int width = 4, height = 4;
    QByteArray rows;
    for (int y = 0; y < height; ++y)
        rows += QByteArray(1, '\0') + QByteArray(width, char(90));
    QByteArray raw(compressBound(uLong(rows.size())) + 64, Qt::Uninitialized);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(rows.data());
    z.avail_in = uInt(rows.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = uInt(raw.size());
    deflate(&z, Z_FINISH);
    raw.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    QByteArray stream("\x78\x9c", 2);
    stream.reserve(qsizetype(emptyBlocks) * 5 + raw.size() + 8);
    for (int i = 0; i < emptyBlocks; ++i)
        stream.append("\x00\x00\x00\xff\xff", 5);
    stream += raw;
    const quint32 sum = quint32(
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.constData()), uInt(rows.size())));
    for (int i = 0; i < 4; ++i)
        stream += char((sum >> (24 - 8 * i)) & 0xff);
    return wptest::pngOfRows(width, height, 8, 0, {}, {}, rows).left(33) + [&] {
        QByteArray chunk;
        for (int i = 0; i < 4; ++i)
            chunk += char((quint32(stream.size()) >> (24 - 8 * i)) & 0xff);
        chunk += "IDAT" + stream;
        const quint32 crc =
            quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                          uInt(chunk.size() - 4)));
        for (int i = 0; i < 4; ++i)
            chunk += char((crc >> (24 - 8 * i)) & 0xff);
        return chunk + QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    }();
}

} // namespace

// Pictures whose stored form is absurd for their pixels, each a few grey pixels in a DOCX of some
// kilobytes: after a million data chunks of nothing, split a byte a chunk, and with a million
// empty blocks in front of their data. Each opens showing its grey, and every format it is saved
// in holds it as a few hundred bytes, not the megabytes it came as.
TEST(AbsurdPictures, AreKeptAsTheirPixelsNotAsTheyWereStored) {
    const QList<wptest::PngKind> kinds = wptest::everyPngKind();
    const auto colour = std::find_if(kinds.begin(), kinds.end(), [](const wptest::PngKind& k) {
        return k.colourType == 2 && k.bitDepth == 8 && !k.interlaced;
    });
    ASSERT_NE(colour, kinds.end());
    const QByteArray byteAChunk = wptest::makePng(*colour, 64, 64, 3, 1).bytes;
    struct Case {
        const char* what;
        QByteArray png;
    };
    for (const Case& c : {Case{"a million data chunks of nothing", wptest::pngAfterEmptyDataChunks(1000000)},
                          Case{"its data a byte a chunk", byteAChunk},
                          Case{"a million empty blocks before its data", pngOfPaddedData(1000000)}}) {
        ASSERT_GT(c.png.size(), 40000) << c.what;
        const QByteArray docx = wptest::docxOfPng(c.png);
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(docx, WpFormatDocx))
            << c.what << ": " << control.lastError().toStdString();
        // Drawn at 96 x 24 at the margins.
        const QImage page = control.renderPageImage(1, 100);
        ASSERT_FALSE(page.isNull()) << c.what;
        EXPECT_LT(qGray(page.pixel(96 + 48, 96 + 12)), 200) << c.what;
        for (const auto& [name, format] :
             {std::pair{"RTF", WpFormatRtf}, std::pair{"DOCX", WpFormatDocx},
              std::pair{"txm", WpFormatNative}, std::pair{"HTML", WpFormatHtml}}) {
            const QByteArray saved = control.saveToBytes(format);
            EXPECT_LT(saved.size(), 40000)
                << c.what << ", saved as " << name << ": " << saved.size() << " bytes";
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(saved, format)) << c.what << ", " << name;
            int pictures = 0;
            for (const QTextFormat& f : again.refs().body->allFormats())
                pictures += f.isImageFormat() ? 1 : 0;
            EXPECT_GE(pictures, 1) << c.what << ", " << name;
        }
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    // The tests run beside others: the judging of a low priority would wait for them.
    wordproc::setIdleJudgesTakeTheirTurn(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The rows of a colour picture with an alpha channel, as stored (each its filter byte and its
// samples filtered), of a scanner's grain, every pixel opaque but `translucent` (y, x), when given,
// at 254; row y filtered by `filterOf(y)`.
QByteArray grainRows(int width, int height, const std::function<int(int)>& filterOf,
                     std::optional<std::pair<int, int>> translucent = std::nullopt) {
    const int rowBytes = 4 * width;
    QByteArray out;
    out.reserve(qsizetype(rowBytes + 1) * height);
    std::vector<uchar> above(size_t(rowBytes), 0);
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    quint32 grain = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1664525u + 1013904223u;
                row[size_t(4 * x + c)] = uchar(180 + (x + y) % 40 + int(grain >> 28));
            }
            row[size_t(4 * x + 3)] =
                translucent && translucent->first == y && translucent->second == x ? 254 : 255;
        }
        out += wptest::filteredRow(filterOf(y), row, above, 4);
        above = row;
    }
    return out;
}

} // namespace

// A page scanned with an alpha channel that is opaque everywhere, as scanning programs write every
// page, goes into a PDF without a mask, told opaque from its rows as stored, whatever filter each
// row has; one translucent pixel, in a row of any filter, gives the page its mask. And telling it
// costs a part of what a page that needs its mask costs: its rows are never unfiltered, nor its
// alpha of 255s compressed (an opaque page of Paeth's rows cost what a masked one costs). A ratio of
// processor time, measured side by side.
TEST(PdfPictures, AnOpaquePageWithAlphaIsToldFromItsRowsAsStored) {
    constexpr int kWidth = 301, kHeight = 40;
    const auto everyFilter = [](int y) { return y % 5; };
    const std::optional<PdfImage> opaque = pdfImageOfPng(
        wptest::pngOfRows(kWidth, kHeight, 8, 6, {}, {}, grainRows(kWidth, kHeight, everyFilter)));
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->alpha.isEmpty()) << "an opaque page was given a mask";
    for (int filter = 0; filter < 5; ++filter)
        for (const int x : {0, 1, kWidth / 2, kWidth - 1}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << ", pixel " << x);
            const int y = 10 + filter; // a row of that filter, with a row above it
            const std::optional<PdfImage> masked = pdfImageOfPng(wptest::pngOfRows(
                kWidth, kHeight, 8, 6, {}, {}, grainRows(kWidth, kHeight, everyFilter, std::pair{y, x})));
            ASSERT_TRUE(masked);
            EXPECT_FALSE(masked->alpha.isEmpty());
        }

    // The cost, on a page of 2480 pixels, each row filtered as Paeth's: against the same page whose
    // last pixel is translucent, which needs its rows unfiltered and its mask. Telling costs some
    // 0.4 of masking (0.37 as shipped, 0.44 checked); telling by masking costs as much. Each side
    // is the least of runs taken by turns with the other's, so that a run on a slower core, or in
    // a busier moment, weighs on neither alone.
    constexpr int kPageWidth = 2480, kPageRows = 700;
    const auto paeth = [](int) { return 4; };
    const QByteArray page =
        wptest::pngOfRows(kPageWidth, kPageRows, 8, 6, {}, {}, grainRows(kPageWidth, kPageRows, paeth));
    const QByteArray masked =
        wptest::pngOfRows(kPageWidth, kPageRows, 8, 6, {}, {},
                          grainRows(kPageWidth, kPageRows, paeth, std::pair{kPageRows - 1, kPageWidth - 1}));
    const auto [telling, masking] = testtime::leastThreadMsByTurns(
        [&] {
            const std::optional<PdfImage> image = pdfImageOfPng(page);
            ASSERT_TRUE(image);
            EXPECT_TRUE(image->alpha.isEmpty());
        },
        [&] {
            const std::optional<PdfImage> image = pdfImageOfPng(masked);
            ASSERT_TRUE(image);
            EXPECT_FALSE(image->alpha.isEmpty());
        },
        5);
    std::printf("the opaque page told in %.1f ms, the page with its mask in %.1f ms of the processor\n",
                telling, masking);
    EXPECT_LT(telling, 0.7 * masking) << "the page with its mask took " << masking << " ms";
}

// Before a print, each picture's data is inflated through to be sure it prints, as far as 64 MB of
// rows all told: the pages of a scanned court file past that are checked by their chunks, so that
// the look takes a fraction of a second however many pages the file has. Twelve pages of 20 MB of
// rows cost what three cost (all twelve were inflated, within 256 MB: four times as much). A ratio
// of processor time, each side the least of runs taken by turns with the other's: one run on a
// core half as slow again as the rest, which a shared machine has, holds neither side alone, and
// two and a half times lies far from both the one and the four.
TEST(PdfPictures, TheLookBeforeAPrintInflatesNoMoreThanItsBudget) {
    constexpr int kWidth = 2560, kHeight = 2048; // 20 MB of rows: colour and alpha
    // Each row filtered as Paeth's, as scanners' pages often are, so that the rows cost their
    // unfiltering, as a page of a scan does, beside their inflation.
    QByteArray rows;
    for (int y = 0; y < kHeight; ++y)
        rows += char(4) + QByteArray(4 * kWidth, '\0');
    const QByteArray blank = wptest::pngOfRows(kWidth, kHeight, 8, 6, {}, {}, rows);
    QList<QByteArray> pages;
    for (int i = 0; i < 12; ++i)
        pages << wptest::pngNumbered(blank, i);
    const DocxReadResult three = readDocx(wptest::docxOfScans(pages.mid(0, 3)));
    const DocxReadResult twelve = readDocx(wptest::docxOfScans(pages));
    ASSERT_TRUE(three.ok && twelve.ok);
    int threeCannot = -1, twelveCannot = -1;
    const auto [threeMs, twelveMs] =
        testtime::leastThreadMsByTurns([&] { threeCannot = picturesThatCannotPrint(refsOf(three.parts)); },
                                       [&] { twelveCannot = picturesThatCannotPrint(refsOf(twelve.parts)); });
    std::printf("three pages looked at in %.1f ms, twelve in %.1f ms of the processor\n", threeMs, twelveMs);
    EXPECT_EQ(threeCannot, 0);
    EXPECT_EQ(twelveCannot, 0);
    EXPECT_LT(twelveMs, 2.5 * threeMs + 5) << "three pages took " << threeMs << " ms";
}
