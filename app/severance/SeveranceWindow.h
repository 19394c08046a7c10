#pragma once
// proboga, "Liquidacion": the dismissal indemnity calculator. The user types a salary and the
// dates, "Calcular" fills every item box and the report, "Informe" shows the report. The item
// panel scrolls under the scroll bar, also with the mouse wheel. Closing it shows the main window
// again.

#include "SeveranceComputation.h"
#include "forms/DesignedWindow.h"

namespace uicontrols {
class XPVScroll;
}

namespace app {

class SeveranceWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit SeveranceWindow(QWidget* parent = nullptr);
    ~SeveranceWindow() override;

    void calcular();  // XPButton1 "Calcular"
    void informe();   // XPButton3 "Informe"
    void salir();     // XPButton2 "Salir" of the report frame
    void timerTick(); // Timer1: the law 25561 item alone, once

    // The scroll bar's set-up of the load: shown with its range when the panel is taller than
    // its viewport, else hidden with the panel at the top.
    void setUpScrollBar();
    // Top of the scrolled panel, in twips (−value ÷ 2.5).
    [[nodiscard]] double panelTopTwips() const { return panelTop_; }
    // Days since 1 January of the dismissal year, from the last full computation.
    [[nodiscard]] qint16 Texto() const { return calculator_.Texto(); }

    // The boxes as the computation sees them, and back.
    [[nodiscard]] severance::Sheet readSheet() const;
    void writeSheet(const severance::Sheet& sheet);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void movePanel();
    void lightCheckCaptions();
    [[nodiscard]] uicontrols::XPVScroll* scrollBar() const;
    // Hands a wheel turn to the scroll bar when it is shown and the turn is over the panel or the
    // bar has the focus; true when it did.
    [[nodiscard]] bool forwardWheel(QWheelEvent* event, bool overThePanel);
    [[nodiscard]] bool overPanel(const QObject* watched) const;
    void setTimerEnabled(bool on);

    severance::Sheet sheet_;
    severance::SeveranceCalculator calculator_{sheet_};
    double panelTop_ = 0;
};

// Registers the window "proboga" with the module registry.
void registerSeverance();

} // namespace app
