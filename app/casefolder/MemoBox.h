#pragma once
// The several-line text box of the window designs (a plain text box with MultiLine and a vertical
// scroll bar), class name "Torvane.MemoBox": the notes of a notice and the title of a case. It is
// borderless and lies over a themed text box that draws its frame. Change is raised on every
// change of the text, also when the program writes it.

#include "host/ControlHost.h"

#include <QPlainTextEdit>

namespace app {

class MemoBox : public QPlainTextEdit, public host::HostedControl {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "Torvane.MemoBox";

    explicit MemoBox(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return toPlainText(); }
    // Writing the text it already holds changes nothing and raises no Change.
    void setText(const QString& text);

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // Makes the class known to the form loader (once).
    static void registerClass();

signals:
    void Change();
};

} // namespace app
