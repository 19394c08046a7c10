/*
 * Checks the picture table, the creation of controls from a stored JSON design, and the property
 * page that gives a button its pictures. The design test goes through the registered class names
 * and then finds the finished widgets by object name. The page test works on one live button and
 * follows which choices reach it at once and which wait for apply. Each test calls app() before it
 * makes a widget, since Qt needs the application object first.
 */
#include "IconIndexPage.h"
#include "ImageList.h"
#include "Registration.h"
#include "TestSupport.h"
#include "XPButton.h"
#include "XPText.h"

#include <QComboBox>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qkxp;
using namespace qkxp::test;

// Positions run from 1 to 162, so 0 and 163 are the nearest misses on either side and must give a
// null image, as must an unknown key. Key case does not matter: BGXP1 and bgxp1 are both found.
TEST(ImageListTest, PositionsKeysAndKinds) {
    app();
    EXPECT_EQ(ImageList::count(), 162);
    EXPECT_EQ(ImageList::picture(QStringLiteral("question")), ImageList::picture(64));
    EXPECT_EQ(ImageList::picture(QStringLiteral("BGXP1")).size(), QSize(800, 600));
    EXPECT_EQ(ImageList::positionOf(QStringLiteral("bgxp1")), 162);
    EXPECT_TRUE(ImageList::picture(0).isNull());
    EXPECT_TRUE(ImageList::picture(163).isNull());
    EXPECT_TRUE(ImageList::picture(QStringLiteral("nothing")).isNull());
    const struct {
        int position;
        QSize size;
        bool icon;
    } cases[] = {{1, {32, 32}, true},     {21, {31, 31}, true},   {72, {32, 32}, true},
                 {73, {16, 16}, true},    {126, {32, 32}, true},  {123, {16, 16}, true},
                 {150, {16, 16}, true},   {151, {32, 36}, false}, {156, {36, 36}, false},
                 {152, {133, 61}, false}, {160, {75, 65}, false}, {161, {800, 600}, false}};
    for (const auto& c : cases) {
        const QImage img = ImageList::picture(c.position);
        EXPECT_EQ(img.size(), c.size) << c.position;
        EXPECT_EQ(isIconPicture(img), c.icon) << c.position;
    }
}

TEST(HostingTest, WindowsCreateTheControlsByClassNameFromTheirDesign) {
    app();
    registerControls();
    QWidget form;
    // One class name is in mixed case and the other in lower case, and both have to be found.
    const QByteArray json = R"({"name":"Form5","width":6000,"height":3000,"controls":[
      {"class":"QKXPCntrl.XPButton","name":"XPButton12","left":150,"top":150,"width":1725,"height":615,
       "tooltip":"Guarda el registro",
       "properties":{"btype":3,"tx":"&Guardar","enab":false,"font":"Verdana,8.25","coltype":1,"focusr":true,
                     "bcol":16777215,"bcolo":16777215,"fcol":0,"fcolo":16711680,"mcol":12632256,"mptr":0,
                     "umcol":true,"soft":false,"picpos":0,"ngrey":false,"fx":2,"hand":false,"check":false,
                     "value":false}},
      {"class":"qkxpcntrl.xptext","name":"XPText1","left":150,"top":900,"width":1800,"height":375,
       "properties":{"maxlength":50,"alignment":2,"text":"0"}}]})";
    const host::FormLoadResult r = host::FormLoader::loadFromJson(&form, json);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.unknownClasses.isEmpty());
    auto* button = form.findChild<XPButton*>(QStringLiteral("XPButton12"));
    ASSERT_NE(button, nullptr);
    // Designs store twips, 15 to the pixel: 150 / 15 = 10, 1725 / 15 = 115 and 615 / 15 = 41.
    EXPECT_EQ(button->geometry(), QRect(10, 10, 115, 41));
    EXPECT_EQ(button->caption(), QStringLiteral("&Guardar"));
    EXPECT_EQ(button->buttonType(), WindowsXP);
    EXPECT_EQ(button->specialEffect(), cbEngraved);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Guarda el registro"));
    auto* box = form.findChild<XPText*>(QStringLiteral("XPText1"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    EXPECT_EQ(box->maxLength(), 50);
    EXPECT_EQ(box->alignment(), 2);

    // Shown, the button paints its design: the XP frame colour on its edge.
    form.show();
    QCoreApplication::processEvents();
    // The design stored enab as false, so the button is enabled before its normal frame colour is
    // sampled at the left edge.
    button->setEnabled(true);
    EXPECT_EQ(pixelAt(button->surface(), 0, 20), 0x733C00u);
}

TEST(IconIndexPageTest, CellsListsAndApply) {
    app();
    XPButton button;
    button.readProperties(host::PropertyBag{}, host::Ambient{});
    IconIndexPage page;
    EXPECT_EQ(page.cell(7)->toolTip(), QStringLiteral("Index No: 7"));
    EXPECT_EQ(page.cell(144)->icon().availableSizes().value(0), ImageList::picture(144).size());
    EXPECT_EQ(IconIndexPage::cellRectTwips(1), QRect(180, 210, 480, 480));
    EXPECT_EQ(IconIndexPage::cellRectTwips(65), QRect(4590, 210, 360, 480));
    EXPECT_EQ(IconIndexPage::cellRectTwips(144), QRect(7890, 210, 360, 480));
    // Cell 126 lies off the grid: with rows 540 twips apart, the seventh would start at 210 + 6 *
    // 540 = 3450, and this cell is 30 lower.
    EXPECT_EQ(IconIndexPage::cellRectTwips(126), QRect(7920, 3480, 360, 480));
    EXPECT_EQ(IconIndexPage::cellRectTwips(143), QRect(8790, 210 + 540 * 7, 360, 480));
    EXPECT_EQ(page.positionList()->currentIndex(), -1);

    page.setTarget(&button);
    page.apply(); // nothing picked, nothing selected: nothing changes
    EXPECT_TRUE(button.pictureNormal().isNull());
    EXPECT_EQ(button.picturePosition(), 0);

    page.cell(12)->click(); // the picture changes at once, before Apply
    EXPECT_EQ(button.pictureNormal(), ImageList::picture(12));
    EXPECT_TRUE(page.isChanged());
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand; the position must then change without apply.
    page.positionList()->setCurrentIndex(4);
    emit page.positionList()->activated(4);
    EXPECT_EQ(button.picturePosition(), cbBackground);
    // No activated signal is sent here, so the effect has to be picked up by apply.
    page.effectList()->setCurrentIndex(3);
    page.apply();
    EXPECT_EQ(button.specialEffect(), cbShadowed);
    EXPECT_EQ(button.imageIndex(), 0); // the page never sets the index
}
