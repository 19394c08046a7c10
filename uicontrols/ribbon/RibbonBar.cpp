/*
 * Draws and runs a ribbon strip of tabs, categories and buttons, built from picture and label
 * pieces that are kept in named sets and measured in twips. The add calls fill the tables;
 * refresh() then lays out the tabs and the current tab's categories, copying member 0 of a set to
 * make further members. Mouse and key handlers look up a piece, show or hide the hover and pressed
 * frames, and emit the click signals. Painting and hit testing share one stacking number, so the
 * order in which the layout raises pieces decides both what is seen and what is hit.
 */
#include "RibbonBar.h"

#include "RibbonArtwork.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace uicontrols {

namespace {

// There are 1440 twips to the inch, so at 96 pixels to the inch a pixel is 15 twips. Event
// positions are multiplied by this before a hit test, and painting scales by its inverse.
constexpr double kTwipsPerPixel = 15.0;

// Sets in the order the tables of the design list them.
const char* const kTabSets[] = {"Tab_caption",   "Tab_left",        "Tab_center",     "Tab_right",
                                "Tab_left_over", "Tab_center_over", "Tab_right_over", "TabMouse"};
// Drives both create() and destroy() for a category. A set left out would get no copy of its
// member 0, and at() would then hand out a default piece instead of the designed one.
const char* const kCatSets[] = {"Cat_Left_off",   "Cat_Left_on",   "Cat_Right_off", "Cat_Right_on",
                                "Cat_Center_off", "Cat_Center_on", "Cat_Caption",   "CatMouse",
                                "Cat_Dlg",        "Cat_Dlg_on",    "Cat_Dlg_over"};
// create() walks this list for a new button, while buildCurrentTab() destroys the same eleven sets
// from a list of its own. Keep the two in step: create() skips a member left over from the last
// tab, which would then keep its old state.
const char* const kButtonSets[] = {
    "Button_left",       "Button_center",  "Button_right", "Button_left_over", "Button_center_over",
    "Button_right_over", "Button_Caption", "Button_Icon",  "Glip_on",          "Glip_off",
    "ButMouse"};

QString S(const char* name) {
    return QString::fromLatin1(name);
}

// Only the pair of carriage return and line feed is replaced; a lone line feed stays.
QString oneLine(const QString& text) {
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

// Round to the nearest whole twip, halves to the even neighbour.
int roundHalfEven(double v) {
    // std::nearbyint follows the floating-point rounding mode, which by default sends ties to the
    // even side: 172.5 gives 172 and 173.5 gives 174. std::lround, used for pixel sizes, sends
    // ties away from zero.
    return int(std::nearbyint(v));
}

QColor colourOf(host::OleColor c) {
    return host::toQColor(c);
}

QFont labelFont(double pointSize) {
    QFont f(QStringLiteral("Verdana"));
    // Points become pixels at a fixed 96 to the inch, whatever the screen reports: 9.75 points
    // give 13 pixels and 6.75 give 9.
    f.setPixelSize(int(std::lround(pointSize * 96.0 / 72.0)));
    return f;
}

} // namespace

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the hover frames
    // would not follow the pointer.
    setMouseTracking(true);
    // A stop of the keys; a click leaves the focus where it was (the document it acts on).
    setFocusPolicy(Qt::TabFocus);
    // Qt no longer clears the widget before a paint, which is why paintEvent() starts by filling
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Appends the set's member 0, the pattern that create() copies. For tabs and categories it is
    // also the first one shown; for buttons it serves as the pattern only.
    auto design = [this](const char* set, double w, double h, bool stretch = false) {
        RibbonPiece p;
        p.place = QRectF(0, 0, w, h);
        p.stretch = stretch;
        sets_[S(set)].push_back(p);
    };
    // A point size of 0 makes a label that neither measures nor paints itself, as sizeLabel() and
    // paintEvent() both skip it. The three Mouse sets are such labels: unseen areas over a tab,
    // category or button for hitTest() to find.
    auto label = [this](const char* set, double pointSize, double h = 0) {
        RibbonPiece p;
        p.label = true;
        p.pointSize = pointSize;
        p.place = QRectF(0, 0, 0, h);
        sets_[S(set)].push_back(p);
    };
    // The background strip: 390 twips of it lie above the control's top edge.
    design("Barra2", 30720, 2130, true);
    design("BarraLeft", 105, 2130);
    design("BarraRight", 105, 2130);
    for (auto* set : {"Barra2", "BarraLeft", "BarraRight"}) {
        // moveTop() keeps the height, so these pieces run from -390 to 1740 twips.
        at(S(set), 0).place.moveTop(-390);
        at(S(set), 0).visible = true;
    }
    for (auto* set : {"Tab_left", "Tab_right", "Tab_left_over", "Tab_right_over"})
        design(set, 150, 360);
    design("Tab_center", 270, 360, true);
    design("Tab_center_over", 555, 360, true);
    label("Tab_caption", 9.75);
    label("TabMouse", 0, 360);
    for (auto* set : {"Cat_Left_off", "Cat_Left_on"})
        design(set, 60, 1335);
    for (auto* set : {"Cat_Right_off", "Cat_Right_on"})
        design(set, 75, 1335);
    design("Cat_Center_off", 75, 1335, true);
    design("Cat_Center_on", 60, 1335, true);
    label("Cat_Caption", 9.75);
    label("CatMouse", 0, 1350);
    for (auto* set : {"Cat_Dlg", "Cat_Dlg_on", "Cat_Dlg_over"})
        design(set, 225, 210);
    for (auto* set : {"Button_left", "Button_right", "Button_left_over", "Button_right_over"})
        design(set, 45, 990);
    design("Button_center", 735, 990, true);
    design("Button_center_over", 735, 990, true);
    design("Button_Icon", 480, 480);
    label("Button_Caption", 6.75);
    for (auto* set : {"Glip_off", "Glip_on"})
        design(set, 75, 60);
    label("ButMouse", 0, 990);
    resizeToRule();
}

// ---- tables ------------------------------------------------------------------------------------

int RibbonBar::addTab(const QString& zID, QString& zCaption) {
    // A full table is refused before anything changes. Otherwise the caller's own caption string
    // is rewritten on one line, and a tab added while no current tab is set becomes the current
    // one.
    if (tabCount() >= kMaxTabs) return RibbonSubscriptOutOfRange;
    zCaption = oneLine(zCaption);
    tabs_.push_back({zID, zCaption});
    if (currentTab_.isEmpty()) currentTab_ = zID;
    return RibbonOk;
}

// zTab is stored without a look at the tab table, so a category may be added before its tab;
// buildCurrentTab() matches the two by id.
int RibbonBar::addCat(const QString& zID, const QString& zTab, QString& zCaption, bool zDlgButton) {
    if (catCount() >= kMaxCats) return RibbonSubscriptOutOfRange;
    zCaption = oneLine(zCaption);
    cats_.push_back({zID, zTab, zCaption, zDlgButton});
    return RibbonOk;
}

int RibbonBar::addButton(const QString& zID, const QString& zSubCat, QString& zCaption, int zPicture,
                         bool zMore, QString& zToolTip) {
    if (buttonCount() >= kMaxButtons) return RibbonSubscriptOutOfRange;
    RibbonButton b;
    b.ID = zID;
    b.SubCat = zSubCat;
    // The button keeps the line breaks of its caption, which sizeLabel() and paintEvent() lay out
    // as separate lines. The copy has to be taken before zCaption is brought onto one line for the
    // tool tip below.
    b.Caption = zCaption;
    if (!zToolTip.isEmpty()) {
        zToolTip = oneLine(zToolTip);
        b.ToolTip = zToolTip;
    } else {
        if (zCaption.contains(QStringLiteral("\r\n"))) zCaption = oneLine(zCaption);
        b.ToolTip = zCaption;
    }
    buttons_.push_back(b);
    // The entry counts from here on; a picture that cannot be had leaves it without one.
    if (!imageList_) return RibbonObjectNotSet;
    // Picture numbers start at 1: with five images, 1 takes entry 0 and 5 takes entry 4, while 0
    // and 6 are refused. A button refused here stays in the table, with neither Picture nor More
    // assigned.
    if (zPicture < 1 || zPicture > imageList_->size()) return RibbonBadImageIndex;
    buttons_.back().Picture = imageList_->at(zPicture - 1);
    buttons_.back().More = zMore;
    return RibbonOk;
}

// An empty list still counts as set, so addButton() then reports a bad index rather than a missing
// list. Buttons take their picture when they are added, so a new or cleared list does not alter
// earlier ones.
void RibbonBar::setImageList(const QList<QImage>& images) {
    imageList_ = images;
}

void RibbonBar::clearImageList() {
    imageList_.reset();
}

// ---- properties ----------------------------------------------------------------------------------

void RibbonBar::setTheme(int theme) {
    // The fallback to theme 0 keeps the index into the colour table valid.
    if (theme < 0 || theme > 2) theme = 0;
    theme_ = theme;
    // OLE colours hold blue in the high byte and red in the low one, so 0xB86A3E is red 0x3E,
    // green 0x6A and blue 0xB8. With the top bit set, as in 0x80000008, the value names a system
    // colour by index instead.
    static const host::OleColor kColours[3][6] = {
        {0xFFFFFF, 0xFFFFFF, 0x0, 0x80000008u, 0x464646, 0xFFFFFF},
        {0xB86A3E, 0x8B4215, 0x8B4215, 0x8B4215, 0xDAB08E, 0x8B4215},
        {0x6A625C, 0x6A625C, 0x6A625C, 0x6A625C, 0xDDD4D0, 0x6A625C},
    };
    const auto& c = kColours[theme];
    // Colours and pictures go to member 0, or to fields that the tabs read. Members above 0 are
    // copies and take the new look when they are next destroyed and created again.
    at(S("Cat_Caption"), 0).foreColor = colourOf(c[0]);
    tabForeColor_ = c[1];
    selectedTabForeColor_ = c[2];
    at(S("Button_Caption"), 0).foreColor = colourOf(c[3]);
    backColor_ = c[4];
    foreColor_ = c[5];
    setPicture(S("Barra2"), ribbonThemePicture(theme, 101));
    setPicture(S("BarraLeft"), ribbonThemePicture(theme, 102));
    setPicture(S("BarraRight"), ribbonThemePicture(theme, 103));
    static const char* const kMembers[] = {
        "Cat_Dlg",       "Cat_Dlg_on",    "Cat_Dlg_over",     "Cat_Left_off",       "Cat_Center_off",
        "Cat_Right_off", "Cat_Left_on",   "Cat_Center_on",    "Cat_Right_on",       "Tab_left",
        "Tab_center",    "Tab_right",     "Tab_left_over",    "Tab_center_over",    "Tab_right_over",
        "Glip_off",      "Glip_on",       "Button_left_over", "Button_center_over", "Button_right_over",
        "Button_left",   "Button_center", "Button_right"};
    // Ids are handed out by position, 118 to 140 for the 23 names, so adding or moving a name
    // shifts the pictures after it. The Button sets ending in "over" get the pressed frame, 135 to
    // 137; those without it get the hovered frame, 138 to 140.
    int id = 118;
    for (const char* set : kMembers)
        setPicture(S(set), ribbonThemePicture(theme, id++));
    resizeToRule();
    update();
}

// A piece that does not stretch takes the picture's size with its corner left in place: 5 pixels
// wide becomes 75 twips. Stretch pieces keep their size, and a null picture changes no size.
void RibbonBar::setPicture(const QString& set, const QImage& picture) {
    RibbonPiece& p = at(set, 0);
    p.picture = picture;
    if (!p.stretch && !picture.isNull())
        p.place.setSize(QSizeF(picture.width() * kTwipsPerPixel, picture.height() * kTwipsPerPixel));
}

QImage RibbonBar::loadBackground() const {
    return ribbonThemePicture(theme_, 141);
}

int RibbonBar::leftTwips() const {
    return int(std::lround(x() * kTwipsPerPixel));
}

int RibbonBar::topTwips() const {
    return int(std::lround(y() * kTwipsPerPixel));
}

void RibbonBar::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    theme_ = bag.readInt(QStringLiteral("Theme"), 0); // stored unchanged, not applied
    // Only stored; icons and captions move when the buttons are next laid out.
    buttonCenter_ = bag.readBool(QStringLiteral("ButtonCenter"), false);
}

void RibbonBar::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Theme"), theme_, 0);
    bag.write(QStringLiteral("ButtonCenter"), buttonCenter_, false);
    bag.write(QStringLiteral("BackColor"), qlonglong(backColor_), qlonglong(0x464646));
    bag.write(QStringLiteral("ForeColor"), qlonglong(foreColor_), qlonglong(0xFFFFFF));
}

// ---- members of the sets ---------------------------------------------------------------------------

RibbonPiece& RibbonBar::at(const QString& set, int index) {
    // Makes what it does not find: an unknown name gets a set, a short set grows to the index, and
    // an empty slot gets a default piece. Use exists() or piece() to look without creating. Growth
    // can move the pieces of a set in memory, so earlier references into it must be fetched again.
    // The index must not be negative.
    Set& s = sets_[set];
    if (index >= int(s.size())) s.resize(size_t(index) + 1);
    if (!s[size_t(index)]) s[size_t(index)] = RibbonPiece{};
    return *s[size_t(index)];
}

// find() adds nothing for an unknown name. A slot within the size can still be empty, because
// destroy() clears it without shortening the set.
bool RibbonBar::exists(const QString& set, int index) const {
    auto it = sets_.find(set);
    return it != sets_.end() && index >= 0 && index < int(it->second.size()) && it->second[size_t(index)];
}

bool RibbonBar::shown(const QString& set, int index) const {
    const RibbonPiece* p = piece(set, index);
    return p && p->visible;
}

// Null for a missing piece. The pointer holds only until the set grows or that member is
// destroyed.
const RibbonPiece* RibbonBar::piece(const QString& set, int index) const {
    if (!exists(set, index)) return nullptr;
    return &*sets_.at(set)[size_t(index)];
}

// Counts down over the empty slots that destroy() leaves and gives -1 for an unknown or wholly
// empty set. Once the members above 0 are destroyed the answer is 0, since destroy() spares member
// 0.
int RibbonBar::highestMember(const QString& set) const {
    auto it = sets_.find(set);
    if (it == sets_.end()) return -1;
    for (int i = int(it->second.size()) - 1; i >= 0; --i)
        if (it->second[size_t(i)]) return i;
    return -1;
}

void RibbonBar::create(const QString& set, int index) {
    if (index <= 0 || exists(set, index)) return; // loading an existing member fails and is skipped
    // Copied by value, because at(set, index) may grow the set and move member 0 before the
    // assignment. The copy starts hidden and at the bottom of the stack, whatever state member 0
    // is in.
    RibbonPiece copy = at(set, 0);
    copy.visible = false;
    copy.z = 0;
    at(set, index) = copy;
}

void RibbonBar::destroy(const QString& set, int index) {
    // Member 0 must stay as the pattern for later copies. The slot is emptied, not erased, so the
    // other members keep their indexes.
    if (index <= 0 || !exists(set, index)) return;
    sets_[set][size_t(index)].reset();
}

void RibbonBar::show(const QString& set, int index, bool visible) {
    if (exists(set, index)) at(set, index).visible = visible;
}

void RibbonBar::toFront(const QString& set, int index) {
    // The number only goes up, so raising a group of pieces one after another stacks them in that
    // order, the last on top.
    if (exists(set, index)) at(set, index).z = nextZ_++;
}

// The widest line gives the width and the number of lines the height, each rounded up to whole
// pixels first. A widest line of 40.2 pixels gives 41, or 615 twips. Empty text still counts as
// one line, with width 0.
void RibbonBar::sizeLabel(RibbonPiece& p) const {
    if (p.pointSize <= 0) return;
    const QFontMetricsF fm(labelFont(p.pointSize));
    const QStringList lines = p.text.split(QStringLiteral("\r\n"));
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    p.place.setWidth(std::ceil(w) * kTwipsPerPixel);
    p.place.setHeight(std::ceil(fm.height()) * lines.size() * kTwipsPerPixel);
}

void RibbonBar::resizeToRule() {
    // The 390 is the part the constructor moved above the top edge; both figures must change
    // together. 2130 - 390 leaves 1740 twips, a height of 116 pixels.
    const double h = at(S("Barra2"), 0).place.height() - 390;
    setFixedHeight(int(std::lround(h / kTwipsPerPixel)));
}

void RibbonBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RibbonPiece& right = at(S("BarraRight"), 0);
    // Keeps the right end on the widget's edge: at 800 pixels, or 12000 twips, a piece 105 wide
    // starts at 11895.
    right.place.moveLeft(width() * kTwipsPerPixel - right.place.width());
}

// ---- layout ----------------------------------------------------------------------------------------

void RibbonBar::refresh() {
    // Tabs added to the table appear only through this call; categories and buttons are also laid
    // out afresh when a tab is selected.
    resizeToRule();
    buildTabs();
    buildCurrentTab();
    update();
}

void RibbonBar::buildTabs() {
    // Dropping the members above 0 makes create() copy them afresh. Tab 0 uses member 0 itself.
    for (int i = 1; i <= tabCount() - 1; ++i)
        for (const char* set : kTabSets)
            destroy(S(set), i);
    for (int i = 0; i < tabCount(); ++i) {
        if (i > 0) {
            for (const char* set : kTabSets)
                create(S(set), i);
            // A tab starts where the right end of the tab before it stops; the right ends are
            // copies of one pattern, so this member's width serves for the previous one.
            at(S("Tab_left"), i)
                .place.moveLeft(at(S("Tab_right"), i - 1).place.left() + at(S("Tab_right"), i).place.width());
        } else {
            at(S("Tab_left"), 0).place.moveLeft(90);
        }
        RibbonPiece& left = at(S("Tab_left"), i);
        RibbonPiece& centre = at(S("Tab_center"), i);
        RibbonPiece& right = at(S("Tab_right"), i);
        RibbonPiece& caption = at(S("Tab_caption"), i);
        RibbonPiece& mouse = at(S("TabMouse"), i);
        mouse.place.moveLeft(left.place.left());
        caption.place.moveTop(60);
        for (const char* set : {"Tab_center", "Tab_left", "Tab_right", "Tab_center_over", "Tab_left_over",
                                "Tab_right_over", "TabMouse"})
            at(S(set), i).place.moveTop(0);
        // The caption's measured width becomes the centre's and pushes everything after it. With
        // ends of 150 twips, a first caption of 40 pixels, or 600 twips, puts the left end at 90,
        // the centre at 240, the right end at 840 and the next tab at 990.
        caption.text = tabs_[size_t(i)].Caption;
        sizeLabel(caption);
        centre.place.setWidth(caption.place.width());
        centre.place.moveLeft(left.place.left() + left.place.width());
        caption.place.moveLeft(centre.place.left());
        right.place.moveLeft(centre.place.left() + centre.place.width());
        RibbonPiece& centreOver = at(S("Tab_center_over"), i);
        centreOver.place.setWidth(centre.place.width());
        centreOver.place.moveLeft(centre.place.left());
        at(S("Tab_left_over"), i).place.moveLeft(left.place.left());
        at(S("Tab_right_over"), i).place.moveLeft(right.place.left());
        mouse.place.setWidth(left.place.width() + right.place.width() + centre.place.width());
        caption.foreColor = colourOf(tabForeColor_);
        caption.visible = true;
        if (i == 0) {
            centre.visible = left.visible = right.visible = true;
            caption.foreColor = colourOf(selectedTabForeColor_);
        }
        mouse.visible = true;
        // Raised from back to front: selected frame, hover frame, caption, and the mouse area
        // last, so that a hit on the tab finds TabMouse and not a picture.
        for (const char* set : {"Tab_center", "Tab_left", "Tab_right", "Tab_center_over", "Tab_left_over",
                                "Tab_right_over", "Tab_caption", "TabMouse"})
            toFront(S(set), i);
    }
}

void RibbonBar::buildCurrentTab() {
    // The copies made further down inherit these tops from member 0. Categories begin at 360
    // twips, or 24 pixels, which is the design height of the tabs.
    for (const char* set : {"Cat_Center_off", "Cat_Center_on", "Cat_Left_off", "Cat_Left_on", "Cat_Right_off",
                            "Cat_Right_on", "CatMouse"})
        at(S(set), 0).place.moveTop(360);
    at(S("Cat_Caption"), 0).place.moveTop(1400);

    // Table order becomes the order from left to right. An empty tab id matches nothing, not even
    // an empty current tab.
    std::vector<RibbonCat> list;
    for (const RibbonCat& c : cats_)
        if (!c.Tab.isEmpty() && !currentTab_.isEmpty() && c.Tab == currentTab_) list.push_back(c);

    // The tab shown before may have had more categories or buttons than this one, so the number to
    // destroy comes from the existing pieces, not from the tables.
    const int lastCat = highestMember(S("CatMouse"));
    for (int i = 1; i <= lastCat; ++i)
        for (const char* set : kCatSets)
            destroy(S(set), i);
    const int lastButton = highestMember(S("Button_center"));
    for (int i = 1; i <= lastButton; ++i)
        for (const char* set :
             {"Button_left", "Button_center", "Button_right", "Button_left_over", "Button_center_over",
              "Button_right_over", "Button_Caption", "Button_Icon", "Glip_on", "Glip_off", "ButMouse"})
            destroy(S(set), i);
    // Member 0 is never destroyed, so it is hidden instead. For a tab without categories this
    // clears the space; otherwise the loop below shows it again as the first category.
    for (const char* set :
         {"Button_left", "Button_center", "Button_right", "Button_Caption", "Button_Icon", "ButMouse",
          "Cat_Left_off", "Cat_Left_on", "Cat_Right_off", "Cat_Right_on", "Cat_Center_off", "Cat_Center_on",
          "Cat_Caption", "CatMouse", "Cat_Dlg", "Cat_Dlg_on", "Cat_Dlg_over"})
        show(S(set), 0, false);

    for (int i = 0; i < int(list.size()); ++i) {
        const RibbonCat& cat = list[size_t(i)];
        if (i > 0) {
            for (const char* set : kCatSets)
                create(S(set), i);
            at(S("Cat_Left_off"), i)
                .place.moveLeft(at(S("Cat_Right_off"), i - 1).place.left() +
                                at(S("Cat_Right_off"), i).place.width());
        } else {
            at(S("Cat_Left_off"), 0).place.moveLeft(120);
        }
        RibbonPiece& left = at(S("Cat_Left_off"), i);
        RibbonPiece& centre = at(S("Cat_Center_off"), i);
        RibbonPiece& right = at(S("Cat_Right_off"), i);
        RibbonPiece& caption = at(S("Cat_Caption"), i);
        RibbonPiece& mouse = at(S("CatMouse"), i);
        mouse.place.moveLeft(left.place.left());
        caption.text = cat.Caption;
        caption.tag = cat.ID;
        sizeLabel(caption);
        centre.place.moveLeft(left.place.left() + left.place.width());
        // Buttons are laid out before the category's own width is settled, because their total
        // width takes part in deciding it.
        const int w = layoutCategoryButtons(cat.ID, roundHalfEven(centre.place.left()), i);
        // layoutCategoryButtons may have grown the sets: take the references again.
        RibbonPiece& c2 = at(S("Cat_Center_off"), i);
        RibbonPiece& cap2 = at(S("Cat_Caption"), i);
        const double middle =
            cat.DlgButton ? cap2.place.width() + at(S("Cat_Dlg"), i).place.width() : cap2.place.width();
        c2.place.setWidth(middle);
        // The centre is as wide as the caption, plus the launcher if there is one, or as the
        // buttons if they need more. A caption of 750 and a launcher of 225 make 975; buttons of
        // 1200 win, and the caption moves in by (1200 - 750) / 2 = 225.
        if (c2.place.width() < w) {
            c2.place.setWidth(w);
            cap2.place.moveLeft(c2.place.left() + (c2.place.width() - cap2.place.width()) / 2);
        } else {
            cap2.place.moveLeft(c2.place.left());
        }
        RibbonPiece& r2 = at(S("Cat_Right_off"), i);
        r2.place.moveLeft(c2.place.left() + c2.place.width());
        RibbonPiece& centreOn = at(S("Cat_Center_on"), i);
        centreOn.place.setWidth(c2.place.width());
        centreOn.place.moveLeft(c2.place.left());
        at(S("Cat_Left_on"), i).place.moveLeft(at(S("Cat_Left_off"), i).place.left());
        at(S("Cat_Right_on"), i).place.moveLeft(r2.place.left());
        RibbonPiece& m2 = at(S("CatMouse"), i);
        m2.place.setWidth(at(S("Cat_Left_off"), i).place.width() + r2.place.width() + c2.place.width());
        for (const char* set : {"Cat_Caption", "Cat_Center_off", "Cat_Left_off", "Cat_Right_off", "CatMouse"})
            show(S(set), i, true);
        // The hover frame is raised over the resting one, then the caption, with the mouse area
        // above them all.
        for (const char* set : {"Cat_Center_off", "Cat_Left_off", "Cat_Right_off", "Cat_Center_on",
                                "Cat_Left_on", "Cat_Right_on", "Cat_Caption", "CatMouse"})
            toFront(S(set), i);
        RibbonPiece& dlg = at(S("Cat_Dlg"), i);
        // The launcher reaches 15 twips into the right end and stops 60 above its bottom. With the
        // design sizes its top is 360 + 1335 - (210 + 60) = 1425.
        dlg.place.moveLeft(r2.place.left() - dlg.place.width() + 15);
        dlg.place.moveTop(r2.place.top() + r2.place.height() - (dlg.place.height() + 60));
        for (const char* set : {"Cat_Dlg_on", "Cat_Dlg_over"}) {
            RibbonPiece& p = at(S(set), i);
            p.place.moveTopLeft(dlg.place.topLeft());
            p.visible = false;
        }
        dlg.visible = cat.DlgButton;
        // Raised above CatMouse, which would otherwise take every hit meant for the launcher. Each
        // later state also covers the one before it.
        for (const char* set : {"Cat_Dlg", "Cat_Dlg_on", "Cat_Dlg_over"})
            toFront(S(set), i);
        (void)left;
        (void)centre;
        (void)right;
        (void)caption;
        (void)mouse;
    }

    // Buttons are raised after all the categories, so ButMouse wins over CatMouse where they
    // overlap. Within a button the pressed frame lies over the hovered one, with icon, caption,
    // arrow and mouse area above both.
    for (int j = 0; j <= highestMember(S("ButMouse")); ++j) {
        for (const char* set : {"Button_left", "Button_right", "Button_center", "Button_left_over",
                                "Button_right_over", "Button_center_over"}) {
            show(S(set), j, false);
            toFront(S(set), j);
        }
        for (const char* set : {"Button_Icon", "Button_Caption", "Glip_off", "Glip_on", "ButMouse"})
            toFront(S(set), j);
    }
}

// Places the category's buttons in table order, side by side from startLeft, and returns the width
// they take up together in twips.
int RibbonBar::layoutCategoryButtons(const QString& catId, int startLeft, int catIndex) {
    std::vector<RibbonButton> list;
    for (const RibbonButton& b : buttons_)
        if (b.SubCat == catId) list.push_back(b);
    for (const char* set : {"Button_left", "Button_center", "Button_right"})
        show(S(set), 0, false);
    // Member numbers run on across categories. Member 0 always exists, so the first button gets 1;
    // if the first category has three buttons, the second starts at 4.
    const int k0 = highestMember(S("ButMouse")) + 1;
    double total = 0;
    for (int n = 0; n < int(list.size()); ++n) {
        const RibbonButton& b = list[size_t(n)];
        const int k = k0 + n;
        for (const char* set : kButtonSets)
            create(S(set), k);
        // create() has already grown these sets up to k, so the at() calls in the rest of this
        // pass do not move the pieces referred to here.
        RibbonPiece& mouse = at(S("ButMouse"), k);
        RibbonPiece& left = at(S("Button_left"), k);
        RibbonPiece& centre = at(S("Button_center"), k);
        RibbonPiece& right = at(S("Button_right"), k);
        RibbonPiece& caption = at(S("Button_Caption"), k);
        RibbonPiece& icon = at(S("Button_Icon"), k);
        RibbonPiece& glipOff = at(S("Glip_off"), k);
        RibbonPiece& glipOn = at(S("Glip_on"), k);
        mouse.tag = b.ID;
        // dispatchMove() reads this number back to light up the category around a hovered button,
        // while the mouse area's tag carries the id for ButtonClick.
        centre.tag = QString::number(catIndex);
        const double top = at(S("Cat_Left_off"), 0).place.top() + 60;
        mouse.place.moveTop(top);
        for (const char* set : {"Button_left", "Button_center", "Button_right", "Button_left_over",
                                "Button_center_over", "Button_right_over"})
            at(S(set), k).place.moveTop(top);
        // The first button starts at the category's centre; the others follow the previous mouse
        // area after a gap of 30 twips, or 2 pixels.
        const double x =
            n == 0 ? double(startLeft)
                   : at(S("ButMouse"), k - 1).place.left() + at(S("ButMouse"), k - 1).place.width() + 30;
        mouse.place.moveLeft(x);
        left.place.moveLeft(x);
        at(S("Button_left_over"), k).place.moveLeft(x);
        centre.place.moveLeft(left.place.left() + left.place.width());
        at(S("Button_center_over"), k).place.moveLeft(centre.place.left());
        caption.text = b.Caption;
        sizeLabel(caption);
        icon.picture = b.Picture;
        // Without a picture the icon has no size, so the caption moves up to where the icon would
        // start.
        icon.place.setSize(b.Picture.isNull() ? QSizeF(0, 0)
                                              : QSizeF(b.Picture.width() * kTwipsPerPixel,
                                                       b.Picture.height() * kTwipsPerPixel));
        if (buttonCenter_) {
            // In a centre 990 high, an icon of 480 and a caption of 165 leave 345 free, so the
            // icon starts 172.5 down. With an arrow below, half a caption height is kept back for
            // it: (345 - 82.5) / 2 = 131.25.
            const double freeRoom = centre.place.height() - (icon.place.height() + caption.place.height());
            if (b.More)
                icon.place.moveTop(centre.place.top() + (freeRoom - caption.place.height() / 2) / 2);
            else
                icon.place.moveTop(centre.place.top() + freeRoom / 2);
        } else {
            icon.place.moveTop(centre.place.top() + 90);
        }
        caption.place.moveTop(icon.place.top() + icon.place.height());
        // The arrow is centred in a band as high as the caption, directly below it: for a caption
        // of 165 and an arrow of 60 the extra drop is 52.5.
        glipOff.place.moveTop(caption.place.top() + caption.place.height() +
                              (caption.place.height() - glipOff.place.height()) / 2);
        glipOn.place.moveTop(glipOff.place.top());
        double content = 0;
        // The wider of caption and icon sets the content width and the other is centred on it. A
        // caption of 600 over an icon of 480 moves the icon in by 60; with ends of 45 the button
        // is 690 wide.
        if (caption.place.width() > icon.place.width()) {
            caption.place.moveLeft(centre.place.left());
            icon.place.moveLeft(caption.place.left() + (caption.place.width() - icon.place.width()) / 2);
            content = caption.place.width();
        } else {
            icon.place.moveLeft(centre.place.left());
            caption.place.moveLeft(icon.place.left() + (icon.place.width() - caption.place.width()) / 2);
            content = icon.place.width();
        }
        glipOff.place.moveLeft(caption.place.left() + (caption.place.width() - glipOn.place.width()) / 2);
        glipOn.place.moveLeft(glipOff.place.left());
        centre.place.setWidth(content);
        at(S("Button_center_over"), k).place.setWidth(content);
        right.place.moveLeft(centre.place.left() + centre.place.width());
        at(S("Button_right_over"), k).place.moveLeft(right.place.left());
        mouse.place.setWidth(left.place.width() + centre.place.width() + right.place.width());
        mouse.toolTip = b.ToolTip;
        icon.visible = caption.visible = mouse.visible = true;
        if (b.More) {
            glipOff.visible = true;
            toFront(S("Glip_off"), k);
            toFront(S("Glip_on"), k);
        }
        total += mouse.place.width() + 30;
    }
    // Takes off the gap after the last button: two buttons of 690 give 2 * 720 - 30 = 1410. With
    // no buttons the result is -30, which the caller's comparison turns into the caption's width.
    return roundHalfEven(total - 30);
}

// ---- hover and clicks --------------------------------------------------------------------------------

void RibbonBar::highlightTab(int index) {
    auto clear = [this](int j) {
        if (shown(S("Tab_center_over"), j))
            for (const char* set : {"Tab_center_over", "Tab_left_over", "Tab_right_over"})
                show(S(set), j, false);
    };
    const int last = highestMember(S("TabMouse"));
    // A negative index means that no tab is hovered, so the frames are cleared everywhere. The
    // category and button versions follow the same convention.
    if (index < 0) {
        for (int j = 0; j <= last; ++j)
            clear(j);
        return;
    }
    for (int j = 0; j < index; ++j)
        clear(j);
    // The selected tab already shows its own frame and gets no hover frame on top.
    if (!shown(S("Tab_center"), index))
        for (const char* set : {"Tab_center_over", "Tab_left_over", "Tab_right_over"})
            show(S(set), index, true);
    for (int j = index + 1; j <= last; ++j)
        clear(j);
}

void RibbonBar::highlightCategory(int index) {
    auto clear = [this](int j) {
        // Cat_Center_on stands for the whole hover state, so categories that are not lit are
        // skipped.
        if (!shown(S("Cat_Center_on"), j)) return;
        for (const char* set : {"Cat_Center_on", "Cat_Left_on", "Cat_Right_on"})
            show(S(set), j, false);
        if (shown(S("Cat_Dlg"), j)) {
            show(S("Cat_Dlg_on"), j, false);
            show(S("Cat_Dlg_over"), j, false);
        }
    };
    const int last = highestMember(S("CatMouse"));
    if (index < 0) {
        for (int j = 0; j <= last; ++j)
            clear(j);
        return;
    }
    for (int j = 0; j < index; ++j)
        clear(j);
    for (const char* set : {"Cat_Center_on", "Cat_Left_on", "Cat_Right_on"})
        show(S(set), index, true);
    // Lights the launcher but takes back its hovered look, which dispatchMove() puts on again if
    // the pointer is on the launcher itself.
    if (shown(S("Cat_Dlg"), index)) {
        show(S("Cat_Dlg_on"), index, true);
        show(S("Cat_Dlg_over"), index, false);
    }
    for (int j = index + 1; j <= last; ++j)
        clear(j);
}

void RibbonBar::highlightButton(int index) {
    auto clear = [this](int j) {
        if (!shown(S("Button_center"), j)) return;
        for (const char* set : {"Button_left", "Button_right", "Button_center"})
            show(S(set), j, false);
        if (shown(S("Glip_off"), j)) show(S("Glip_on"), j, false);
    };
    const int last = highestMember(S("ButMouse"));
    if (index < 0) {
        for (int j = 0; j <= last; ++j)
            clear(j);
        return;
    }
    for (int j = 0; j < index; ++j)
        clear(j);
    if (!shown(S("Button_left"), index)) {
        for (const char* set : {"Button_left", "Button_center", "Button_right"})
            show(S(set), index, true);
        // Glip_off is visible only on buttons with More, so its visibility decides whether there
        // is an arrow to light.
        if (shown(S("Glip_off"), index)) show(S("Glip_on"), index, true);
    }
    for (int j = index + 1; j <= last; ++j)
        clear(j);
}

void RibbonBar::selectTab(int i) {
    // Hover frames go first, because highlightTab() does not put one on a selected tab and the
    // clicked tab is about to become one.
    highlightTab(-1);
    auto unselect = [this](int j) {
        for (const char* set : {"Tab_center", "Tab_left", "Tab_right"})
            show(S(set), j, false);
        if (exists(S("Tab_caption"), j)) at(S("Tab_caption"), j).foreColor = colourOf(tabForeColor_);
    };
    for (int j = 0; j < i; ++j)
        unselect(j);
    at(S("Tab_caption"), i).foreColor = colourOf(selectedTabForeColor_);
    for (const char* set : {"Tab_center", "Tab_left", "Tab_right"})
        show(S(set), i, true);
    for (int j = i + 1; j <= highestMember(S("TabMouse")); ++j)
        unselect(j);
    if (i >= tabCount()) return;
    // buildCurrentTab() picks categories by currentTab_, so the id has to be set before the call.
    currentTab_ = tabs_[size_t(i)].ID;
    buildCurrentTab();
    update();
    // The copy keeps id and caption alive while the connected slots run, even if one of them adds
    // a tab and the table moves in memory.
    const RibbonTab tab = tabs_[size_t(i)];
    emit TabClick(tab.ID, tab.Caption);
}

// Takes a point in twips and returns the visible piece with the highest stacking number, or a hit
// with a negative index if there is none. The strip is left out of the search and tried only when
// nothing else matches.
RibbonBar::Hit RibbonBar::hitTest(QPointF t) const {
    Hit best;
    qint64 bestZ = -1;
    for (const auto& [name, set] : sets_) {
        if (name == QLatin1String("Barra2") || name == QLatin1String("BarraLeft") ||
            name == QLatin1String("BarraRight"))
            continue;
        for (int i = 0; i < int(set.size()); ++i) {
            const auto& p = set[size_t(i)];
            if (!p || !p->visible || !p->place.contains(t)) continue;
            if (p->z > bestZ) {
                bestZ = p->z;
                best = {name, i};
            }
        }
    }
    if (best.index < 0) {
        // The strip and its ends lie below everything.
        for (const char* name : {"BarraRight", "BarraLeft", "Barra2"})
            if (shown(S(name), 0) && piece(S(name), 0)->place.contains(t)) return {S(name), 0};
    }
    return best;
}

void RibbonBar::dispatchMove(const Hit& hit) {
    const QString& s = hit.set;
    if (s == QLatin1String("Barra2") || s == QLatin1String("BarraLeft") || s == QLatin1String("BarraRight")) {
        highlightTab(-1);
        highlightCategory(-1);
        highlightButton(-1);
    } else if (s == QLatin1String("TabMouse")) {
        highlightTab(hit.index);
        highlightCategory(-1);
        highlightButton(-1);
    } else if (s == QLatin1String("CatMouse") || s == QLatin1String("Cat_Dlg")) {
        highlightTab(-1);
        highlightCategory(hit.index);
        highlightButton(-1);
    } else if (s == QLatin1String("Cat_Dlg_on")) {
        highlightTab(-1);
        highlightCategory(hit.index);
        highlightButton(-1);
        // The launcher reacts in steps: a lit category shows Cat_Dlg_on, a move over that shows
        // Cat_Dlg_over, and clickItem() accepts only the latter. A move over Cat_Dlg_over matches
        // no branch, so the look stays. highlightCategory() hides Cat_Dlg_over, so this line must
        // come after it.
        show(S("Cat_Dlg_over"), hit.index, true);
    } else if (s == QLatin1String("ButMouse")) {
        highlightTab(-1);
        // A button lies inside its category, which stays lit along with it; without a centre
        // piece, -1 clears the categories instead.
        highlightCategory(
            piece(S("Button_center"), hit.index) ? piece(S("Button_center"), hit.index)->tag.toInt() : -1);
        highlightButton(hit.index);
    }
}

void RibbonBar::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitTest(event->position() * kTwipsPerPixel);
    dispatchMove(hit);
    const RibbonPiece* p = hit.set == QLatin1String("ButMouse") ? piece(hit.set, hit.index) : nullptr;
    // Only buttons have a tip here; elsewhere the empty string removes the last one.
    setToolTip(p ? p->toolTip : QString());
    update();
}

void RibbonBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = hitTest(event->position() * kTwipsPerPixel);
    // The mark makes the stored name differ from any set name, so the comparison on release fails
    // for other mouse buttons. The tests with startsWith() still match, so the pressed look
    // appears for those buttons too.
    pressed_.set += event->button() == Qt::LeftButton ? QString() : QStringLiteral("#"); // not a click
    if (pressed_.set.startsWith(QLatin1String("ButMouse")))
        for (const char* set : {"Button_left_over", "Button_center_over", "Button_right_over"})
            show(S(set), pressed_.index, true);
    update();
}

void RibbonBar::mouseReleaseEvent(QMouseEvent* event) {
    const Hit hit = hitTest(event->position() * kTwipsPerPixel);
    const Hit down = pressed_;
    pressed_ = {};
    // The pressed look comes off the button that was pressed, wherever the pointer is released.
    if (down.set.startsWith(QLatin1String("ButMouse")))
        for (const char* set : {"Button_left_over", "Button_center_over", "Button_right_over"})
            show(S(set), down.index, false);
    update();
    // A click needs the left button and the same piece at press and release; dragging off before
    // letting go cancels it.
    if (event->button() != Qt::LeftButton || down.set != hit.set || down.index != hit.index) return;
    clickItem(hit);
}

void RibbonBar::clickItem(const Hit& hit) {
    if (hit.set == QLatin1String("TabMouse")) {
        selectTab(hit.index);
    } else if (hit.set == QLatin1String("Cat_Dlg_over")) {
        // The category's id and text were stored in its caption piece by buildCurrentTab().
        const RibbonPiece* c = piece(S("Cat_Caption"), hit.index);
        if (c) emit CatClick(c->tag, c->text);
    } else if (hit.set == QLatin1String("ButMouse")) {
        const RibbonPiece* m = piece(S("ButMouse"), hit.index);
        const RibbonPiece* c = piece(S("Button_Caption"), hit.index);
        if (m && c) emit ButtonClick(m->tag, c->text);
    }
}

// The stops of the arrow keys: visible tabs first, then the visible buttons of the current tab.
// Button members start at 1, as 0 is the pattern. Category launchers are not among them.
std::vector<RibbonBar::Hit> RibbonBar::keyItems() const {
    std::vector<Hit> items;
    for (int i = 0; i < tabCount(); ++i)
        if (shown(S("TabMouse"), i)) items.push_back({S("TabMouse"), i});
    std::vector<Hit> buttons;
    for (int i = 1; i <= highestMember(S("ButMouse")); ++i)
        if (shown(S("ButMouse"), i)) buttons.push_back({S("ButMouse"), i});
    // Ordered by left edge, as seen on the strip.
    std::stable_sort(buttons.begin(), buttons.end(), [this](const Hit& a, const Hit& b) {
        return piece(a.set, a.index)->place.left() < piece(b.set, b.index)->place.left();
    });
    items.insert(items.end(), buttons.begin(), buttons.end());
    return items;
}

QString RibbonBar::keyItem() const {
    const std::vector<Hit> items = keyItems();
    if (items.empty()) return {};
    // keyItem_ can be out of date after a tab change, when the list may have become shorter, so it
    // is clamped at each use.
    const Hit& hit = items[size_t(std::clamp(keyItem_, 0, int(items.size()) - 1))];
    if (hit.set == QLatin1String("TabMouse")) return QStringLiteral("tab:") + tabs_[size_t(hit.index)].ID;
    return QStringLiteral("button:") + piece(hit.set, hit.index)->tag;
}

void RibbonBar::showKeyItem() {
    const std::vector<Hit> items = keyItems();
    if (items.empty() || !hasFocus()) return;
    keyItem_ = std::clamp(keyItem_, 0, int(items.size()) - 1);
    const Hit& hit = items[size_t(keyItem_)];
    // Treats the key item as if the mouse were over it, so keys and pointer share the same hover
    // frames.
    dispatchMove(hit);
    const RibbonPiece* p = piece(hit.set, hit.index);
    QString tip = p ? p->toolTip : QString();
    if (hit.set == QLatin1String("TabMouse")) tip = tabs_[size_t(hit.index)].Caption;
    // The tip hangs from the middle of the piece's lower edge. Dividing by 15 turns twips into the
    // widget pixels that mapToGlobal() expects.
    if (p && !tip.isEmpty())
        QToolTip::showText(mapToGlobal(QPointF(p->place.center().x(), p->place.bottom()).toPoint() / 15), tip,
                           this);
    else
        QToolTip::hideText();
    update();
}

void RibbonBar::keyPressEvent(QKeyEvent* event) {
    const std::vector<Hit> items = keyItems();
    // Keys with modifiers are left to QWidget, but the keypad flag is tolerated, so arrows and
    // Enter on the number pad work too.
    if (items.empty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int count = int(items.size());
    keyItem_ = std::clamp(keyItem_, 0, count - 1);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding count - 1 steps back without going negative: with five items, 0 becomes 4.
        keyItem_ = (keyItem_ + count - 1) % count;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        keyItem_ = (keyItem_ + 1) % count;
        break;
    case Qt::Key_Home:
        keyItem_ = 0;
        break;
    case Qt::Key_End:
        keyItem_ = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down clicks once; its repeats are still accepted, but do nothing more than
        // refresh the item.
        if (!event->isAutoRepeat()) {
            const Hit hit = items[size_t(keyItem_)];
            // A tab selected keeps the keys on it; its buttons come after the tabs.
            clickItem(hit);
        }
        event->accept();
        // Selecting a tab rebuilds the buttons, so the items are gathered again here instead of
        // using the list from above.
        showKeyItem();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    showKeyItem();
}

void RibbonBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    showKeyItem();
}

void RibbonBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The hover frames may have come from the keys, and no mouse move would follow to clear them.
    highlightTab(-1);
    highlightCategory(-1);
    highlightButton(-1);
    QToolTip::hideText();
    update();
}

void RibbonBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is not a click: only the pressed look follows it.
    pressed_ = {};
    event->accept();
}

int RibbonBar::buttonMember(const QString& id) const {
    // Finds buttons of the laid-out tab only; an id from another tab, or an unknown one, gives -1.
    // With duplicate ids the first member wins.
    for (int i = 1; i <= highestMember(S("ButMouse")); ++i)
        if (const RibbonPiece* p = piece(S("ButMouse"), i); p && p->visible && p->tag == id) return i;
    return -1;
}

// In widget pixels: a centre at 525, 915 twips gives 35, 61. A missing piece gives the point 0, 0.
QPoint RibbonBar::centreOf(const QString& set, int index) const {
    const RibbonPiece* p = piece(set, index);
    if (!p) return {};
    const QPointF c = p->place.center() / kTwipsPerPixel;
    return c.toPoint();
}

// ---- painting -----------------------------------------------------------------------------------------

void RibbonBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colourOf(backColor_));
    // From here the painter works in twips, so pieces can be drawn with their stored places.
    p.scale(1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
    auto drawPiece = [&](const RibbonPiece& piece) {
        if (!piece.visible) return;
        if (piece.label) {
            if (piece.text.isEmpty() || piece.pointSize <= 0) return;
            p.save();
            // Undoes the twip scale, because the font size is in pixels and would otherwise shrink
            // to a fifteenth.
            p.scale(kTwipsPerPixel, kTwipsPerPixel);
            p.setFont(labelFont(piece.pointSize));
            p.setPen(piece.foreColor.isValid() ? piece.foreColor : QColor(Qt::black));
            const QRectF r(piece.place.topLeft() / kTwipsPerPixel, piece.place.size() / kTwipsPerPixel);
            // Four extra pixels on the right leave room for text that draws slightly wider than
            // measured. As the text is centred, they also shift it 2 pixels to the right.
            p.drawText(r.adjusted(0, 0, 4, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QString(piece.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            p.restore();
            return;
        }
        if (!piece.picture.isNull()) p.drawImage(piece.place, piece.picture);
    };
    for (const char* name : {"Barra2", "BarraLeft", "BarraRight"})
        if (const RibbonPiece* b = piece(S(name), 0)) {
            // Works on a copy so that the stored width survives. In a widget narrower than the
            // strip's 2048 pixels the picture is squeezed to the widget's width; in a wider one
            // the strip ends there and the fill colour shows beyond it.
            RibbonPiece copy = *b;
            if (copy.place.width() > width() * kTwipsPerPixel && name == std::string_view("Barra2"))
                copy.place.setWidth(width() * kTwipsPerPixel);
            drawPiece(copy);
        }
    std::vector<const RibbonPiece*> order;
    for (const auto& [name, set] : sets_) {
        if (name.startsWith(QLatin1String("Barra"))) continue;
        for (const auto& piece : set)
            if (piece && piece->visible) order.push_back(&*piece);
    }
    // Lowest number first, so later pieces cover earlier ones, matching the choice hitTest()
    // makes.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->z < b->z; });
    for (const RibbonPiece* piece : order)
        drawPiece(*piece);
    // Where the keys stand, framed as a focused button is.
    if (hasFocus()) {
        const std::vector<Hit> items = keyItems();
        if (!items.empty()) {
            const Hit& hit = items[size_t(std::clamp(keyItem_, 0, int(items.size()) - 1))];
            if (const RibbonPiece* key = piece(hit.set, hit.index)) {
                // Back to pixels, so that the dotted line is one pixel wide. drawRect() reaches
                // one pixel past the rectangle's size, hence 3 off the right and bottom against 2
                // on the other sides: the inset comes out even.
                p.resetTransform();
                const QRect r =
                    QRectF(key->place.topLeft() / kTwipsPerPixel, key->place.size() / kTwipsPerPixel)
                        .toRect()
                        .adjusted(2, 2, -3, -3);
                p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
        }
    }
}

} // namespace uicontrols
