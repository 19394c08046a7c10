/*
 * Checks QKBtn through its public face: defaults of a new instance, the stored design with its
 * hand pointer key, where the picture lands beside the caption, and the identifiers sent with its
 * events. The fixture prepares a parent window and the ambient name and font that a new button
 * takes over. Designs are checked by writing one button into a bag, altering the bag and reading
 * it into another.
 */
#include "uicontrols/qkbtn/QKBtn.h"

#include "TestApp.h"
#include "host/PropertyBag.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using uicontrols::QKBtn;

namespace {

class QKBtnTest : public ::testing::Test {
protected:
    void SetUp() override {
        buttontest::ensureApp();
        host = std::make_unique<QWidget>();
        host->resize(300, 200);
        amb.displayName = QStringLiteral("QKBtn1");
        amb.font = host::OleFont{QStringLiteral("Tahoma"), 8.25};
    }
    // Follows the path of a newly placed control, initProperties, not that of a stored one; its
    // caption and font therefore come from the ambient values. The parent owns the result.
    QKBtn* fresh() {
        auto* b = new QKBtn(host.get());
        b->initProperties(amb);
        b->setGeometry(0, 0, 100, 30);
        return b;
    }
    std::unique_ptr<QWidget> host;
    host::Ambient amb;
};

} // namespace

TEST_F(QKBtnTest, NewInstanceAndVersion) {
    QKBtn* b = fresh();
    EXPECT_EQ(QKBtn::version(), QStringLiteral("2.0.6 B"));
    EXPECT_EQ(b->buttonType(), qkxp::Windows32);
    EXPECT_EQ(b->colorScheme(), qkxp::UseWindows);
    EXPECT_EQ(b->backColor(), host::translateColor(0x8000000Fu)); // the system button face as RGB
    EXPECT_EQ(b->backOver(), b->backColor());
    EXPECT_EQ(b->foreColor(), host::translateColor(0x80000012u));
    EXPECT_EQ(b->foreOver(), b->foreColor());
    EXPECT_EQ(b->maskColor(), 0xC0C0C0u);
    EXPECT_EQ(b->caption(), QStringLiteral("QKBtn1"));
    EXPECT_EQ(b->oleFont().name, QStringLiteral("Tahoma"));
    EXPECT_FALSE(b->HandPointer());
    EXPECT_EQ(b->hwnd(), b);
}

TEST_F(QKBtnTest, StoredDesignHandAndNoImageIndex) {
    QKBtn* b = fresh();
    host::PropertyBag bag;
    b->writeProperties(bag);
    const QStringList keys = bag.keys();
    EXPECT_FALSE(keys.contains(QStringLiteral("ImageIndex")));
    const int hand = int(keys.indexOf(QStringLiteral("HAND")));
    // A missing key gives index -1, and index 0 would leave no key before it; stopping here keeps
    // the lookup of hand - 1 in range.
    ASSERT_GE(hand, 1);
    EXPECT_EQ(keys[hand - 1], QStringLiteral("FX"));
    EXPECT_EQ(keys[hand + 1], QStringLiteral("CHECK"));
    // The fallback is the opposite of the expected value, so a missing key cannot pass for a
    // stored False.
    EXPECT_FALSE(bag.readBool(QStringLiteral("HAND"), true));

    // A stored "HAND" True reads back whole: the hand shows and the keys after it are read.
    bag.write(QStringLiteral("HAND"), true);
    bag.write(QStringLiteral("CHECK"), true);
    bag.write(QStringLiteral("VALUE"), true);
    // Planted to show that a stored ImageIndex is not carried over into the next write.
    bag.write(QStringLiteral("ImageIndex"), 5);
    QKBtn* c = fresh();
    c->readProperties(bag, amb);
    EXPECT_TRUE(c->HandPointer());
    EXPECT_EQ(c->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(c->checkBoxBehaviour());
    EXPECT_TRUE(c->value());
    host::PropertyBag again;
    c->writeProperties(again);
    EXPECT_TRUE(again.readBool(QStringLiteral("HAND"), false));
    EXPECT_FALSE(again.keys().contains(QStringLiteral("ImageIndex")));

    // Without "HAND": the arrow and no icon, whatever MPTR and MICON held.
    host::PropertyBag pointer = again;
    // The button still shows the hand from the previous read, so this read has to switch it off as
    // well as ignore the pointer and icon written below.
    pointer.remove(QStringLiteral("HAND"));
    pointer.write(QStringLiteral("MPTR"), 2);
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    pointer.write(QStringLiteral("MICON"), icon);
    c->readProperties(pointer, amb);
    EXPECT_FALSE(c->HandPointer());
    EXPECT_EQ(c->mousePointer(), 1);
    EXPECT_TRUE(c->mouseIcon().isNull());

    // The set notices "HAND" only.
    QSignalSpy notices(c, &QKBtn::propertyChanged);
    // The hand is already off at this point, yet the assignment still raises its notice.
    c->setHandPointer(false);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("HAND"));
}

TEST_F(QKBtnTest, PictureBesideTheCaption) {
    QKBtn* b = fresh();
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    b->setCaption(QStringLiteral("Aceptar"));
    b->setPictureNormal(picture);
    // The expectations are functions because the caption's rectangle depends on the position and
    // can be read only after the new layout. For a 16-pixel picture in 100 × 30, centring gives x
    // = 42 and y = 7; the gap to the text is 4 pixels sideways and 2 above or below.
    const struct {
        int position;
        std::function<QPoint(const host::WinRect&)> expected;
    } cases[] = {
        {qkxp::cbLeft, [](const host::WinRect& t) { return QPoint(t.left - 16 - 4, (30 - 16) / 2); }},
        {qkxp::cbRight, [](const host::WinRect& t) { return QPoint(t.right + 4, (30 - 16) / 2); }},
        {qkxp::cbTop, [](const host::WinRect& t) { return QPoint((100 - 16) / 2, t.top - 16 - 2); }},
        {qkxp::cbBottom, [](const host::WinRect& t) { return QPoint((100 - 16) / 2, t.bottom + 2); }},
        {qkxp::cbBackground, [](const host::WinRect&) { return QPoint(42, 7); }},
    };
    for (const auto& c : cases) {
        b->setPicturePosition(c.position);
        EXPECT_EQ(b->pictureCorner(), c.expected(b->textRect())) << c.position;
    }
    b->setPicturePosition(qkxp::cbLeft);
    // A caption of blanks counts as none, so the picture is centred although the position is still
    // left.
    b->setCaption(QStringLiteral("   ")); // blank: centred
    EXPECT_EQ(b->pictureCorner(), QPoint(42, 7));
    // An unknown position leaves the picture where the last layout put it.
    b->setCaption(QStringLiteral("Aceptar"));
    // Taken once the real caption is back and the picture is at the left again, so falling back to
    // the centre would be noticed.
    const QPoint before = b->pictureCorner();
    b->setPicturePosition(5);
    EXPECT_EQ(b->pictureCorner(), before);
}

// MOUSEOUT and MouseOut are two signals that differ in case alone. Emitting the first also raises
// the second once, yet just three identifiers arrive for three emissions, so the forwarded signal
// adds none of its own.
TEST_F(QKBtnTest, EventIdentifiers) {
    QKBtn* b = fresh();
    QSignalSpy ids(b, &QKBtn::eventRaised);
    QSignalSpy out(b, &QKBtn::MouseOut);
    emit b->Click();
    emit b->MOUSEOUT();
    emit b->MouseOver();
    ASSERT_EQ(ids.count(), 3);
    EXPECT_EQ(ids[0][0].toInt(), -600);
    EXPECT_EQ(ids[1][0].toInt(), 8);
    EXPECT_EQ(ids[2][0].toInt(), 7);
    EXPECT_EQ(out.count(), 1);
}
