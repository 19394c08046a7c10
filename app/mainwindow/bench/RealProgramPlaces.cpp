/*
 * Builds a main window and a login window in this process, lays them out without showing them, and
 * keeps the middle points of their controls as plain numbers. All the reading happens in the
 * constructor, where both windows are locals, so afterwards only coordinates remain and the
 * lookups need no widgets. A control that isn't found is skipped, which leaves its place a null
 * point or absent from its table.
 */
#include "RealProgramPlaces.h"

#include "GradToolBar.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "widgets/WndShow.h"

#include <QCoreApplication>
#include <QResizeEvent>

namespace windowbench {

MainWindowPlaces::MainWindowPlaces() {
    app::MainWindow w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    if (auto* effect = w.findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) effect->stepInterval = 0;
    // Placed as on screen: the resize places the alert panel and the backdrop.
    QResizeEvent resize(w.size(), w.size());
    QCoreApplication::sendEvent(&w, &resize);
    size_ = w.size();
    if (auto* panel = w.findChild<QWidget*>(QStringLiteral("xpFrame1"))) alertPanel_ = panel->geometry();
    for (const QString& name : app::MainWindow::pictureNames())
        if (auto* picture = w.findChild<QWidget*>(name))
            pictures_.insert(name, picture->mapTo(&w, picture->rect().center()));
    if (auto* toolbar = w.findChild<qktoolbar::GradToolBar*>(QStringLiteral("GradToolBar1"))) {
        // Each button's middle: the middle of the points that hit it.
        QHash<int, QPoint> sums;
        QHash<int, int> counts;
        // Samples every second pixel in both directions. Hits at x 10, 12 and 14 sum to 36 over a
        // count of 3, which gives 12. Both tables gain an entry on the same hit, so the division
        // below never meets a zero count.
        for (int y = 0; y < toolbar->height(); y += 2)
            for (int x = 0; x < toolbar->width(); x += 2)
                if (const int b = toolbar->HitTestButton(float(x), float(y), false); b > 0) {
                    sums[b] += QPoint(x, y);
                    ++counts[b];
                }
        for (auto it = sums.begin(); it != sums.end(); ++it)
            buttons_.insert(it.key(), toolbar->mapTo(&w, it.value() / counts.value(it.key())));
    }
    if (auto* close = w.findChild<QWidget*>(QStringLiteral("XPButton14"));
        close && w.findChild<QWidget*>(QStringLiteral("xpBarElement2")))
        caseSearchClose_ = close->mapTo(&w, close->rect().center());
    app::LoginWindow login;
    login.setAttribute(Qt::WA_DontShowOnScreen);
    if (auto* box = login.findChild<QWidget*>(QStringLiteral("txtPassword")))
        loginPasswordBox_ = box->mapTo(&login, box->rect().center());
}

MainWindowPlaces::Place MainWindowPlaces::picture(const QString& what, const char* picture) const {
    Place p;
    p.what = what;
    // An unknown name gives QPoint(0, 0), the window's corner, with no error.
    p.at = pictures_.value(QString::fromLatin1(picture));
    return p;
}

MainWindowPlaces::Place MainWindowPlaces::toolbarButton(const QString& what, int button) const {
    Place p;
    p.what = what;
    p.at = buttons_.value(button);
    return p;
}

} // namespace windowbench
