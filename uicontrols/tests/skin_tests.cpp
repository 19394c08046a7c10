#include "TestSupport.h"

#include "uicontrols/windowskin/SkinTitleBar.h"

#include "host/ControlHost.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "host/tests/ShownMessages.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using uicontrols::SkinTitleBar;

namespace {

// A host window that counts its close handling and may refuse to close.
class TestHost : public QWidget {
public:
    int closes = 0;
    int shows = 0;
    bool refuse = false;

protected:
    void showEvent(QShowEvent* e) override {
        ++shows;
        QWidget::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

QColor ole(host::OleColor c) {
    return host::toQColor(c);
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::app();
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }

    // A 480 x 160-pixel host (7200 x 2400 twips) built from a design holding `properties`.
    SkinTitleBar* load(const QJsonObject& properties, bool show = true, int widthTwips = 7200,
                       int heightTwips = 2400) {
        host_ = std::make_unique<TestHost>();
        const QJsonObject skin{{"class", "Torvane.SkinTitleBar"},
                               {"name", "SkinTitleBar1"},
                               {"left", 0},
                               {"top", 0},
                               {"width", widthTwips},
                               {"height", 390},
                               {"properties", properties}};
        const QJsonObject root{{"name", "Form6"},
                               {"width", widthTwips},
                               {"height", heightTwips},
                               {"controls", QJsonArray{skin}}};
        EXPECT_TRUE(host::FormLoader::loadFromJson(host_.get(), QJsonDocument(root).toJson()).ok);
        host_->move(100, 100);
        if (show) host_->show();
        skin_ = host_->findChild<SkinTitleBar*>(QStringLiteral("SkinTitleBar1"));
        EXPECT_NE(skin_, nullptr);
        return skin_;
    }

    QColor strip(int x, int y) const { return QColor(skin_->stripImage().pixel(x, y)); }
    QColor gradientRow(int y) const {
        const auto g = uicontrols::CreateGradientPicture(1, 26, false, skin_->colors().CaptionTopColor,
                                                         skin_->colors().FrameColor, uicontrols::GradientRgb);
        return QColor(g.picture.pixel(0, y));
    }
    int wp() const { return skin_->width(); }
    // Strip position of a point given in twips from the right edge and from the top.
    QPoint fromRight(int a, int b) const { return QPoint(wp() - a / 15, b / 15); }

    std::unique_ptr<TestHost> host_;
    SkinTitleBar* skin_ = nullptr;
};

} // namespace

TEST_F(SkinTest, SettingsFromTheDesign) {
    // The control panel stores only its font: everything else takes the defaults.
    load({{"font", QJsonObject{{"$font", "MS Sans Serif,8.25"}}}});
    EXPECT_EQ(skin_->Caption(), QStringLiteral("SkinTitleBar1"));
    EXPECT_EQ(skin_->Style(), 0);
    EXPECT_EQ(skin_->ForeColor(), 0u);
    EXPECT_TRUE(skin_->ShowMinimiseButton() && skin_->ShowMaximiseButton() && skin_->ShowCloseButton());
    EXPECT_EQ(skin_->Font().name, QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(skin_->Font().size, 8); // no size stored: 8, whatever the stored font says
    EXPECT_EQ(skin_->geometry(), QRect(0, 0, 480, 26));
    EXPECT_TRUE(host_->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Style 1 without a stored text colour draws black text; keys match without regard to case.
    load({{"caption", "Carpetas"},
          {"style", 1},
          {"fontsize", 12},
          {"showminimisebutton", false},
          {"SHOWMAXIMISEBUTTON", false}});
    EXPECT_EQ(skin_->Caption(), QStringLiteral("Carpetas"));
    EXPECT_EQ(skin_->ForeColor(), 0u);
    EXPECT_EQ(skin_->colors().CaptionTopColor, 0x9E9794u);
    EXPECT_DOUBLE_EQ(skin_->Font().size, 12);
    EXPECT_FALSE(skin_->ShowMinimiseButton());
    EXPECT_FALSE(skin_->ShowMaximiseButton());
    EXPECT_TRUE(skin_->ShowCloseButton());
    // Hidden buttons are not drawn: their border pixels show the gradient.
    EXPECT_EQ(strip(wp() - 99, 10), gradientRow(10)); // minimise's outer left column
    EXPECT_EQ(strip(wp() - 67, 10), gradientRow(10)); // maximise's
    EXPECT_EQ(strip(wp() - 35, 10), ole(0x221443));   // close's outer left column
}

TEST_F(SkinTest, StyleAtRunTimeSetsTheCaptionColour) {
    load({{"style", 1}, {"forecolor", 16777215}});
    EXPECT_EQ(skin_->ForeColor(), 0xFFFFFFu);
    QSignalSpy notices(skin_, &SkinTitleBar::propertyChanged);
    skin_->setStyle(0);
    EXPECT_EQ(skin_->ForeColor(), 0u);
    EXPECT_EQ(skin_->colors().FrameColor, 0xEAD1B9u);
    skin_->setForeColor(0x00FF00);
    skin_->setStyle(2); // no such style: colours and text colour stay
    EXPECT_EQ(skin_->ForeColor(), 0x00FF00u);
    EXPECT_EQ(skin_->colors().FrameColor, 0xEAD1B9u);
    skin_->setStyle(1);
    EXPECT_EQ(skin_->ForeColor(), 0xFFFFFFu);
    ASSERT_EQ(notices.count(), 4);
    EXPECT_EQ(notices[0].first().toString(), QStringLiteral("Style"));
}

TEST_F(SkinTest, DesignIsWrittenBackInOrderWithoutDefaults) {
    load({{"caption", "Logueo"},
          {"style", 1},
          {"forecolor", 16777215},
          {"fontsize", 8.25},
          {"showclosebutton", false}});
    host::PropertyBag bag;
    skin_->writeProperties(bag);
    // The font equals the container's: not written.
    EXPECT_EQ(bag.keys(), (QStringList{"Caption", "FontBold", "ForeColor", "FontItalic", "FontSize",
                                       "FontStrikethru", "FontUnderline", "ShowCloseButton", "Style"}));
    EXPECT_DOUBLE_EQ(bag.readDouble("FontSize", 0), double(8.25f));
    EXPECT_FALSE(bag.readBool("ShowCloseButton", true));

    skin_->setShowSystemTrayIcon(true);
    EXPECT_TRUE(skin_->setTransparencyLevel(QStringLiteral("40")));
    bag.clear();
    skin_->writeProperties(bag);
    EXPECT_TRUE(bag.contains(QStringLiteral("ShowSytemTrayIcon"))); // the key as the designs spell it
    EXPECT_EQ(bag.readInt("TransparencyLevel", 0), 40);

    // Read back into a fresh instance: the same settings.
    TestHost other;
    auto* copy = new SkinTitleBar(&other);
    copy->setObjectName(QStringLiteral("SkinTitleBar1"));
    copy->readProperties(bag, host::Ambient());
    EXPECT_EQ(copy->Caption(), QStringLiteral("Logueo"));
    EXPECT_TRUE(copy->ShowSystemTrayIcon());
    EXPECT_EQ(copy->TransparencyLevel(), QStringLiteral("40"));
    EXPECT_DOUBLE_EQ(copy->Font().size, double(8.25f));
}

TEST_F(SkinTest, TransparencyLevelAndSemiTransparency) {
    load({});
    EXPECT_FALSE(skin_->setTransparencyLevel(QStringLiteral("abc")));
    EXPECT_EQ(skin_->TransparencyLevel(), QStringLiteral("15"));
    EXPECT_FALSE(skin_->setTransparencyLevel(QStringLiteral("40000")));
    EXPECT_TRUE(skin_->setTransparencyLevel(QStringLiteral("15.5")));
    EXPECT_EQ(skin_->TransparencyLevel(), QStringLiteral("16"));
    EXPECT_TRUE(skin_->setTransparencyLevel(QStringLiteral("16.5")));
    EXPECT_EQ(skin_->TransparencyLevel(), QStringLiteral("16"));

    struct Case {
        int perc, result, alpha;
    };
    const Case cases[] = {{0, 0, 255}, {15, 0, 217}, {50, 0, 128}, {100, 0, 0}, {101, 1, -1}, {-1, 1, -1}};
    for (const Case& c : cases) {
        host_->setWindowOpacity(0.5);
        EXPECT_EQ(skin_->MakeSemiTransparent(host_.get(), c.perc), c.result) << c.perc;
        // Window opacity is kept in 256 steps.
        const double expected = c.alpha < 0 ? 0.5 : c.alpha / 255.0; // out of range: untouched
        EXPECT_NEAR(host_->windowOpacity(), expected, 0.5 / 255) << c.perc;
    }
    EXPECT_EQ(skin_->MakeSemiTransparent(nullptr, 20), 2);

    // Turned on, the host is made transparent; turned off, it stays as it was.
    host_->setWindowOpacity(1.0);
    skin_->setTransparency(true); // at the level 16 set above: 84 % of 255 is 214.2
    EXPECT_NEAR(host_->windowOpacity(), 214 / 255.0, 1e-6);
    skin_->setTransparency(false);
    EXPECT_NEAR(host_->windowOpacity(), 214 / 255.0, 1e-6);
}

TEST_F(SkinTest, CornersFrameAndRegion) {
    load({{"style", 1}});
    const QColor key = ole(uicontrols::kCornerKeyColor), outline = ole(0x000000);
    const int keys[5] = {5, 3, 2, 1, 1};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < keys[y]; ++x) {
            EXPECT_EQ(strip(x, y), key) << x << "," << y;
            EXPECT_EQ(strip(wp() - 1 - x, y), key) << "right " << x << "," << y;
            EXPECT_FALSE(skin_->windowRegion().contains(QPoint(x, y)));
            EXPECT_FALSE(skin_->windowRegion().contains(QPoint(wp() - 1 - x, y)));
        }
        EXPECT_NE(strip(keys[y], y), key);
        EXPECT_TRUE(skin_->windowRegion().contains(QPoint(keys[y], y)));
    }
    for (QPoint p : {QPoint(3, 1), QPoint(4, 1), QPoint(2, 2), QPoint(1, 3), QPoint(1, 4)}) {
        EXPECT_EQ(strip(p.x(), p.y()), outline);
        EXPECT_EQ(strip(wp() - 1 - p.x(), p.y()), outline);
    }
    EXPECT_TRUE(skin_->windowRegion().contains(QPoint(240, 100)));

    // The frame: four pixels along the left, right and bottom edges of the host.
    const QImage& frame = skin_->hostDrawing();
    const auto& c = skin_->colors();
    const int w = host_->width(), h = host_->height();
    EXPECT_EQ(QColor(frame.pixel(0, 80)), ole(c.FrameOuterColor));
    EXPECT_EQ(QColor(frame.pixel(1, 80)), ole(c.FrameHighlightColor));
    EXPECT_EQ(QColor(frame.pixel(3, 80)), ole(c.FrameColor));
    EXPECT_EQ(QColor(frame.pixel(w - 1, 80)), ole(c.FrameOuterColor));
    EXPECT_EQ(QColor(frame.pixel(w - 2, 80)), ole(c.FrameShadowColor));
    EXPECT_EQ(QColor(frame.pixel(w - 4, 80)), ole(c.FrameColor));
    EXPECT_EQ(QColor(frame.pixel(200, h - 1)), ole(c.FrameOuterColor));
    EXPECT_EQ(QColor(frame.pixel(200, h - 2)), ole(c.FrameShadowColor));
    EXPECT_EQ(QColor(frame.pixel(200, h - 4)), ole(c.FrameColor));
    EXPECT_EQ(qAlpha(frame.pixel(200, 80)), 0);

    // On the screen: the corners are cut, the strip and frame show.
    const QImage shown = skin_->renderHost();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(shown.pixel(3, 1)), outline);
    EXPECT_EQ(QColor(shown.pixel(1, 80)), ole(c.FrameHighlightColor));

    // Maximised: no key colour, a plain region, the two-window glyph.
    host_->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(host_->isMaximized());
    EXPECT_TRUE(skin_->windowRegion().isEmpty());
    EXPECT_NE(strip(0, 0), key);
    EXPECT_EQ(strip(wp() - 855 / 15, 12), ole(0xFFFFFF)); // front window's top face row (b 180)
    host_->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(skin_->windowRegion().isEmpty());
}

TEST_F(SkinTest, ButtonLooksFollowTheirFlags) {
    load({}); // style 0
    const auto& c = skin_->colors();
    // Style 0 corner pixels; style 1 keeps the gradient there.
    EXPECT_EQ(strip(wp() - 99, 5), ole(uicontrols::kButtonCornerColor));
    EXPECT_EQ(strip(wp() - 35, 5), ole(uicontrols::kCloseCornerColor));
    EXPECT_EQ(strip(wp() - 98, 5), ole(c.ButtonBorderColor));
    // Maximise glyph outline top row: corner colour in style 0.
    EXPECT_EQ(strip(wp() - 56, 9), ole(uicontrols::kGlyphCornerColor));

    const QImage before = skin_->stripImage();
    uitest::move(skin_, fromRight(1260, 150), Qt::NoButton); // over minimise
    EXPECT_TRUE(skin_->buttonFlags().MinimiseHover);
    EXPECT_EQ(strip(wp() - 90, 7), ole(c.ButtonHoverFaceColor));
    EXPECT_EQ(strip(wp() - 95, 13), ole(c.ButtonHoverGradient[0]));
    // Only the pixels inside the minimise box changed.
    const QImage after = skin_->stripImage();
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ASSERT_TRUE(x >= wp() - 99 && x <= wp() - 70 && y >= 5 && y <= 21) << x << "," << y;
            }

    // Press close, slide onto maximise: close keeps its pressed face, maximise shows hover.
    uitest::move(skin_, fromRight(300, 150), Qt::NoButton);
    uitest::press(skin_, fromRight(300, 150));
    EXPECT_TRUE(skin_->buttonFlags().ClosePressed);
    EXPECT_EQ(strip(wp() - 20, 7), ole(c.ClosePressedFaceColor));
    uitest::move(skin_, fromRight(780, 150));
    EXPECT_TRUE(skin_->buttonFlags().MaximiseHover);
    EXPECT_FALSE(skin_->buttonFlags().MaximisePressed); // the press is under way already
    EXPECT_EQ(strip(wp() - 20, 7), ole(c.ClosePressedFaceColor));
    EXPECT_EQ(strip(wp() - 50, 7), ole(c.ButtonHoverFaceColor));
    uitest::release(skin_, fromRight(780, 150));
    EXPECT_EQ(host_->closes, 0);
    EXPECT_EQ(strip(wp() - 20, 7), ole(c.CloseFaceColor));

    // Leaving the strip restores every button.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(skin_, &leave);
    EXPECT_EQ(skin_->buttonFlags(), SkinTitleBar::ButtonFlags{});
    EXPECT_EQ(strip(wp() - 50, 7), ole(c.ButtonFaceColor));
}

TEST_F(SkinTest, CloseButtonUnloadsTheHost) {
    load({});
    const QPoint close = fromRight(300, 150);
    // Released outside the zone: nothing.
    uitest::move(skin_, close, Qt::NoButton);
    uitest::press(skin_, close);
    uitest::move(skin_, {200, 12});
    uitest::release(skin_, {200, 12});
    EXPECT_EQ(host_->closes, 0);
    EXPECT_FALSE(skin_->mouseIsDown());

    // Refused by the host: the host stays and the skin goes on working.
    host_->refuse = true;
    uitest::move(skin_, close, Qt::NoButton);
    uitest::press(skin_, close);
    uitest::release(skin_, close);
    EXPECT_EQ(host_->closes, 1);
    EXPECT_TRUE(host_->isVisible());
    EXPECT_FALSE(skin_->unloading());
    EXPECT_TRUE(skin_->hoverTracking());

    host_->refuse = false;
    uitest::move(skin_, close, Qt::NoButton);
    uitest::press(skin_, close);
    uitest::release(skin_, close);
    EXPECT_EQ(host_->closes, 2);
    EXPECT_FALSE(host_->isVisible());
    EXPECT_TRUE(skin_->unloading());
    EXPECT_FALSE(skin_->hoverTracking());

    // Shown again, the host is loaded anew and the skin lays itself out again.
    host_->show();
    EXPECT_FALSE(skin_->unloading());
    EXPECT_TRUE(skin_->captionPainted());
}

TEST_F(SkinTest, TheHostShowsAndIsPaintedOnlyWhenTheProgramShowsIt) {
    // Loading the design, whatever it stores, never puts the host on the screen.
    const QJsonObject designs[] = {
        {},
        {{"caption", "Cuenta Corriente"}, {"maxheight", 2400}, {"maxwidth", 7200}},
        {{"transparency", true}, {"transparencylevel", 200}, {"style", 2}},
    };
    for (const QJsonObject& design : designs) {
        load(design, false);
        EXPECT_FALSE(host_->isVisible());
        EXPECT_EQ(host_->shows, 0);
        EXPECT_TRUE(host_->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Nothing of the host's size is painted for a window nobody sees yet, resized or not.
        host_->resize(500, 200);
        EXPECT_TRUE(skin_->hostDrawing().isNull());
        host_->show();
        EXPECT_TRUE(host_->isVisible());
        EXPECT_EQ(host_->shows, 1);
        EXPECT_TRUE(skin_->captionPainted());
        // The size the host shows with (the design's size limits apply at its load).
        ASSERT_EQ(skin_->hostDrawing().size(), host_->size());
        EXPECT_EQ(QColor(skin_->hostDrawing().pixel(0, 80)), ole(skin_->colors().FrameOuterColor));
        EXPECT_EQ(QColor(skin_->hostDrawing().pixel(host_->width() - 1, 80)),
                  ole(skin_->colors().FrameOuterColor));
    }

    // Resized while hidden, the frame follows the new size at the next showing.
    host_->hide();
    host_->resize(420, 180);
    host_->show();
    EXPECT_EQ(skin_->hostDrawing().size(), QSize(420, 180));
    EXPECT_EQ(QColor(skin_->hostDrawing().pixel(419, 80)), ole(skin_->colors().FrameOuterColor));
}

TEST_F(SkinTest, HiddenButtonsDoNotAct) {
    load({{"showminimisebutton", false}, {"showmaximisebutton", false}});
    const QRect before = host_->geometry();
    for (int a : {1260, 780}) {
        uitest::move(skin_, fromRight(a, 150), Qt::NoButton);
        uitest::press(skin_, fromRight(a, 150));
        uitest::release(skin_, fromRight(a, 150));
    }
    EXPECT_FALSE(host_->isMinimized());
    EXPECT_FALSE(host_->isMaximized());
    EXPECT_EQ(host_->geometry(), before);
    // A double click without the maximise button puts the host into the normal state.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(100, 12),
                    QPointF(host_->mapToGlobal(QPoint(100, 12))), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(skin_, &dbl);
    EXPECT_FALSE(host_->isMaximized());
}

TEST_F(SkinTest, MaximiseButtonAndDoubleClick) {
    load({});
    auto clickMaximise = [&] {
        uitest::move(skin_, fromRight(780, 150), Qt::NoButton);
        uitest::press(skin_, fromRight(780, 150));
        uitest::release(skin_, fromRight(780, 150));
        QApplication::processEvents();
    };
    clickMaximise();
    EXPECT_TRUE(host_->isMaximized());
    clickMaximise();
    EXPECT_FALSE(host_->isMaximized());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(100, 12),
                    QPointF(host_->mapToGlobal(QPoint(100, 12))), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(skin_, &dbl);
    QApplication::processEvents();
    EXPECT_TRUE(host_->isMaximized());

    // With a height limit the host only takes its maximum size, every time.
    load({{"maxheight", 6000}});
    EXPECT_EQ(host_->height(), 400); // a host with limits opens at its maximum size
    host_->resize(480, 200);
    clickMaximise();
    EXPECT_EQ(host_->height(), 400);
    EXPECT_FALSE(host_->isMaximized());
    clickMaximise();
    EXPECT_EQ(host_->height(), 400);
    EXPECT_EQ(host_->width(), 480);
}

TEST_F(SkinTest, MinimiseButton) {
    load({});
    uitest::move(skin_, fromRight(1260, 150), Qt::NoButton);
    uitest::press(skin_, fromRight(1260, 150));
    uitest::release(skin_, fromRight(1260, 150));
    QApplication::processEvents();
    EXPECT_TRUE(host_->isMinimized());
}

TEST_F(SkinTest, DraggingByTheStrip) {
    load({});
    const QPoint origin = host_->pos();
    const int limitX = wp() - 100; // x < W - 1500 twips starts a drag
    struct Case {
        QPoint at;
        bool drags;
    };
    const Case cases[] = {{{limitX - 1, 13}, true},
                          {{limitX, 13}, false},
                          {{200, 2}, false},
                          {{200, 25}, true},
                          {{200, 26 - 1}, true}};
    for (const Case& c : cases) {
        host_->move(origin);
        const QPoint g = host_->mapToGlobal(c.at);
        uitest::mouseAt(skin_, QEvent::MouseButtonPress, c.at, g, Qt::LeftButton, Qt::LeftButton);
        uitest::mouseAt(skin_, QEvent::MouseMove, c.at, g + QPoint(30, 40), Qt::NoButton, Qt::LeftButton);
        uitest::mouseAt(skin_, QEvent::MouseButtonRelease, c.at, g + QPoint(30, 40), Qt::LeftButton,
                        Qt::NoButton);
        // Pressed in the top margin (y 30 twips), the press resizes from the top edge instead.
        EXPECT_EQ(host_->x(), origin.x() + (c.drags ? 30 : 0)) << c.at.x() << "," << c.at.y();
        if (c.drags) {
            EXPECT_EQ(host_->y(), origin.y() + 40);
        }
        EXPECT_EQ(host_->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(SkinTest, ResizingFromTheEdges) {
    load({});
    host_->setGeometry(200, 100, 480, 160);
    // Left edge below the strip: the left side follows, the right edge stays put.
    QPoint g = host_->mapToGlobal(QPoint(2, 100));
    uitest::mouseAt(host_.get(), QEvent::MouseButtonPress, {2, 100}, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {2, 100}, QPoint(180, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(180, 100, 500, 160));
    // Never narrower than twice the margin through the left edge.
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {2, 100}, QPoint(675, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(180, 100, 500, 160));
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {2, 100}, QPoint(660, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(660, 100, 20, 160));
    uitest::mouseAt(host_.get(), QEvent::MouseButtonRelease, {2, 100}, QPoint(660, g.y()), Qt::LeftButton,
                    Qt::NoButton);
    EXPECT_FALSE(skin_->mouseIsDown());

    // The second click of a double click on the edge is no press: nothing follows the mouse.
    host_->setGeometry(200, 100, 480, 160);
    g = host_->mapToGlobal(QPoint(2, 100));
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        const bool down = type != QEvent::MouseButtonRelease;
        uitest::mouseAt(host_.get(), type, {2, 100}, g, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton);
    }
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {2, 100}, QPoint(180, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(200, 100, 480, 160));
    EXPECT_FALSE(skin_->mouseIsDown());
    uitest::mouseAt(host_.get(), QEvent::MouseButtonRelease, {2, 100}, QPoint(180, g.y()), Qt::LeftButton,
                    Qt::NoButton);

    // Bottom-right corner: both edges follow.
    host_->setGeometry(200, 100, 480, 160);
    g = host_->mapToGlobal(QPoint(478, 158));
    uitest::mouseAt(host_.get(), QEvent::MouseButtonPress, {478, 158}, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {478, 158}, QPoint(750, 330), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(200, 100, 550, 230));
    EXPECT_EQ(skin_->width(), 550); // the strip follows the host's width
    uitest::mouseAt(host_.get(), QEvent::MouseButtonRelease, {478, 158}, QPoint(750, 330), Qt::LeftButton,
                    Qt::NoButton);

    // Top-left corner, pressed on the strip: the cursor goes to the top edge at the offset of the
    // press (one pixel in), and both the left and the top edge follow it.
    host_->setGeometry(200, 100, 480, 160);
    g = host_->mapToGlobal(QPoint(1, 1));
    uitest::mouseAt(skin_, QEvent::MouseButtonPress, {1, 1}, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(skin_, QEvent::MouseMove, {1, 1}, QPoint(190, 80), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(host_->geometry(), QRect(190, 80, 491, 180));
    uitest::mouseAt(skin_, QEvent::MouseButtonRelease, {1, 1}, QPoint(190, 80), Qt::LeftButton, Qt::NoButton);
}

TEST_F(SkinTest, ResizeStopsAtTheLimits) {
    load({{"maxwidth", 8000}, {"minheight", 1800}});
    host_->setGeometry(200, 100, 480, 160);
    QPoint g = host_->mapToGlobal(QPoint(478, 100));
    uitest::mouseAt(host_.get(), QEvent::MouseButtonPress, {478, 100}, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {478, 100}, QPoint(200 + 540, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->width(), host::twipsToPixels(8000)); // past 8005 twips: set to the limit exactly
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {478, 100}, QPoint(200 + 600, g.y()), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->width(), host::twipsToPixels(8000)); // the gesture has ended
    uitest::mouseAt(host_.get(), QEvent::MouseButtonRelease, {478, 100}, QPoint(800, g.y()), Qt::LeftButton,
                    Qt::NoButton);

    // Below the minimum height the next pass sets it.
    g = host_->mapToGlobal(QPoint(100, 158));
    uitest::mouseAt(host_.get(), QEvent::MouseButtonPress, {100, 158}, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(host_.get(), QEvent::MouseMove, {100, 158}, QPoint(g.x(), 100 + 60), Qt::NoButton,
                    Qt::LeftButton);
    EXPECT_EQ(host_->height(), 120);
    uitest::mouseAt(host_.get(), QEvent::MouseButtonRelease, {100, 158}, QPoint(g.x(), 160), Qt::LeftButton,
                    Qt::NoButton);
}

TEST_F(SkinTest, PointerShapesOverTheEdges) {
    load({});
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {{240, 100}, Qt::ArrowCursor},   {{2, 100}, Qt::SizeHorCursor},     {{472, 100}, Qt::SizeHorCursor},
        {{240, 158}, Qt::SizeVerCursor}, {{478, 158}, Qt::SizeFDiagCursor}, {{2, 158}, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        uitest::move(host_.get(), c.at, Qt::NoButton);
        EXPECT_EQ(host_->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    // Over the strip's top rows and its top corners.
    uitest::move(skin_, {240, 1}, Qt::NoButton);
    EXPECT_EQ(host_->cursor().shape(), Qt::SizeVerCursor);
    uitest::move(skin_, {1, 1}, Qt::NoButton);
    EXPECT_EQ(host_->cursor().shape(), Qt::SizeFDiagCursor);
    uitest::move(skin_, {478, 1}, Qt::NoButton);
    EXPECT_EQ(host_->cursor().shape(), Qt::SizeBDiagCursor);
    uitest::move(skin_, {240, 12}, Qt::NoButton);
    EXPECT_EQ(host_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SkinTest, EveryResizeDocksTheStrip) {
    load({});
    skin_->setGeometry(10, 40, 100, 100);
    EXPECT_EQ(skin_->geometry(), QRect(0, 0, 480, 26));
    host_->resize(600, 300);
    EXPECT_EQ(skin_->geometry(), QRect(0, 0, 600, 26));
    EXPECT_EQ(skin_->stripImage().size(), QSize(600, 26));
    EXPECT_EQ(skin_->hostDrawing().size(), QSize(600, 300));
}

TEST_F(SkinTest, IconOnTheStrip) {
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    load({});
    skin_->setIcon(red);
    EXPECT_TRUE(skin_->DisplayIcon());
    EXPECT_FALSE(host_->windowIcon().isNull());
    EXPECT_EQ(strip(4, 4), QColor(Qt::red));
    EXPECT_EQ(strip(19, 19), QColor(Qt::red));
    EXPECT_NE(strip(20, 20), QColor(Qt::red));

    // A stored icon reaches only the strip.
    host::PropertyBag bag;
    bag.write(QStringLiteral("Icon"), red);
    bag.write(QStringLiteral("DisplayIcon"), true);
    TestHost other;
    other.resize(480, 160);
    auto* skin = new SkinTitleBar(&other);
    skin->readProperties(bag, host::Ambient());
    EXPECT_TRUE(other.windowIcon().isNull());
    EXPECT_EQ(QColor(skin->stripImage().pixel(10, 10)), QColor(Qt::red));
}

TEST_F(SkinTest, TrayMenuItems) {
    load({});
    QSignalSpy executed(skin_, &SkinTitleBar::Execute);
    skin_->trayCallback(SkinTitleBar::kTrayRightButtonUp); // no item ever added
    ASSERT_EQ(executed.count(), 1);
    EXPECT_EQ(executed[0].first().toInt(), 0);
    EXPECT_FALSE(skin_->trayMenuOpen());

    skin_->AddSysTrayItem(10, QStringLiteral("Mostrar"), true, false, SkinTitleBar::ItemEnabled);
    skin_->AddSysTrayItem(11, QStringLiteral("-"), false, true, SkinTitleBar::ItemEnabled);
    skin_->AddSysTrayItem(12, QStringLiteral("Iniciar con el sistema"), false, true,
                          SkinTitleBar::ItemGreyed);
    QMenu* menu = skin_->trayMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menu->defaultAction(), items[0]);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[2]->isEnabled());

    skin_->AmendSysTrayItem(10, true, false, SkinTitleBar::ItemEnabled); // not checked: unchanged
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_EQ(menu->defaultAction(), items[0]);
    skin_->AmendSysTrayItem(10, false, true, SkinTitleBar::ItemDisabled);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(menu->defaultAction(), nullptr);
    EXPECT_FALSE(items[0]->isEnabled());
    skin_->AmendSysTrayItem(12, false, false, SkinTitleBar::ItemEnabled);
    EXPECT_TRUE(items[2]->isEnabled());
    skin_->AmendSysTrayItem(99, true, true, 0); // no such item: nothing

    // Picking an item reports its command after the menu closes.
    QTimer::singleShot(50, [menu] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    QTimer::singleShot(2000, menu, &QMenu::close); // never hang the run
    skin_->trayCallback(SkinTitleBar::kTrayRightButtonUp);
    ASSERT_EQ(executed.count(), 2);
    EXPECT_EQ(executed[1].first().toInt(), 12);

    // Closing the host destroys the menu.
    host_->close();
    EXPECT_EQ(skin_->trayMenu(), nullptr);
    EXPECT_TRUE(skin_->unloading());
}

TEST_F(SkinTest, TrayDoubleClickHidesAndShows) {
    load({});
    skin_->trayCallback(SkinTitleBar::kTrayLeftDoubleClick);
    EXPECT_FALSE(host_->isVisible());
    EXPECT_TRUE(host_->windowState().testFlag(Qt::WindowMinimized));
    skin_->trayCallback(SkinTitleBar::kTrayLeftDoubleClick);
    EXPECT_TRUE(host_->isVisible());
    EXPECT_FALSE(host_->windowState().testFlag(Qt::WindowMinimized));
    skin_->trayCallback(512); // any other message: nothing
    EXPECT_TRUE(host_->isVisible());
}

TEST_F(SkinTest, TrayIconOnlyAtLoadAndExplainedWhereThereIsNoTray) {
    load({{"ShowSytemTrayIcon", true}, {"caption", "Agenda"}});
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        ASSERT_NE(skin_->trayIcon(), nullptr);
        EXPECT_EQ(skin_->trayIcon()->toolTip(), QStringLiteral("Agenda"));
    } else {
        EXPECT_EQ(skin_->trayIcon(), nullptr);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("área de notificación")));
    }
    // Turned on after the load: no icon and no message.
    load({});
    host::MessageBoxes::clearShown();
    skin_->setShowSystemTrayIcon(true);
    EXPECT_EQ(skin_->trayIcon(), nullptr);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST_F(SkinTest, HostKeepsSeeingItsOwnEvents) {
    // A filter the host installed on itself before its design was loaded still sees what the skin
    // takes part in.
    struct Counter : QObject {
        int resizes = 0, closes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) ++resizes;
            if (e->type() == QEvent::Close) ++closes;
            return false;
        }
    } counter;
    TestHost form;
    form.installEventFilter(&counter);
    const QByteArray json = R"({"name":"Form2","width":7200,"height":2400,"controls":[
        {"class":"Torvane.SkinTitleBar","name":"SkinTitleBar1","left":0,"top":0,"width":7200,"height":390,
         "properties":{"caption":"Clientes","style":1}}]})";
    ASSERT_TRUE(host::FormLoader::loadFromJson(&form, json).ok);
    form.show();
    form.resize(500, 200);
    EXPECT_GE(counter.resizes, 1);
    form.close();
    EXPECT_EQ(counter.closes, 1);
    EXPECT_EQ(form.closes, 1);
}

TEST_F(SkinTest, DragEndingInTheTopMarginPutsTheCursorOnTheTopEdge) {
    load({});
    host_->move(100, 100);
    const QPoint at(200, 3); // 45 twips down: a drag, yet inside the 75-twip top margin
    const QPoint g = host_->mapToGlobal(at);
    uitest::mouseAt(skin_, QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton);
    uitest::mouseAt(skin_, QEvent::MouseMove, at, g + QPoint(10, 20), Qt::NoButton, Qt::LeftButton);
    uitest::mouseAt(skin_, QEvent::MouseButtonRelease, at, g + QPoint(10, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host_->pos(), QPoint(110, 120));
    EXPECT_EQ(QCursor::pos(), QPoint(110 + 200, 120));
}
