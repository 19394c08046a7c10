/*
 * Lets a test drive a real toolbar without an event loop. A property bag, from the stored design
 * or generated, goes into makeToolBar, which returns the toolbar inside its host window. The mouse
 * helpers then deliver events straight to the widget they are given, and an EventLog connected to
 * the toolbar turns its signals into strings to compare. Connect the log after makeToolBar, and it
 * holds nothing from loading the design.
 */
#pragma once
// Helpers for the toolbar's widget tests: building toolbars from designs, sending mouse events
// and recording the control's events in order.

#include "GradToolBar.h"

#include "host/ControlHost.h"
#include "host/PropertyBag.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QStringList>
#include <memory>

namespace toolbar_test {

// Reads the properties of the first control in the file only. A file that cannot be opened gives
// an empty bag instead of a failure here.
inline host::PropertyBag mainWindowDesign() {
    QFile f(QStringLiteral(TORVANE_RESOURCES_DIR "/toolbar/GradToolBar1.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject control = root.value(QStringLiteral("controls")).toArray().first().toObject();
    return host::PropertyBag::fromJson(control.value(QStringLiteral("properties")).toObject());
}

// A shown host window holding one toolbar created from `bag` (run mode unless told otherwise).
struct Hosted {
    std::unique_ptr<QWidget> host;
    // Owned by host as its child widget. Moving a Hosted moves only the pointers, so this one
    // stays good until the host is destroyed.
    qktoolbar::GradToolBar* bar = nullptr;
};

// The mode is set in the ambient before readProperties receives it, and the host is shown last,
// with the design already loaded. The host is 40 wider than the toolbar: a width of 200 gives a
// host of 240 with the toolbar from 8 to 208.
inline Hosted makeToolBar(const host::PropertyBag& bag, int width, bool userMode = true, bool show = true) {
    Hosted h;
    h.host = std::make_unique<QWidget>();
    h.host->resize(width + 40, 300);
    h.bar = new qktoolbar::GradToolBar(h.host.get());
    h.bar->setObjectName(QStringLiteral("GradToolBar1"));
    h.bar->setGeometry(8, 24, width, 82);
    host::Ambient ambient;
    ambient.userMode = userMode;
    h.bar->readProperties(bag, ambient);
    if (show) h.host->show();
    return h;
}

// n plain buttons "A", "B", ... of the given size, `perRow` to a row.
inline host::PropertyBag buttonsDesign(int n, int w = 40, int h = 30, int perRow = 20) {
    host::PropertyBag bag;
    bag.write(QStringLiteral("Button_Count"), n);
    bag.write(QStringLiteral("ButtonsWidth"), w);
    bag.write(QStringLiteral("ButtonsHeight"), h);
    bag.write(QStringLiteral("ButtonsPerRow"), perRow);
    // The letters start over after 26 buttons, so the 27th is "A" again; tell buttons apart by
    // index in larger designs.
    for (int i = 1; i <= n; ++i)
        bag.write(QStringLiteral("ButtonCaption%1").arg(i), QString(QChar(u'A' + (i - 1) % 26)));
    return bag;
}

// `button` is the one that changed and `buttons` are those still held. That is why press passes
// the left button twice, while release passes it once and leaves the held set empty.
inline void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void move(QWidget* w, QPointF pos) {
    mouse(w, QEvent::MouseMove, pos);
}
inline void press(QWidget* w, QPointF pos) {
    mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void release(QWidget* w, QPointF pos) {
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}
// Sends no move first; a test that needs the hover state has to call move itself.
inline void click(QWidget* w, QPointF pos) {
    press(w, pos);
    release(w, pos);
}
inline void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// The control's events as text, in the order they were raised.
struct EventLog {
    QStringList events;
    // The handlers capture this log's address and have no context object to disconnect them. The
    // log must therefore stay in place, neither copied nor moved, for as long as the toolbar can
    // raise events.
    explicit EventLog(qktoolbar::GradToolBar* bar) {
        using qktoolbar::GradToolBar;
        QObject::connect(bar, &GradToolBar::MouseEnter, [this] { events << QStringLiteral("MouseEnter"); });
        QObject::connect(bar, &GradToolBar::MouseLeave, [this] { events << QStringLiteral("MouseLeave"); });
        QObject::connect(bar, &GradToolBar::Hover,
                         [this](int i) { events << QStringLiteral("Hover %1").arg(i); });
        QObject::connect(bar, &GradToolBar::Click,
                         [this](int i) { events << QStringLiteral("Click %1").arg(i); });
        QObject::connect(bar, &GradToolBar::DblClick,
                         [this](int i) { events << QStringLiteral("DblClick %1").arg(i); });
        QObject::connect(
            bar, &GradToolBar::MouseDown,
            [this](int i, host::ShortArg& b, host::ShortArg&, host::SingleArg&, host::SingleArg&) {
                events << QStringLiteral("MouseDown %1 b%2").arg(i).arg(b.value());
            });
        QObject::connect(bar, &GradToolBar::MouseUp,
                         [this](int i, host::ShortArg&, host::ShortArg&, host::SingleArg&, host::SingleArg&) {
                             events << QStringLiteral("MouseUp %1").arg(i);
                         });
        QObject::connect(
            bar, &GradToolBar::MouseMove,
            [this](int i, host::ShortArg&, host::ShortArg&, host::SingleArg& x, host::SingleArg&) {
                // A whole coordinate prints without decimals: index 1 at 12.0 reads "MouseMove 1
                // x12", and 12.5 reads "x12.5".
                events << QStringLiteral("MouseMove %1 x%2").arg(i).arg(double(x.value()));
            });
    }
    // Empties the log as it returns it, so each call gives only the events since the previous one.
    QStringList take() {
        QStringList out = events;
        events.clear();
        return out;
    }
};

} // namespace toolbar_test
