#pragma once
// Every window the program shows on its own, made as its opener makes it: the list the tests of
// every window's place, size and first focus go through.
#include "../../testsupport/TestFirm.h"
#include "context/Context.h"
#include "controlpanel/ControlPanelWindow.h"
#include "forms/Modules.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QPointer>
#include <functional>
#include <vector>

namespace app {
void registerModules();
}

namespace app::testing {

// A firm with every module of the program registered and the administrator at the keys; what it
// leaves on the screen is closed as it goes.
struct ProgramFirm : TestFirm {
    explicit ProgramFirm(const QString& copyOf = QString()) : TestFirm(copyOf) {
        app::Modules::clear();
        app::registerModules();
        app::context().UsuarioActual = QStringLiteral("Jefeturaprima");
        app::context().NombreAdministrador = QStringLiteral("Jefeturaprima");
    }
    ~ProgramFirm() {
        // A window closing may take others with it: each is closed only while it lives.
        QList<QPointer<QWidget>> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown << w;
        for (const QPointer<QWidget>& w : shown)
            if (w && w->isVisible()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::Modules::clear();
        report::Reports::reset();
    }
};

struct Opening {
    const char* window;
    std::function<QWidget*()> open;
};

inline QWidget* fromRegistry(const char* name) {
    return app::Modules::window(QString::fromLatin1(name));
}

inline const std::vector<Opening>& programWindows() {
    static const std::vector<Opening> list = {
        {"frmLogin", [] { return static_cast<QWidget*>(new app::LoginWindow); }},
        {"form1",
         [] {
             auto* w = new app::MainWindow;
             if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 1;
             return static_cast<QWidget*>(w);
         }},
        {"Form6", [] { return static_cast<QWidget*>(new app::ControlPanelWindow); }},
        {"Form2", [] { return fromRegistry("Form2"); }},
        {"Form3", [] { return fromRegistry("Form3"); }},
        {"Form4", [] { return fromRegistry("Form4"); }},
        {"Form5", [] { return fromRegistry("Form5"); }},
        {"Form9", [] { return fromRegistry("Form9"); }},
        {"Form10", [] { return fromRegistry("Form10"); }},
        {"Form11", [] { return fromRegistry("Form11"); }},
        {"Form12", [] { return fromRegistry("Form12"); }},
        {"Form99", [] { return fromRegistry("Form99"); }},
        {"proboga", [] { return fromRegistry("proboga"); }},
        {"frmMDIParent", [] { return fromRegistry("frmMDIParent"); }},
        {"ReportPreview",
         [] { return static_cast<QWidget*>(report::Reports::show(QStringLiteral("DataReport2"))); }},
    };
    return list;
}

} // namespace app::testing
