#pragma once
// The status bar of the word-processing control: page, line and column of the caret, the
// overwrite mode and the zoom of the linked control.

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace wordproc {

class WpTextControl;

class WpStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit WpStatusBar(QWidget* parent = nullptr);

    void setControl(WpTextControl* control);
    [[nodiscard]] WpTextControl* control() const { return control_; }
    // Reads the control again.
    void refresh();
    // Reads it once the events at hand are handled: an open or an edit moves the caret and the
    // view many times over, and the caret's page and line are worked out once for all of them.
    void refreshSoon();
    // The texts shown, left to right (tests and the editor read them).
    [[nodiscard]] QStringList texts() const;

private:
    QPointer<WpTextControl> control_;
    bool pending_ = false;
    QLabel* page_;
    QLabel* line_;
    QLabel* column_;
    QLabel* mode_;
    QLabel* zoom_;
};

} // namespace wordproc
