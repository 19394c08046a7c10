#pragma once
// The common part of the two window-frame skins (XPForm and XPF): the picture pieces of the title
// bar and frame, their layout, the clipped-corner window region, stripping a host window of its
// own frame and centring it, and moving the host by its title bar.
//
// A skin is a child widget at the host window's top-left corner, as large as the host. Only its
// pieces are drawn and take the mouse (the widget's mask is the union of the shown pieces); the
// host's own surface and controls show through everywhere else.

#include "QkxpExport.h"

#include "host/EventInterceptor.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace qkxp {

// One piece of a skin: a picture stretched to the piece, and/or a one-line text.
class QKXP_EXPORT SkinPiece : public QWidget {
    Q_OBJECT
public:
    SkinPiece(const QString& name, QWidget* parent);

    void setPicture(const QImage& picture);
    [[nodiscard]] const QImage& picture() const { return picture_; }
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return text_; }
    void setTextColor(const QColor& c);
    [[nodiscard]] QColor textColor() const { return textColor_; }
    void setTextAlignment(Qt::Alignment a);
    // The piece's place in the skin's pixel units (which may hold halves); the widget stands at
    // the nearest whole pixels.
    void place(double left, double top, double width, double height);
    [[nodiscard]] const QRectF& placeF() const { return place_; }
    // Width of the text in the piece's font, in pixels.
    [[nodiscard]] int textWidth() const;

signals:
    void pressed(QMouseEvent* e);
    void moved(QMouseEvent* e);
    void released(QMouseEvent* e);
    void doubleClicked();
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QImage picture_;
    QString text_;
    QColor textColor_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignHCenter | Qt::AlignVCenter;
    QRectF place_;
    bool leftDown_ = false;
};

// The pictures of the skins, drawn once and shared.
struct SkinPictures {
    // Frame pieces in the order of the design's Image1..Image8 (active) and Image9..Image16.
    enum Frame { Title, TitleLeft, TitleRight, Left, Right, Bottom, BottomRight, BottomLeft, FrameCount };
    QImage active[FrameCount];
    QImage inactive[FrameCount];
    QImage cbClose[4], cbHelp[4], cbMin[5], cbMax[5], cbRestore[4];
    static const SkinPictures& get();
};

class QKXP_EXPORT FrameSkin : public QWidget, protected host::EventSink {
    Q_OBJECT
public:
    // 1695 x 615 twips.
    static constexpr int kMinWidth = 113, kMinHeight = 41;

    void RePos();
    void TransparentEdges();
    void ReTrans();
    // The clipped-corner region on a window, by that window's size (made at least the minimum).
    void ReTransObj(QWidget* object);
    [[nodiscard]] bool transparentEdges() const { return transparentEdges_; }

    // The region rectangles for a window w x h pixels: the top corners lose 5, 3, 2, 1, 1 pixels.
    [[nodiscard]] static QRegion clippedCornerRegion(int w, int h);
    // Strips a window's caption and sizing frame and centres it on its screen; the window ends
    // shown, or hidden with isHide.
    static void SetStyle(QWidget* form, bool isHide = false);
    // Topmost (-1), not topmost (0) or merely on top (any other value); shows the window.
    static void FormOnTop(QWidget* window, int topMost);

    [[nodiscard]] QWidget* boundHost() const { return host_; }
    [[nodiscard]] SkinPiece* piece(const QString& name) const;
    // Whether a skin is binding itself to this window right now: the window's size then passes
    // through the skin's intermediate steps (its caption height added, then its frame taken off),
    // which are no size the window asks for.
    [[nodiscard]] static bool isBinding(const QWidget* window);
    // The event a window is sent once a skin has bound itself to it.
    [[nodiscard]] static QEvent::Type boundEventType();

protected:
    // Marks the window as being bound for as long as the guard lives; at its end the window is
    // sent the bound event.
    class BindingGuard {
    public:
        explicit BindingGuard(QWidget* window);
        ~BindingGuard();
        BindingGuard(const BindingGuard&) = delete;
        BindingGuard& operator=(const BindingGuard&) = delete;

    private:
        QPointer<QWidget> window_;
        bool was_ = false;
    };

    FrameSkin(QWidget* parent, bool withHelpButton, Qt::Alignment captionAlignment);
    ~FrameSkin() override;

    // The skin's own rules inside the shared layout.
    [[nodiscard]] virtual double iconTopDivisor() const { return 2.0; }
    virtual void afterLayout() {}
    // A window's height once SetStyle has taken its caption off (365 twips, unless its BorderStyle
    // is 0).
    [[nodiscard]] static int styledHeight(const QWidget* form, int height);
    static void centreOnScreen(QWidget* form);
    // The topmost part of FormOnTop, leaving the window shown or hidden as it is.
    static void setTopMost(QWidget* window, int topMost);
    // A window's own caption, frame and topmost hints, changed where it stands: a window on the
    // screen is not taken off it to change them.
    static void restyle(QWidget* window, Qt::WindowFlags flags);
    void bindHost(QWidget* host);
    void releaseHost();
    void updateMask();
    void startMove(QMouseEvent* e);
    void continueMove(QMouseEvent* e);
    void endMove();
    [[nodiscard]] static int borderStyle(const QWidget* w);

    void resizeEvent(QResizeEvent* e) override;

    SkinPiece *titleLeft_, *title_, *titleRight_, *left_, *right_, *bottom_, *bottomLeft_, *bottomRight_;
    SkinPiece *caption2_, *caption1_, *titleIcon_;
    SkinPiece *closeButton_, *maximizeButton_, *minimizeButton_, *helpButton_ = nullptr;
    QPointer<QWidget> host_;
    host::EventInterceptor hostInterceptor_;

private:
    void applyMinimumSize(QWidget* w);
    bool transparentEdges_ = false;
    bool moving_ = false;
    QPoint moveStartGlobal_, moveStartHostPos_;
};

} // namespace qkxp
