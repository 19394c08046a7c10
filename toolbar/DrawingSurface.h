#pragma once
// A drawing surface that keeps what was drawn on it between repaints (the toolbar's main strip
// and its chevron popup). Painting goes into its canvas; the widget shows the canvas. It reports
// the mouse the way the control expects: moves, presses, releases, a click (left button released
// over the surface) and a double click, with the classic button and shift codes and pixel
// coordinates. The toolbar's own strip takes the keys too: it tells of each key pressed while it
// has the focus, and of the focus coming and going.

#include <QImage>
#include <QWidget>

namespace qktoolbar {

class DrawingSurface : public QWidget {
    Q_OBJECT
public:
    DrawingSurface(const QString& objectName, QWidget* parent, Qt::WindowFlags flags = {});

    // The canvas, sized to the surface (contents are kept only while the size stays the same).
    [[nodiscard]] QImage& canvas();
    [[nodiscard]] const QImage& canvasImage() const { return canvas_; }
    // The picture the surface shows after being cleared (the rebuilt background).
    [[nodiscard]] QImage& backgroundSnapshot() { return snapshot_; }

signals:
    void mouseMoved(float x, float y, int button, int shift);
    void mousePressed(float x, float y, int button, int shift);
    void mouseReleased(float x, float y, int button, int shift);
    void clicked();
    void doubleClicked();
    // A key pressed on the surface; the receiver accepts the event where it used the key.
    void keyPressed(QKeyEvent* event);
    void focusChanged(bool in, Qt::FocusReason reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QImage canvas_;
    QImage snapshot_;
    bool leftPressed_ = false;
    bool afterDoubleClick_ = false;
};

} // namespace qktoolbar
