// The software scaler and blend beside Qt's raster engine, round by round on the same pixels.
// Scaling: ours is CopyImageTo into a new image (bilinear, the library's own scaler), Qt's is
// QImage::scaled with smooth transformation, which also makes a new image. Blending: Render of a
// translucent picture onto a host image (the software path) against QPainter::drawImage; the host is
// put back to the same pixels before every call, untimed, on both sides.
// Ours runs as the program runs it (every core the row workers are allowed), and on one thread;
// Qt as it comes, and with its global thread pool held to one thread.
// Run: build/imaging/bench/imaging_qt_bench [--rounds=N] [--min-sample-ms=X] [--filter=TEXT]
//      [--fresh-pages]
#include "Corpus.h"
#include "Rounds.h"

#include "imaging/RowWorkers.h"
#include "imaging/cImage32.h"
#include "imaging/qt/QtBridge.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using namespace imaging;
using namespace imaging::bench;

namespace {

volatile uint8_t gSink;
void keep(const uint8_t* p) {
    if (p) gSink = gSink + p[0];
}

std::shared_ptr<cImage32> pattern(int size, bool translucent) {
    auto img = std::make_shared<cImage32>();
    if (!img->InitializeDIB(size, size)) std::abort();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = img->pixelAt(x, y);
            const uint8_t a = translucent ? static_cast<uint8_t>((x + y) % 256) : 255;
            p[0] = static_cast<uint8_t>((x * 3) % 256 * a / 255),
            p[1] = static_cast<uint8_t>((y * 5) % 256 * a / 255);
            p[2] = static_cast<uint8_t>((x ^ y) % 256 * a / 255), p[3] = a;
        }
    img->setAlpha(translucent);
    return img;
}

std::shared_ptr<cImage32> corpusImage(const char* name) {
    for (const CorpusFile& f : corpus())
        if (f.name == name) {
            auto img = std::make_shared<cImage32>();
            if (!img->LoadPicture_Stream(f.png)) break;
            return img;
        }
    std::fprintf(stderr, "corpus: %s missing or unreadable\n", name);
    std::exit(1);
}

// Runs a call with the row workers held to one thread.
template <class F> void oneThread(F&& f) {
    SetRowWorkerLimit(1);
    f();
    SetRowWorkerLimit(0);
}
// Runs a call with Qt's global thread pool held to one thread.
template <class F> void qtOneThread(F&& f) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int was = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    f();
    pool->setMaxThreadCount(was);
}

void scaleCase(const std::string& name, std::shared_ptr<cImage32> src, int w, int h, const Options& o) {
    src->setHighQualityInterpolation(true);
    src->setGDIplusEnabled(false); // the library's own scaler, never a platform drawing
    auto qsrc = std::make_shared<QImage>(qt::toQImage(*src));
    auto ours = [src, w, h] {
        auto out = src->CopyImageTo(nullptr, w, h);
        if (!out || out->Width() != w) std::abort();
        keep(out->BitsPointer());
    };
    auto qt = [qsrc, w, h] {
        const QImage out = qsrc->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        keep(out.constBits());
    };
    runCase(name,
            {{"ours", ours},
             {"qt", qt},
             {"ours-1-thread", [=] { oneThread(ours); }},
             {"qt-1-thread", [=] { qtOneThread(qt); }}},
            o);
}

void blendCase(const std::string& name, std::shared_ptr<cImage32> picture,
               std::shared_ptr<cImage32> background, int x, int y, const Options& o) {
    picture->setAlphaBlendFriendly(false); // the software blend, not the platform's
    picture->setGDIplusEnabled(false);
    auto host = std::make_shared<cImage32>();
    if (!host->InitializeDIB(background->Width(), background->Height())) std::abort();
    auto qpicture = std::make_shared<QImage>(qt::toQImage(*picture));
    auto qbackground = std::make_shared<QImage>(qt::toQImage(*background));
    auto qhost = std::make_shared<QImage>(qbackground->copy());
    auto restore = [host, background] {
        std::memcpy(host->BitsPointer(), background->BitsPointer(), host->pixels().size());
    };
    auto restoreQt = [qhost, qbackground] {
        std::memcpy(qhost->bits(), qbackground->constBits(), static_cast<size_t>(qhost->sizeInBytes()));
    };
    auto ours = [picture, host, x, y] {
        if (!picture->Render(nullptr, x, y, 0, 0, 0, 0, 0, 0, 100, true, true, host.get())) std::abort();
        keep(host->BitsPointer());
    };
    auto qt = [qpicture, qhost, x, y] {
        QPainter p(qhost.get());
        p.drawImage(x, y, *qpicture);
        p.end();
        keep(qhost->constBits());
    };
    runCase(name,
            {{"ours", ours, restore},
             {"qt", qt, restoreQt},
             {"ours-1-thread", [=] { oneThread(ours); }, restore},
             {"qt-1-thread", [=] { qtOneThread(qt); }, restoreQt}},
            o);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const Options o =
        parseOptions(argc, argv,
                     "The image library's bilinear scaler and source-over blend round by round beside "
                     "QImage::scaled and QPainter::drawImage.");
    std::printf(
        "imaging_qt_bench: %d rounds; %d cores; row workers up to %d threads; Qt pool %d threads; %s; "
        "load average %s\n\n",
        o.rounds, static_cast<int>(std::thread::hardware_concurrency()), RowWorkerThreads(),
        QThreadPool::globalInstance()->maxThreadCount(),
        o.freshPages ? "every large block new pages" : "the C library's own reuse of memory",
        loadAverage().c_str());
    const auto big = pattern(2048, true);
    for (int side : {1024, 1000, 640, 1500, 2600})
        scaleCase("scale/2048->" + std::to_string(side), big, side, side, o);
    // Real pictures: a window grabbed from the program, up and down, and a desktop note as the
    // agenda sizes it.
    const auto window = corpusImage("main-window.png");
    scaleCase("scale/main-window->1247x914", window, 1247, 914, o);
    scaleCase("scale/main-window->320x235", window, 320, 235, o);
    const auto note = corpusImage("agenda-note.png");
    scaleCase("scale/agenda-note->300", note, 300, 300, o);
    scaleCase("scale/agenda-note->523", note, 523, 523, o);
    blendCase("blend/1024-translucent-over-opaque", pattern(1024, true), pattern(1024, false), 0, 0, o);
    blendCase("blend/agenda-note-over-desktop", note, corpusImage("agenda-desktop.png"), 600, 100, o);
    return 0;
}
