// Pictures of the severance calculator: a computed case, and the same with its report frame.
//   severance_gallery <folder>
#include "XPButton.h"
#include "XPText.h"
#include "severance/SeveranceWindow.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QDir>

// The folder defaults to the current directory and is created when absent. Three pictures come
// out, the third with the item panel scrolled.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    app::SeveranceWindow w;
    // These are the inputs of the third worked case in the computation tests, so the amounts in
    // the pictures can be checked against it.
    w.findChild<qkxp::XPText*>(QStringLiteral("XPText1"))->setText(QStringLiteral("15000"));
    w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(QDate(2012, 2, 10));
    w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker2"))->setValue(QDate(2015, 3, 20));
    w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker3"))->setValue(QDate(2014, 1, 10));
    w.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker4"))->setValue(QDate(2015, 4, 10));
    w.show();
    w.calcular();
    // Pending events are delivered before each grab, so that the picture has the state just set.
    QApplication::processEvents();
    w.grab().save(folder + QStringLiteral("/proboga-computed.png"));
    emit w.findChild<qkxp::XPButton*>(QStringLiteral("XPButton3"))->Click();
    QApplication::processEvents();
    w.grab().save(folder + QStringLiteral("/proboga-report.png"));
    // The report frame is left first. The value 9000 then puts the panel's top at −9000 ÷ 2.5 =
    // −3600 twips.
    emit w.findChild<qkxp::XPButton*>(QStringLiteral("XPButton2"))->Click();
    w.findChild<uicontrols::XPVScroll*>(QStringLiteral("VScroll1"))->setValue(9000);
    QApplication::processEvents();
    w.grab().save(folder + QStringLiteral("/proboga-scrolled.png"));
    return 0;
}
