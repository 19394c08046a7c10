#pragma once
// XPText: the single-line text box of QKXP (class name "QKXPCntrl.XPText"): a borderless edit
// inset 3 pixels in a flat frame with a one-pixel blue-grey border. Every property lives in the
// inner edit; the control only raises the edit's events, handing KeyPress's key code to the host
// by reference so that a handler can replace the character or drop it.

#include "QkxpExport.h"

#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/EventInterceptor.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace qkxp {

// The record source a text box can be bound to and can report the position of. Windows adapt
// their recordsets to it; the control adds no logic of its own to the binding.
class QKXP_EXPORT RecordSource {
public:
    virtual ~RecordSource() = default;
    [[nodiscard]] virtual bool bof() const = 0;
    [[nodiscard]] virtual bool eof() const = 0;
    [[nodiscard]] virtual int absolutePosition() const = 0; // 1-based
    [[nodiscard]] virtual int recordCount() const = 0;
    [[nodiscard]] virtual bool hasField(const QString& name) const = 0;
    [[nodiscard]] virtual QVariant field(const QString& name) const = 0;
    virtual void setField(const QString& name, const QVariant& value) = 0;
};

// The frame picture: paints the image the frame drawing retained.
class QKXP_EXPORT XPTextFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class QKXP_EXPORT XPText : public QWidget, public host::HostedControl, private host::EventSink {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "QKXPCntrl.XPText";
    static constexpr host::OleColor kFrameColor = 0xE0E8F0;  // RGB(240, 232, 224)
    static constexpr host::OleColor kBorderColor = 0xB99D7F; // RGB(127, 157, 185)

    explicit XPText(QWidget* parent = nullptr);
    ~XPText() override;

    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    void RePos();

    [[nodiscard]] int alignment() const;
    // Values above 2 become 0; a negative value is refused (false) and changes nothing.
    bool setAlignment(int value);
    [[nodiscard]] bool enabledProperty() const;
    void setEnabledProperty(bool v);
    [[nodiscard]] host::OleFont oleFont() const { return font_; }
    void setOleFont(const host::OleFont& f);
    [[nodiscard]] host::OleColor foreColor() const { return foreColor_; }
    void setForeColor(host::OleColor c);
    [[nodiscard]] host::OleColor backColor() const { return backColor_; }
    [[nodiscard]] bool locked() const { return edit_->isReadOnly(); }
    void setLocked(bool v);
    [[nodiscard]] int maxLength() const { return maxLength_; }
    void setMaxLength(int v);
    [[nodiscard]] QString passwordChar() const { return passwordChar_; }
    void setPasswordChar(const QString& c);
    [[nodiscard]] int selStart() const;
    void setSelStart(int v);
    [[nodiscard]] QString selText() const { return edit_->selectedText(); }
    void setSelText(const QString& v);
    [[nodiscard]] int selLength() const;
    void setSelLength(int v);
    [[nodiscard]] QString text() const { return edit_->text(); }
    void setText(const QString& v);
    [[nodiscard]] QString toolTipText() const { return edit_->toolTip(); }
    void setToolTipText(const QString& v);
    [[nodiscard]] QString dataFields() const { return dataFields_; }
    void setDataFields(const QString& v);
    void setDataSource(RecordSource* source);
    [[nodiscard]] RecordSource* dataSource() const { return bound_; }

    // Selects the whole text and gives the inner edit the focus; always false.
    bool Focus();
    // Writes "Record : n of m" (or "No current record") into the box; false without a source.
    bool RecordPosition(const RecordSource* rs);
    // The leading number of Text (blanks ignored, the point as decimal separator), 0 when none.
    [[nodiscard]] double GetValue() const;
    [[nodiscard]] static double leadingNumber(const QString& text);

    [[nodiscard]] QLineEdit* innerEdit() const { return edit_; }
    [[nodiscard]] XPTextFrame* framePicture() const { return pic_; }

signals:
    void Change();
    void Click();
    void DblClick();
    void KeyPress(host::KeyAsciiArg& keyAscii);
    void MouseMove(qint16 button, qint16 shift, float x, float y);
    void propertyChanged(const QString& key);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void beforeEvent(host::InterceptedEvent& e) override;
    void drawFrame();
    void applyFont();
    void applyColors();
    void loadFromSource();

    XPTextFrame* pic_ = nullptr;
    QLineEdit* edit_ = nullptr;
    host::EventInterceptor interceptor_;
    host::OleFont font_;
    host::OleColor foreColor_ = 0x80000008u;
    host::OleColor backColor_ = 0x80000005u;
    int maxLength_ = 0;
    QString passwordChar_;
    QString dataFields_;
    RecordSource* bound_ = nullptr;
    host::Ambient ambient_;
    bool replaying_ = false;
};

} // namespace qkxp
