#pragma once
// RibbonBar: a tabbed ribbon across the top of its host window. The host declares tabs,
// categories (framed groups with an optional dialog-launcher glyph) and buttons at run time with
// addTab/addCat/addButton, then calls refresh(). The ribbon shows the current tab's categories and
// buttons, highlights what the mouse is over and reports clicks as TabClick, CatClick and
// ButtonClick, each with the ID and caption of what was clicked.
//
// Everything the ribbon shows is a windowless piece: an image or a self-sizing label, member of
// one of the indexed sets named below (Tab_left, Cat_Caption, ButMouse ...). Member 0 of each set is
// the design member; the layout creates further members as copies of member 0 and destroys them
// again. Positions are twips in the control's own area; pictures come from the colour theme.

#include "host/ControlHost.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

namespace uicontrols {

struct RibbonTab {
    QString ID;
    QString Caption;
};

struct RibbonCat {
    QString ID;
    QString Tab;
    QString Caption;
    bool DlgButton = false;
};

struct RibbonButton {
    QString ID;
    QString SubCat;
    QString Caption;
    QImage Picture;
    QString ToolTip;
    bool More = false;
};

// Error numbers the members report to the host (the classic run-time numbers).
enum RibbonError : int {
    RibbonOk = 0,
    RibbonSubscriptOutOfRange = 9, // a table is full
    RibbonObjectNotSet = 91,       // addButton without an image list
    RibbonBadImageIndex = 35600,   // the image list has no such picture ("Index out of bounds")
};

// One member of an indexed set.
struct RibbonPiece {
    QRectF place; // twips
    bool visible = false;
    QString tag;
    QString text;    // labels
    QString toolTip; // ButMouse
    QImage picture;  // images
    QColor foreColor;
    bool label = false;
    bool stretch = false; // the picture fills the box; otherwise the box takes the picture's size
    double pointSize = 0; // labels: Verdana 9.75 or 6.75
    qint64 z = 0;         // stacking: higher lies above
};

class RibbonBar : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 31;
    static constexpr int kMaxCats = 31;
    static constexpr int kMaxButtons = 91;
    static constexpr int kHeightTwips = 1740;

    explicit RibbonBar(QWidget* parent = nullptr);

    // ---- content (each returns 0, or the error number; nothing is stored on a full table) -----
    // Captions have their CR LF pairs replaced by one blank, written back to the caller's text.
    [[nodiscard]] int addTab(const QString& zID, QString& zCaption);
    [[nodiscard]] int addCat(const QString& zID, const QString& zTab, QString& zCaption, bool zDlgButton);
    // The button keeps its caption as given (CR LF makes two lines); an empty tool tip becomes the
    // caption in its one-line form. The picture is item zPicture (from 1) of the image list; a
    // missing list or a bad index is reported after the entry is stored and counted.
    [[nodiscard]] int addButton(const QString& zID, const QString& zSubCat, QString& zCaption, int zPicture,
                                bool zMore, QString& zToolTip);
    // Lays the whole ribbon out again and draws the current tab.
    void refresh();
    // The height rule: the control is always 1740 twips high.
    void resizeToRule();

    // ---- properties -----------------------------------------------------------------------------
    [[nodiscard]] int theme() const { return theme_; }
    // Values outside 0..2 become 0; applies the theme's colours and pictures to member 0 of the sets.
    void setTheme(int theme);
    [[nodiscard]] bool buttonCenter() const { return buttonCenter_; }
    void setButtonCenter(bool on) { buttonCenter_ = on; } // takes effect at the next refresh
    void setImageList(const QList<QImage>& images);
    void clearImageList();
    // The theme's background picture for the host window.
    [[nodiscard]] QImage loadBackground() const;
    [[nodiscard]] host::OleColor backColor() const { return backColor_; }
    [[nodiscard]] host::OleColor foreColor() const { return foreColor_; }
    [[nodiscard]] host::OleColor tabForeColor() const { return tabForeColor_; }
    [[nodiscard]] host::OleColor selectedTabForeColor() const { return selectedTabForeColor_; }
    // Place in the host window, twips.
    [[nodiscard]] int leftTwips() const;
    [[nodiscard]] int topTwips() const;

    // ---- state, for the host and tests ---------------------------------------------------------
    [[nodiscard]] int tabCount() const { return int(tabs_.size()); }
    [[nodiscard]] int catCount() const { return int(cats_.size()); }
    [[nodiscard]] int buttonCount() const { return int(buttons_.size()); }
    [[nodiscard]] const QString& currentTab() const { return currentTab_; }
    [[nodiscard]] const std::vector<RibbonTab>& tabTable() const { return tabs_; }
    [[nodiscard]] const std::vector<RibbonCat>& catTable() const { return cats_; }
    [[nodiscard]] const std::vector<RibbonButton>& buttonTable() const { return buttons_; }

    // Member `index` of a set (nullptr when it does not exist), and the highest member index.
    [[nodiscard]] const RibbonPiece* piece(const QString& set, int index) const;
    [[nodiscard]] int highestMember(const QString& set) const;
    // The mouse-catcher member of the button with that ID (first match), -1 when not shown.
    [[nodiscard]] int buttonMember(const QString& id) const;
    // Centre of a member in widget pixels (tests click there).
    [[nodiscard]] QPoint centreOf(const QString& set, int index) const;

    // ---- the keys ---------------------------------------------------------------------------------
    // The ribbon is one stop of its window's keys. While it has the focus the arrows (Home, End)
    // go along its tabs and then the current tab's buttons, from the left, each lit as under the
    // pointer, framed, with its tool tip shown; Enter or Space clicks it as the mouse does (a tab is
    // selected, a button raises ButtonClick). What the keys stand on: "tab:<ID>", "button:<ID>", or
    // nothing while the ribbon shows neither.
    [[nodiscard]] QString keyItem() const;

    // Persistence: "Theme" and "ButtonCenter" are read; the colours are written only.
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void TabClick(const QString& id, const QString& caption);
    void CatClick(const QString& id, const QString& caption);
    void ButtonClick(const QString& id, const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using Set = std::vector<std::optional<RibbonPiece>>;

    RibbonPiece& at(const QString& set, int index);
    bool exists(const QString& set, int index) const;
    bool shown(const QString& set, int index) const;
    void create(const QString& set, int index);
    void destroy(const QString& set, int index);
    void show(const QString& set, int index, bool visible);
    void toFront(const QString& set, int index);
    void sizeLabel(RibbonPiece& p) const;
    void setPicture(const QString& set, const QImage& picture);

    void buildTabs();
    void buildCurrentTab();
    int layoutCategoryButtons(const QString& catId, int startLeft, int catIndex);

    void highlightTab(int index);
    void highlightCategory(int index);
    void highlightButton(int index);
    void selectTab(int index);

    struct Hit {
        QString set;
        int index = -1;
    };
    [[nodiscard]] Hit hitTest(QPointF twips) const;
    void dispatchMove(const Hit& hit);
    // The tabs, then the current tab's buttons, as the keys go along them.
    [[nodiscard]] std::vector<Hit> keyItems() const;
    // Lights and frames the item the keys stand on, and shows its tool tip.
    void showKeyItem();
    void clickItem(const Hit& hit);

    std::vector<RibbonTab> tabs_;
    std::vector<RibbonCat> cats_;
    std::vector<RibbonButton> buttons_;
    QString currentTab_;
    int theme_ = 0;
    bool buttonCenter_ = false;
    std::optional<QList<QImage>> imageList_;
    host::OleColor backColor_ = 0x404040u;
    host::OleColor foreColor_ = 0x80000012u;
    host::OleColor tabForeColor_ = 0x80000012u;
    host::OleColor selectedTabForeColor_ = 0x80000012u;
    std::map<QString, Set> sets_;
    qint64 nextZ_ = 1;
    Hit pressed_;
    int keyItem_ = 0; // in keyItems()
};

} // namespace uicontrols
