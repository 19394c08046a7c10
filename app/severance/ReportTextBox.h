#pragma once
// The multi-line, read-only text box that shows the calculator's report (class name
// "VB.TextBox.MultiLine"): text, font and colours from the design, a vertical scroll bar.

#include "host/ControlHost.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QPlainTextEdit>

namespace app {

class ReportTextBox : public QPlainTextEdit, public host::HostedControl {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "VB.TextBox.MultiLine";
    explicit ReportTextBox(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    static void registerClass();

private:
    host::OleFont font_{QStringLiteral("MS Sans Serif"), 8.25};
    host::OleColor back_ = 0x80000005u;
    host::OleColor fore_ = 0x80000008u;
    bool locked_ = false;
};

} // namespace app
