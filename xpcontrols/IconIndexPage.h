#pragma once
// The picture page of the push button: the first 144 pictures of the image list as a grid of
// cells, a picture position and a special effect. A click on a cell or a list sets the target
// button's property at once; Apply writes what the page shows.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QToolButton;

namespace qkxp {

class XPButton;

class IconIndexPage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCells = 144;

    explicit IconIndexPage(QWidget* parent = nullptr);

    // The selection changed: the first selected button becomes the target.
    void setTarget(XPButton* button);
    [[nodiscard]] XPButton* target() const { return target_; }
    // Writes the page's choices to the target.
    void apply();

    [[nodiscard]] int pickedCell() const { return picked_; }
    [[nodiscard]] bool isChanged() const { return changed_; }
    [[nodiscard]] QToolButton* cell(int index) const; // 1..144
    [[nodiscard]] QComboBox* positionList() const { return position_; }
    [[nodiscard]] QComboBox* effectList() const { return effect_; }

    // The cell's top-left corner and size in twips, as the page lays them out.
    [[nodiscard]] static QRect cellRectTwips(int index);

signals:
    void changed();

private:
    void markChanged();
    void cellClicked(int index);

    QPointer<XPButton> target_;
    int picked_ = 0;
    bool changed_ = false;
    QToolButton* cells_[kCells] = {};
    QComboBox* position_ = nullptr;
    QComboBox* effect_ = nullptr;
};

} // namespace qkxp
