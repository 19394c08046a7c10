#include "SeveranceWindow.h"

#include "WheelHook.h"

#include "XPButton.h"
#include "XPText.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWheelEvent>

// The design's resources live in this static library; they are registered by hand.
static void initSeveranceResources() {
    Q_INIT_RESOURCE(severance);
}

namespace app {

namespace {

constexpr host::OleColor kHighlightColor = 0x8000000Du;
constexpr host::OleColor kWhite = 0x00FFFFFFu;

QString designResource() {
    initSeveranceResources();
    return QStringLiteral(":/forms/proboga.json");
}

} // namespace

SeveranceWindow::SeveranceWindow(QWidget* parent) : DesignedWindow(designResource(), parent) {
    centreWhenShown();
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);

    auto click = [this](const char* name, void (SeveranceWindow::*handler)()) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton1", &SeveranceWindow::calcular);
    click("XPButton3", &SeveranceWindow::informe);
    click("XPButton2", &SeveranceWindow::salir);

    // The salary box takes the keys as typed: "1.500" is fifteen hundred, "1500,50" has cents.

    // Law 25561: "No corresponde" and "100%" recompute the item a second later; the two
    // percentages exclude each other.
    auto* notApplicable = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox1"));
    auto* half = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox10"));
    auto* twice = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox11"));
    if (notApplicable)
        connect(notApplicable, &widgets::XpCheckBox::Click, this, [this] { setTimerEnabled(true); });
    if (half && twice) {
        connect(half, &widgets::XpCheckBox::Click, this, [twice] {
            if (twice->value() == 1) twice->setValue(0);
        });
        connect(twice, &widgets::XpCheckBox::Click, this, [this, half] {
            if (half->value() == 1) half->setValue(0);
            setTimerEnabled(true);
        });
    }
    if (auto* timer = control<widgets::TimerControl>(QStringLiteral("Timer1")))
        connect(timer, &widgets::TimerControl::Timer, this, &SeveranceWindow::timerTick);

    // Load: today's dates, the frames in the highlight colour, the scroll bar and its wheel.
    const QDate today = host::Clock::today();
    for (int i = 1; i <= 4; ++i)
        if (auto* picker = control<widgets::DatePicker>(QStringLiteral("DTPicker%1").arg(i)))
            picker->setValue(today);
    for (const char* frame : {"xpFrame1", "xpFrame2", "xpFrame4"})
        if (auto* f = control<widgets::XpFrame>(QString::fromLatin1(frame))) f->setBackColor(kHighlightColor);
    if (auto* bar = scrollBar()) {
        bar->setFocusPolicy(Qt::ClickFocus);
        connect(bar, &uicontrols::XPVScroll::Change, this, &SeveranceWindow::movePanel);
        connect(bar, &uicontrols::XPVScroll::Scroll, this, &SeveranceWindow::movePanel);
    }
    setUpScrollBar();
    if (auto* bar = scrollBar()) ActivarRueda(*bar);
    if (auto* panel = control<QWidget>(QStringLiteral("Picture2"))) {
        panel->move(0, 0);
        panel->setMouseTracking(true);
    }
    panelTop_ = 0;
    setUpScrollBar();

    // The wheel goes to the scroll bar while it has the focus, wherever the pointer is, as wheel
    // messages went to the focused window.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    sheet_ = readSheet();
}

SeveranceWindow::~SeveranceWindow() {
    if (auto* bar = scrollBar()) DesactivarRueda(*bar);
}

uicontrols::XPVScroll* SeveranceWindow::scrollBar() const {
    return control<uicontrols::XPVScroll>(QStringLiteral("VScroll1"));
}

void SeveranceWindow::setTimerEnabled(bool on) {
    if (auto* timer = control<widgets::TimerControl>(QStringLiteral("Timer1"))) timer->setTimerEnabled(on);
}

// ---------------------------------------------------------------- the boxes

severance::Sheet SeveranceWindow::readSheet() const {
    severance::Sheet sheet;
    for (const qkxp::XPText* box : findChildren<qkxp::XPText*>())
        sheet.texts.insert(box->objectName(), box->text());
    for (const widgets::TextBox* box : findChildren<widgets::TextBox*>())
        sheet.texts.insert(box->objectName(), box->text());
    if (const auto* report = control<widgets::MultiLineTextBox>(QStringLiteral("Text1")))
        sheet.texts.insert(report->objectName(), report->text());
    for (int i = 1; i <= 4; ++i)
        if (const auto* picker = control<widgets::DatePicker>(QStringLiteral("DTPicker%1").arg(i)))
            sheet.dates.insert(picker->objectName(), picker->value());
    for (int i = 1; i <= 11; ++i)
        if (const auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox%1").arg(i)))
            sheet.checks.insert(check->objectName(), check->value());
    return sheet;
}

void SeveranceWindow::writeSheet(const severance::Sheet& sheet) {
    for (auto it = sheet.texts.begin(); it != sheet.texts.end(); ++it) {
        if (auto* box = control<qkxp::XPText>(it.key())) {
            if (box->text() != it.value()) box->setText(it.value());
        } else if (auto* plain = control<widgets::TextBox>(it.key())) {
            if (plain->text() != it.value()) plain->setText(it.value());
        } else if (auto* report = control<widgets::MultiLineTextBox>(it.key())) {
            if (report->text() != it.value()) report->setText(it.value());
        }
    }
}

// ---------------------------------------------------------------- buttons and timer

void SeveranceWindow::calcular() {
    sheet_ = readSheet();
    // A value the computation cannot take is told beside its box, which the user mends there.
    QString refused;
    if (const auto refusal = calculator_.calcular(&refused)) {
        QWidget* box = control<QWidget>(refused);
        host::MessageBoxes::refuseBeside(box ? box : static_cast<QWidget*>(this), *refusal,
                                         QStringLiteral("Indemnización"));
        return;
    }
    writeSheet(sheet_);
}

void SeveranceWindow::timerTick() {
    sheet_ = readSheet();
    calculator_.ley25561();
    writeSheet(sheet_);
    setTimerEnabled(false);
}

void SeveranceWindow::informe() {
    if (auto* frame = control<QWidget>(QStringLiteral("xpFrame5"))) {
        frame->raise();
        frame->setVisible(true);
    }
}

void SeveranceWindow::salir() {
    if (auto* frame = control<QWidget>(QStringLiteral("xpFrame5"))) frame->setVisible(false);
}

// ---------------------------------------------------------------- scrolled panel

void SeveranceWindow::setUpScrollBar() {
    auto* viewport = control<QWidget>(QStringLiteral("Picture1"));
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* bar = scrollBar();
    if (!viewport || !panel || !bar) return;
    const int panelHeight = host::pixelsToTwips(panel->height());
    const int innerHeight = host::pixelsToTwips(viewport->height());
    if (panelHeight > innerHeight) {
        bar->setMin(0);
        bar->setMax(panelHeight + 3700);
        bar->setLargeChange(innerHeight);
        bar->setSmallChange(innerHeight / 5);
        bar->setVisible(true);
    } else {
        panel->move(0, 0);
        panelTop_ = 0;
        bar->setVisible(false);
    }
}

void SeveranceWindow::movePanel() {
    auto* panel = control<QWidget>(QStringLiteral("Picture2"));
    auto* bar = scrollBar();
    if (!panel || !bar) return;
    panelTop_ = -bar->Value() / 2.5;
    panel->move(panel->x(), host::twipsToPixels(panelTop_));
}

bool SeveranceWindow::overPanel(const QObject* watched) const {
    const auto* viewport = control<QWidget>(QStringLiteral("Picture1"));
    const auto* w = qobject_cast<const QWidget*>(watched);
    return viewport && w && (w == viewport || viewport->isAncestorOf(w));
}

bool SeveranceWindow::forwardWheel(QWheelEvent* event, bool overThePanel) {
    auto* bar = scrollBar();
    if (!bar || !bar->isVisible()) return false;
    if (!overThePanel && QApplication::focusWidget() != bar) return false;
    QCoreApplication::sendEvent(bar, event);
    // Handled once: accepted, the event goes no further up the parents, which would forward it
    // again for another step each.
    event->accept();
    return true;
}

void SeveranceWindow::wheelEvent(QWheelEvent* event) {
    if (!forwardWheel(event, false)) DesignedWindow::wheelEvent(event);
}

bool SeveranceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched != scrollBar()) {
        // Over the panel the wheel scrolls the panel, wherever the focus is and whatever box or
        // date picker is under the pointer (a turn meant for the panel never changes a date);
        // elsewhere it goes to the scroll bar while the bar has the focus, as wheel messages go
        // to the focused window.
        if (forwardWheel(static_cast<QWheelEvent*>(event), overPanel(watched))) return true;
    } else if (event->type() == QEvent::MouseMove && watched->objectName() == QLatin1String("Picture2")) {
        // Over the panel the scroll bar takes the focus, so that the wheel reaches it.
        if (auto* bar = scrollBar(); bar && bar->isVisible()) bar->setFocus(Qt::MouseFocusReason);
    }
    return DesignedWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- window

void SeveranceWindow::lightCheckCaptions() {
    for (int i = 1; i <= 11; ++i)
        if (auto* check = control<widgets::XpCheckBox>(QStringLiteral("xpCheckBox%1").arg(i)))
            check->setForeColor(kWhite);
}

void SeveranceWindow::mouseMoveEvent(QMouseEvent* event) {
    lightCheckCaptions();
    DesignedWindow::mouseMoveEvent(event);
}

void SeveranceWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) centreOnScreen();
    DesignedWindow::changeEvent(event);
}

void SeveranceWindow::closeEvent(QCloseEvent* event) {
    if (auto* bar = scrollBar()) DesactivarRueda(*bar);
    event->accept();
}

void registerSeverance() {
    Modules::addWindow(QStringLiteral("proboga"), [] { return new SeveranceWindow; });
}

} // namespace app
