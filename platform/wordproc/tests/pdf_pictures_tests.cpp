// Pictures in a PDF export: each kind of PNG comes out as the same pixels (poppler's rendering of
// the PDF against the picture's own samples), taking the picture's compressed rows as they are
// wherever a PDF can read them so; the export tells its progress and stops when asked, leaving
// nothing behind.

#include "CostlyDocs.h"
#include "PngKinds.h"
#include "host/Services.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpPngPicture.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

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
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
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

bool passesThrough(const wptest::PngKind& kind) {
    return !kind.interlaced && kind.colourType != 4 && kind.colourType != 6 &&
           kind.transparency != wptest::PngTransparency::Partial &&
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
