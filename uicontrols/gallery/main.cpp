// Renders the window skin in each style and button look, a few of the program's windows as their
// designs dress them, and the scroll bar in each state, to PNG files (and one contact sheet per
// control) in the folder given as the only argument (default: the current folder).
//
//   uicontrols_gallery [folder]        write the PNG files
//   uicontrols_gallery --live [ms]     show two dressed windows on the real display (default 5000 ms)
//
// Anything else that starts with "-" is refused rather than taken for a folder name; a folder
// whose name starts with "-" is given after "--" or as "./-name".

#include "uicontrols/UiControls.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "uicontrols/windowskin/SkinTitleBar.h"

#include "host/ControlHost.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using uicontrols::SkinTitleBar;
using uicontrols::XPVScroll;

namespace {

struct Shot {
    QString name;
    QImage image;
};

QByteArray hostDesign(const QJsonObject& properties, int widthTwips = 7200, int heightTwips = 2400) {
    QJsonObject skin{{"class", "Torvane.SkinTitleBar"},
                     {"name", "SkinTitleBar1"},
                     {"left", 0},
                     {"top", 0},
                     {"width", widthTwips},
                     {"height", 390},
                     {"properties", properties}};
    QJsonObject root{{"name", "Form"},
                     {"caption", "Form"},
                     {"width", widthTwips},
                     {"height", heightTwips},
                     {"controls", QJsonArray{skin}}};
    return QJsonDocument(root).toJson();
}

std::unique_ptr<QWidget> makeHost(const QJsonObject& properties, int widthTwips = 7200,
                                  int heightTwips = 2400) {
    auto form = std::make_unique<QWidget>();
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    (void)host::FormLoader::loadFromJson(form.get(), hostDesign(properties, widthTwips, heightTwips));
    return form;
}

SkinTitleBar* skinOf(QWidget* form) {
    return form->findChild<SkinTitleBar*>(QStringLiteral("SkinTitleBar1"));
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent ev(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// Contact sheet: every shot under its name, enlarged by `scale` without smoothing, one below
// the other or side by side.
QImage sheet(const std::vector<Shot>& shots, int scale, bool sideBySide = false) {
    const int label = 20, gap = 10;
    int w = 0, h = 0;
    for (const Shot& s : shots) {
        const int sw = std::max(s.image.width() * scale, sideBySide ? 150 : 0);
        const int sh = s.image.height() * scale + label;
        if (sideBySide) {
            w += sw + gap;
            h = std::max(h, sh);
        } else {
            w = std::max(w, sw);
            h += sh + gap;
        }
    }
    QImage out(w + 2 * gap, h + 2 * gap, QImage::Format_ARGB32);
    out.fill(QColor(0x60, 0x60, 0x60));
    QPainter p(&out);
    p.setPen(Qt::white);
    int x = gap, y = gap;
    for (const Shot& s : shots) {
        p.drawText(x, y + 14, s.name);
        p.drawImage(QRect(x, y + label, s.image.width() * scale, s.image.height() * scale), s.image);
        if (sideBySide)
            x += std::max(s.image.width() * scale, 150) + gap;
        else
            y += s.image.height() * scale + label + gap;
    }
    return out;
}

} // namespace

// --live <ms>: shows two dressed windows on the real display for a while (to look at the skin
// on a real X server: window shape, frame, strip, scroll bar), then quits.
int live(int ms) {
    auto panel = makeHost({{"font", QJsonObject{{"$font", "MS Sans Serif,8.25"}}}}, 7200, 4500);
    panel->setWindowTitle(QStringLiteral("Panel de Control"));
    panel->move(40, 40);
    panel->show();
    auto folder = makeHost({{"caption", "Carpetas"},
                            {"style", 1},
                            {"forecolor", 16777215},
                            {"fontsize", 12},
                            {"showminimisebutton", false},
                            {"showmaximisebutton", false}},
                           6000, 4500);
    folder->move(560, 40);
    auto* bar = new XPVScroll(folder.get());
    bar->setObjectName(QStringLiteral("VScroll1"));
    bar->setGeometry(folder->width() - 30, 40, 16, 240);
    bar->readProperties(host::PropertyBag(), host::Ambient());
    bar->setMax(2000);
    bar->setLargeChange(800);
    bar->setSmallChange(160);
    bar->setValue(600);
    folder->show();
    QTimer::singleShot(ms, qApp, &QApplication::quit);
    return QApplication::exec();
}

namespace {

struct Options {
    bool live = false;
    int liveMs = 5000;
    QString folder; // empty: the current folder
};

// nullopt: the arguments are not understood (nothing is written anywhere).
std::optional<Options> parseArguments(int argc, char** argv) {
    Options o;
    bool folderGiven = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--live") {
            o.live = true;
            if (i + 1 < argc && !QByteArray(argv[i + 1]).startsWith('-')) {
                bool ok = false;
                o.liveMs = QByteArray(argv[++i]).toInt(&ok);
                if (!ok || o.liveMs <= 0) return std::nullopt;
            }
        } else if (!optionsEnded && arg.startsWith('-')) {
            return std::nullopt; // an unknown option is never a folder name
        } else {
            if (folderGiven || arg.isEmpty()) return std::nullopt;
            o.folder = QString::fromLocal8Bit(arg);
            folderGiven = true;
        }
    }
    if (o.live && folderGiven) return std::nullopt; // the live windows write nothing
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [folder] | --live [ms]\n", argc > 0 ? argv[0] : "uicontrols_gallery");
        return 2;
    }
    if (!options->live && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uicontrols::registerControls();
    if (options->live) return live(options->liveMs);
    const QDir out(options->folder.isEmpty() ? QDir::currentPath() : options->folder);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    std::vector<Shot> skinShots;
    for (int style = 0; style <= 1; ++style) {
        const QJsonObject props{{"style", style},
                                {"caption", QString("Estilo %1").arg(style)},
                                {"forecolor", style == 1 ? 16777215 : 0}};
        struct State {
            const char* name;
            int zoneRight; // twips from the right edge of a point inside the button, 0: none
            bool press;
        };
        const State states[] = {{"normal", 0, false},           {"minimise-hover", 1260, false},
                                {"maximise-hover", 780, false}, {"close-hover", 300, false},
                                {"close-pressed", 300, true},   {"maximise-pressed", 780, true}};
        for (const State& st : states) {
            auto form = makeHost(props);
            form->show();
            SkinTitleBar* skin = skinOf(form.get());
            if (st.zoneRight) {
                const QPoint p(skin->width() - st.zoneRight / 15, 13);
                sendMouse(skin, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
                if (st.press) sendMouse(skin, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            }
            skinShots.push_back({QString("skin-style%1-%2").arg(style).arg(st.name), skin->renderHost()});
        }
        auto form = makeHost(props);
        form->showMaximized();
        QApplication::processEvents();
        // The maximised look, its top-right part only (the window fills the screen).
        const QImage whole = skinOf(form.get())->renderHost();
        skinShots.push_back(
            {QString("skin-style%1-maximised").arg(style), whole.copy(whole.width() - 480, 0, 480, 80)});
    }

    // Some windows of the program as their designs dress them.
    struct Design {
        const char* name;
        QJsonObject props;
    };
    const Design designs[] = {
        {"login",
         {{"caption", "Logueo"},
          {"style", 1},
          {"forecolor", 16777215},
          {"font", QJsonObject{{"$font", "MS Sans Serif,8.25"}}},
          {"fontsize", 8.25},
          {"showclosebutton", false},
          {"showminimisebutton", false},
          {"showmaximisebutton", false}}},
        {"control-panel", {{"font", QJsonObject{{"$font", "MS Sans Serif,8.25"}}}}},
        {"case-folder",
         {{"caption", "Carpetas"},
          {"style", 1},
          {"forecolor", 16777215},
          {"fontsize", 12},
          {"showminimisebutton", false},
          {"showmaximisebutton", false}}},
        {"calculator",
         {{"caption", "Modulo de Indenmizacion por Despido"},
          {"fontsize", 8.25},
          {"showminimisebutton", false},
          {"showmaximisebutton", false}}},
    };
    for (const Design& d : designs) {
        auto form = makeHost(d.props, 6000, 1500);
        form->show();
        skinShots.push_back({QString("window-%1").arg(d.name), skinOf(form.get())->renderHost()});
    }
    for (const Shot& s : skinShots)
        s.image.save(out.filePath(s.name + ".png"));
    sheet(skinShots, 1).save(out.filePath("skin-sheet.png"));

    // Scroll bar states.
    std::vector<Shot> scrollShots;
    struct ScrollState {
        const char* name;
        int max, large, value;
        bool enabled;
    };
    const ScrollState states[] = {{"top-proportional", 3000, 1500, 0, true},
                                  {"middle-proportional", 3000, 1500, 1500, true},
                                  {"bottom-proportional", 3000, 1500, 3000, true},
                                  {"small-thumb-no-grip", 32767, 1, 16000, true},
                                  {"disabled", 3000, 3000, 1000, false}};
    QWidget row;
    row.resize(200, 150);
    for (const ScrollState& st : states) {
        auto* bar = new XPVScroll(&row);
        bar->setGeometry(0, 0, 16, 140);
        bar->readProperties(host::PropertyBag(), host::Ambient());
        bar->setMax(st.max);
        bar->setLargeChange(st.large);
        bar->setSmallChange(std::max(1, st.large / 5));
        bar->setValue(st.value);
        bar->setEnabled(st.enabled);
        scrollShots.push_back({QString("scroll-%1").arg(st.name), bar->grab().toImage()});
        delete bar;
    }
    for (const Shot& s : scrollShots)
        s.image.save(out.filePath(s.name + ".png"));
    sheet(scrollShots, 3, true).save(out.filePath("scroll-sheet.png"));
    return 0;
}
