#pragma once
// "Menu Icons": the page on which a designer gives the menu controls of a window their pictures
// and mask colours and sets the control's common switches. It edits a working copy of the
// control's picture entries and hands the whole copy back when applied; the switches reach the
// control each time the edited entry is stored.

#include "Picture.h"
#include "menus/QkMenuExport.h"

#include <QDialog>
#include <QPointer>
#include <QVector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace qkmenu {

class CtxMirthane;

class QKMENU_EXPORT MenuIconsPage : public QDialog {
    Q_OBJECT
public:
    explicit MenuIconsPage(QWidget* parent = nullptr);

    // The page's steps, as the property sheet drives them.
    void selectionChanged(CtxMirthane* firstSelected);
    void apply();

    [[nodiscard]] bool modified() const { return modified_; }
    void setModified(bool value);
    // Whether Apply is offered.
    [[nodiscard]] bool changedFlag() const { return changedFlag_; }

    // The working copy and the row texts ("marker<TAB>caption<TAB>key"), for tests.
    [[nodiscard]] const QVector<PictureEntry>& entries() const { return entries_; }
    [[nodiscard]] QStringList rows() const;
    [[nodiscard]] int currentEntry() const { return entry_; }
    [[nodiscard]] const Picture& preview() const { return preview_; }
    void selectRow(int row); // as a click on the list

    // Parses "#RRGGBB - name" style mask texts: the hex number after the first character.
    [[nodiscard]] static quint32 parseMaskColor(const QString& text);
    [[nodiscard]] static QString formatMaskColor(quint32 color);

    void addEntry();
    void removeEntry();
    void clearEntries();
    void openPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillPage();
    bool storeEntry();
    void listClicked();
    void centerImage();
    void showPreview(const Picture& pic);
    void changed();
    [[nodiscard]] int selectedRow() const;

    QPointer<CtxMirthane> menu_;
    QVector<PictureEntry> entries_;
    int entry_ = 0;
    bool loading_ = false;
    bool dragging_ = false;
    QPoint dragFrom_;
    bool modified_ = false;
    bool changed_ = false;
    bool changedFlag_ = false;
    Picture preview_;

    QLabel* labNum_ = nullptr;
    QTreeWidget* lstMenus_ = nullptr;
    QGroupBox* fraControls_ = nullptr;
    QComboBox* cobMenus_ = nullptr;
    QFrame* picBmp_ = nullptr;
    QLabel* imgBmp_ = nullptr;
    QComboBox* cobMaskColor_ = nullptr;
    QCheckBox* chkDisabled_ = nullptr;
    QCheckBox* chkSystemFont_ = nullptr;
    QComboBox* cobSize_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

} // namespace qkmenu
