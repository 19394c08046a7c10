#include "WheelHook.h"

#include "uicontrols/scrollbar/XPVScroll.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>

namespace app {

namespace {

// Stands in for the replaced window procedure: the wheel events of the hooked control.
class WheelHook : public QObject {
public:
    explicit WheelHook(uicontrols::XPVScroll* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
    }
    ~WheelHook() override {
        if (control_) control_->removeEventFilter(this);
    }
    [[nodiscard]] uicontrols::XPVScroll* control() const { return control_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || watched != control_ || passing_) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The control's own handling comes first.
        passing_ = true;
        QCoreApplication::sendEvent(control_, wheel);
        passing_ = false;
        if (!control_) return true;
        // A high-resolution wheel or touchpad sends parts of a notch: they add up to whole notches.
        remainder_ += wheel->angleDelta().y();
        while (remainder_ <= -QWheelEvent::DefaultDeltasPerStep) {
            remainder_ += QWheelEvent::DefaultDeltasPerStep;
            control_->setValue(control_->Value() + kWheelStep);
        }
        while (remainder_ >= QWheelEvent::DefaultDeltasPerStep) {
            remainder_ -= QWheelEvent::DefaultDeltasPerStep;
            control_->setValue(control_->Value() - kWheelStep);
        }
        // Used up here: the bar's own handling ignored it, and an ignored wheel event would go on
        // to the bar's parents, whose forwarding would bring it back for another step.
        wheel->accept();
        return true;
    }

private:
    QPointer<uicontrols::XPVScroll> control_;
    bool passing_ = false;
    int remainder_ = 0;
};

QPointer<WheelHook>& installed() {
    static QPointer<WheelHook> hook; // goes back to nullptr when its control goes away
    return hook;
}

} // namespace

void ActivarRueda(uicontrols::XPVScroll& control) {
    if (installed()) return;
    installed() = new WheelHook(&control);
}

void DesactivarRueda(uicontrols::XPVScroll& control) {
    WheelHook* hook = installed();
    if (!hook || hook->control() != &control) return;
    delete hook;
}

bool ruedaActiva() {
    return !installed().isNull();
}

} // namespace app
