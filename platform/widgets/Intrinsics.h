#pragma once
// The plain controls every window design uses besides the themed ones: label, text box,
// picture box, timer and date picker (its own header, included here for the windows). Created
// by their design class names (VB.Label, VB.TextBox, VB.PictureBox, VB.Image, VB.Timer,
// MSComCtl2.DTPicker).

#include "DatePicker.h"
#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/OleColor.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

namespace widgets {

class Label : public QLabel, public host::HostedControl {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;
    void setForeColor(host::OleColor c);

private:
    QString caption_; // as stored, with its access-key marks
    bool useMnemonic_ = true;
    host::OleColor fore_ = 0x80000012u;
    host::OleColor back_ = 0x8000000Fu;
    bool transparent_ = false;
    int alignment_ = 0; // 0 left, 1 right, 2 centre
    host::OleFont font_;
};

class TextBox : public QLineEdit, public host::HostedControl {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void KeyPress(host::KeyAsciiArg& keyAscii);
    void Change();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    host::OleFont font_;
};

// A text box with MultiLine set: several lines, wrapped at words, with the scroll bars the design
// asks for (ScrollBars 0 none, 1 horizontal, 2 vertical, 3 both). Text, Locked, Font, ForeColor,
// BackColor and BorderStyle as the single-line box.
class MultiLineTextBox : public QPlainTextEdit, public host::HostedControl {
    Q_OBJECT
public:
    explicit MultiLineTextBox(QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return toPlainText(); }
    void setText(const QString& t) { setPlainText(t); }
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    host::OleFont font_;
    host::OleColor fore_ = 0x80000008u;
    host::OleColor back_ = 0x80000005u;
    int scrollBars_ = 0;
    bool border_ = true;
};

// Picture box: shows a picture (stretched for VB.Image when Stretch is set) over a back colour;
// may hold other controls. The firm-logo boxes of the windows are hidden picture boxes. A picture
// the window makes a button of (the main window's nine, given a focus policy that takes Tab) is
// walked to with the keys, shows the focus with the dotted focus rectangle and is clicked with
// Space or Enter.
class PictureBox : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr, bool imageControl = false);
    void setPicture(const QImage& img);
    [[nodiscard]] const QImage& picture() const { return picture_; }
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QImage picture_;
    host::OleColor back_ = 0x8000000Fu;
    bool imageControl_ = false;
    bool stretch_ = false;
    bool border_ = false;
};

// Timer: a non-visual control raising Timer every Interval milliseconds while Enabled.
class TimerControl : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit TimerControl(QWidget* parent = nullptr);
    void setInterval(int ms);
    int interval() const { return timer_.interval(); }
    void setTimerEnabled(bool on);
    bool timerEnabled() const { return enabled_; }
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void Timer();

private:
    void apply();
    QTimer timer_;
    bool enabled_ = true;
};

} // namespace widgets
