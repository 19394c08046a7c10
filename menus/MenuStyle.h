#pragma once
// The style a control gives the menus it draws: Qt's menu bar and popup menus ask it for item
// sizes and for painting, and it hands those requests to the control (which may pass them on to
// the control of the active MDI child). Requests the control does not take are left to the
// application's own style.

#include <QPointer>
#include <QProxyStyle>

class QAction;
class QMenu;
class QMenuBar;

namespace qkmenu {

class CtxMirthane;

class MenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit MenuStyle(CtxMirthane* owner);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    QPointer<CtxMirthane> owner_;
};

// The width Qt adds to a popup's item width for the shortcut texts of its items.
[[nodiscard]] int shortcutColumnWidth(const QMenu* menu);

} // namespace qkmenu
