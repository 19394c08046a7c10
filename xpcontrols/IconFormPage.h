#pragma once
// The icon page of the window-frame skin ("Change Icon"): 72 form icons of the image list in a
// grid; a click picks a cell, a double-click sets the skin's icon at once, Apply sets the picked one.

#include <QDialog>
#include <QPointer>
#include <QToolButton>

namespace qkxp {

class XPForm;

class IconCell : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    QImage picture;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class IconFormPage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCells = 72;

    explicit IconFormPage(QWidget* parent = nullptr);

    // The selection changed: the cells are filled again and the first selected skin is edited.
    void setSelection(const QList<XPForm*>& selected);
    void apply();

    [[nodiscard]] IconCell* cell(int index) const; // 0..72; 0 is the never-filled spare
    [[nodiscard]] int pickedCell() const { return picked_; }
    [[nodiscard]] bool isChanged() const { return changed_; }
    [[nodiscard]] static QRect cellRectTwips(int index);

signals:
    void changed();

private:
    QPointer<XPForm> target_;
    int picked_ = 0;
    bool changed_ = false;
    IconCell* cells_[kCells + 1] = {};
};

} // namespace qkxp
