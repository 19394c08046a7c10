#pragma once
// The outside panel and input controls the windows host (class names DovranXpBasics.*):
// captioned panel, label, check box, text box and the panel with a caption bar.
// Only the settings, members and events the windows use are offered; the look is our own,
// in the soft blue of the program's other panels.

#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

class QLineEdit;

namespace widgets {

// Captioned panel that holds other controls (`xpFrame`).
class XpFrame : public QFrame, public host::HostedControl {
    Q_OBJECT
public:
    explicit XpFrame(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& c);
    host::OleColor backColor() const { return back_; }
    void setBackColor(host::OleColor c);
    void setForeColor(host::OleColor c);
    void setBorderColor(host::OleColor c);

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // The area below the caption where child controls live, in this widget's pixels.
    QRect clientArea() const;
    QRect captionText() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    [[nodiscard]] QRect captionLine() const;

    QString caption_;
    host::OleColor back_ = 0x00FBF3EEu;   // very light blue
    host::OleColor fore_ = 0x00A0500Bu;   // dark blue caption text
    host::OleColor border_ = 0x00D8B48Fu; // soft blue border
    host::OleFont font_{QStringLiteral("Tahoma"), 8.25, true};
};

// Label (`xpLabel`): caption, colour and font from the design; transparent.
class XpLabel : public QLabel, public host::HostedControl {
    Q_OBJECT
public:
    explicit XpLabel(QWidget* parent = nullptr);
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

private:
    host::OleColor fore_ = 0x00000000u;
    host::OleFont font_{QStringLiteral("Tahoma"), 8.25};
};

// Check box with a caption (`xpCheckBox`). value reads 1 for a ticked box and 0 otherwise;
// writing any value other than 0 ticks it.
class XpCheckBox : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit XpCheckBox(QWidget* parent = nullptr);

    int value() const { return checked_ ? 1 : 0; }
    void setValue(int v);
    QString caption() const { return caption_; }
    void setCaption(const QString& c);
    void setForeColor(host::OleColor c);
    void setBackColor(host::OleColor c);

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void toggleByUser();
    QString caption_;
    bool checked_ = false;
    bool transparent_ = true;
    host::OleColor fore_ = 0x00000000u;
    host::OleColor back_ = 0x8000000Fu;
    host::OleFont font_{QStringLiteral("Tahoma"), 8.25};
};

// Text box (`xpTextBox`) with an optional legend at its left. KeyPress carries the typed
// character's code by reference: a handler may replace it, or set it to 0 to keep the key out.
class XpTextBox : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit XpTextBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& t);
    void setSelStart(int start);
    void setSelLength(int length);
    void setPasswordChar(const QString& c);
    QLineEdit* editor() const { return edit_; }

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void KeyPress(host::KeyAsciiArg& keyAscii);
    void Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutEditor();
    QLineEdit* edit_;
    QString legend_;
    int legendWidth_ = 0; // pixels; 0: no legend
    QString passwordChar_;
    host::OleFont font_{QStringLiteral("Tahoma"), 8.25};
    host::OleFont legendFont_{QStringLiteral("Tahoma"), 8.25};
};

// Panel with a caption bar (`xpBarElement`) that holds other controls.
class XpBarElement : public QFrame, public host::HostedControl {
    Q_OBJECT
public:
    explicit XpBarElement(QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void setCaption(const QString& c);
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;
    static constexpr int kBarHeight = 24;
    QRect captionText() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    [[nodiscard]] QRect captionLine() const;

    QString caption_;
    host::OleColor border_ = 0x00C56A31u;
    host::OleColor mask_ = 0x00FF00FFu;
    host::OleFont font_{QStringLiteral("Tahoma"), 8.25, true};
};

} // namespace widgets
