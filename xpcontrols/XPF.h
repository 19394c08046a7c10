#pragma once
// XPF: the light window-frame skin of QKXP (class name "QKXPCntrl.XPF") that dresses the
// library's message and input dialogs: the blue title bar and frame of XPForm with a close
// button only, the title taken from the host's own caption, no stored design, and a binding that
// always leaves the host hidden for the modal show that follows.

#include "FrameSkin.h"
#include "QkxpExport.h"

namespace qkxp {

class QKXP_EXPORT XPF : public FrameSkin {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "QKXPCntrl.XPF";

    explicit XPF(QWidget* parent = nullptr);

    [[nodiscard]] static QString DefaultBackgroundColor() { return QStringLiteral("15397361"); }
    void LoadXP();
    [[nodiscard]] QString caption() const { return caption1_->text(); }

signals:
    // Declared by the skin's interface and never raised.
    void Closed();

protected:
    [[nodiscard]] double iconTopDivisor() const override { return 2.5; }
    void beforeEvent(host::InterceptedEvent& e) override;

private:
    void setCaptionText(const QString& text);
};

} // namespace qkxp
