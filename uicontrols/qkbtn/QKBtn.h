#pragma once
// QKBtn (class name "Torvane.QKBtn"): the main program's own themed push button. It is QKXP's
// XPButton with the program's differences: a HandPointer setting (stored under "HAND") in place
// of the shared image list's ImageIndex, the version "2.0.6 B", new instances in the 32-bit
// look with the system's colours, colours derived again on every ambient change, the picture
// placed beside, above or below the centred caption, and its own event identifiers.

#include "XPButton.h"

namespace uicontrols {

class QKBtn : public qkxp::XPButton {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "Torvane.QKBtn";
    // The identifiers under which the events reach the host.
    static constexpr int kClickId = -600;
    static constexpr int kMouseDownId = 1, kMouseMoveId = 2, kMouseUpId = 3, kKeyPressId = 4, kKeyDownId = 5,
                         kKeyUpId = 6, kMouseOverId = 7, kMouseOutId = 8;

    explicit QKBtn(QWidget* parent = nullptr);

    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;
    // Colours are derived again and the face repainted under every colour scheme.
    void setAmbient(const host::Ambient& ambient);

    [[nodiscard]] bool HandPointer() const { return handPointer_; }
    void setHandPointer(bool hand);
    [[nodiscard]] static QString version() { return QStringLiteral("2.0.6 B"); }
    [[nodiscard]] QWidget* hwnd() { return this; }

signals:
    void MouseOut();
    // Every event, by its identifier (Click -600, MouseDown 1 … MouseOut 8).
    void eventRaised(int dispatchId);

protected:
    void placePicture() override;

private:
    // No image list: the normal picture comes from PictureNormal alone.
    using XPButton::imageIndex;
    using XPButton::setImageIndex;
    void applyHandPointer(bool hand);

    bool handPointer_ = false;
};

// Registers Torvane.QKBtn with the form loader.
void registerQKBtn(host::ControlRegistry& registry);

} // namespace uicontrols
