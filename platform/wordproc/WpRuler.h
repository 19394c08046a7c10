#pragma once
// The ruler of the word-processing control, horizontal or vertical. It follows the page of the
// linked control: margins in grey, centimetre marks, and on the horizontal ruler the indents of
// the paragraph at the caret.

#include "host/ControlHost.h"

#include <QPointer>
#include <QWidget>

namespace wordproc {

class WpTextControl;

class WpRuler : public QWidget, public host::HostedControl {
    Q_OBJECT

public:
    explicit WpRuler(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    [[nodiscard]] Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation o);
    // Called by the control when it links this ruler.
    void setControl(WpTextControl* control);
    [[nodiscard]] WpTextControl* control() const { return control_; }

    [[nodiscard]] QSize sizeHint() const override;

    // Design key "Vertical": the vertical ruler.
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    QPointer<WpTextControl> control_;
};

} // namespace wordproc
