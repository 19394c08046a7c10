/*
 * Draws one agenda task as a borderless picture window that looks like a handwritten paper note,
 * and runs its buttons, menu and closing animation. The constructor copies the shared NotaActual()
 * record, so that must hold the task before a note is created. It then tints the paper, writes the
 * text into it and has BuildNotePicture lay paper and hover buttons over the background for the
 * DesktopWidget to show. From then on the widget's mouse signals drive everything: entering or
 * leaving redraws the picture, while the close commands start a timer whose last frame closes and
 * deletes the window.
 */
#include "DesktopNote.h"

#include "AgendaSupport.h"
#include "AgendaWindow.h"
#include "DesktopWidget.h"
#include "WordWrap.h"
#include "host/OleColor.h"
#include "host/Twips.h"
#include "imaging/qt/QtBridge.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace agenda {

namespace {

const QString kMainData = QStringLiteral("MAIN");

QRect screenTwips(const QRect& px) {
    return QRect(QPoint(host::pixelsToTwips(px.left()), host::pixelsToTwips(px.top())),
                 QSize(host::pixelsToTwips(px.width()), host::pixelsToTwips(px.height())));
}

} // namespace

LinePlacement placeLine(bool rightHalf, int line) {
    if (!rightHalf) return {QPoint(40 + 5 * line, 121 + 30 * line), 16};
    return {QPoint(90 - 7 * line, 41 + 30 * line), -14};
}

// Pushes a note back inside the area; position, size and area must share one unit. With an area
// from 0 to 15360 and a note 4500 wide, x = 14000 would end at 18500, so it becomes 10860. The
// right and bottom checks run last, so a note larger than the area sticks out at the left or top.
QPoint placeNote(QPoint p, QSize note, const QRect& area) {
    if (p.x() < area.left()) p.setX(area.left());
    if (p.y() < area.top()) p.setY(area.top());
    // left() + width() is the true edge; QRect::right() is one less.
    if (p.x() + note.width() > area.left() + area.width()) p.setX(area.left() + area.width() - note.width());
    if (p.y() + note.height() > area.top() + area.height())
        p.setY(area.top() + area.height() - note.height());
    return p;
}

DesktopNote::DesktopNote(AgendaWindow* agenda) : QWidget(nullptr), agenda_(agenda) {
    setObjectName(QStringLiteral("Form97"));
    setWindowTitle(QStringLiteral("Nota"));
    // No border and no task-bar button.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // close() also destroys the note, so whoever keeps a pointer to it needs one that notices,
    // such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(host::twipsToPixels(4875), host::twipsToPixels(4425));
    // The first timer polls for the pointer having left the note; the second paces the closing,
    // four frames of 40 ms, about 160 ms in all.
    timer1_.setInterval(100);
    timer2_.setInterval(40);
    connect(&timer1_, &QTimer::timeout, this, &DesktopNote::hoverEnd);
    connect(&timer2_, &QTimer::timeout, this, &DesktopNote::closeFrame);

    menuPopUp_ = new QMenu(this);
    menuPopUp_->setObjectName(QStringLiteral("MenuPopUP"));
    connect(menuPopUp_->addAction(QStringLiteral("Editar")), &QAction::triggered, this, &DesktopNote::editar);
    connect(menuPopUp_->addAction(QStringLiteral("Copiar")), &QAction::triggered, this, &DesktopNote::copiar);
    menuPopUp_->addSeparator();
    visibleAction_ = menuPopUp_->addAction(QStringLiteral("Siempre Visible"));
    visibleAction_->setCheckable(true);
    connect(visibleAction_, &QAction::triggered, this, [this] {
        // Qt has already toggled a checkable action when triggered arrives. Undoing that lets
        // siempreVisible read the state from before the click.
        visibleAction_->setChecked(!visibleAction_->isChecked()); // the handler flips it itself
        siempreVisible();
    });
    menuPopUp_->addSeparator();
    connect(menuPopUp_->addAction(QStringLiteral("Cerrar")), &QAction::triggered, this, &DesktopNote::cerrar);

    // Every step goes on when one fails: a missing picture leaves its image empty.
    recursos_ = recursos();
    // A copy of its own: the shared record may be set to another task while this note stands.
    record_ = NotaActual();
    widget_ = new DesktopWidget(dataFolder(), this);
    (void)widget_->Client(this, QStringLiteral("LIB_TEST"));
    const qint64 back = record_.number(record_.BackColor);
    if (note_.LoadPicture_File(recurso(QStringLiteral("Imagen.png"))) && back != kDefaultNoteColor)
        (void)note_.BlendToColor(uint32_t(back), 50);
    const QString text = record_.Nota.trimmed();
    if (agenda_) {
        QPointer<AgendaWindow> a = agenda_;
        // Wrapped at 3975 twips, the unit TextWidth measures in. Without an agenda window there is
        // nothing to measure with, so lines_ stays empty and no text is drawn.
        lines_ = WordWrap([a](const QString& s) { return a ? a->TextWidth(s) : 0; }, text, 3975);
    }

    // Placed inside the work area, for the size the note will have.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screenTwips(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    const int size = int(record_.number(record_.Size));
    const int side = host::pixelsToTwips(size > 0 ? size : 300);
    const QPoint at =
        placeNote({int(record_.number(record_.X)), int(record_.number(record_.Y))}, {side, side}, work);
    x_ = at.x();
    y_ = at.y();
    move(host::twipsToPixels(x_), host::twipsToPixels(y_));
    const int halfScreen = screenTwips(screen ? screen->geometry() : QRect(0, 0, 1024, 768)).width() / 2;
    // Decided by the note's left edge, not its middle, and only here: dragging the note across the
    // screen later does not flip it. An edge exactly at half the screen counts as right.
    rightHalf_ = !(halfScreen > x_);

    // The text must be in note_ before BuildNotePicture lays note_ over the background, and the
    // button regions below need the background width which that call sets.
    writeText();
    if (record_.number(record_.Sound) != 0) Sounds::play(recursos_ + QStringLiteral("notify.wav"));
    BuildNotePicture();
    widget_->setClipMode(1);
    (void)close_.LoadPicture_File(recurso(QStringLiteral("closed_rest.png")));
    (void)menuButton_.LoadPicture_File(recurso(QStringLiteral("Menu_rest.png")));
    (void)sidebar_.LoadPicture_File(recurso(QStringLiteral("bg_sidebar.png")));
    const int w = background_.Width();
    // The regions repeat the positions at which BuildNotePicture draws the buttons; change both
    // together, or clicks will miss the pictures.
    widget_->AddRegion(imaging::qt::toQRegion(close_.CreateRegion(2, w - close_.Width() - 3, 3)),
                       QStringLiteral("Button1"));
    widget_->AddRegion(
        imaging::qt::toQRegion(menuButton_.CreateRegion(2, w - 2 * menuButton_.Width() - 5, 3)),
        QStringLiteral("Button2"));

    connect(widget_, &DesktopWidget::MouseEnter, this, [this](int, int, int, const QVariant& region) {
        const QString d = region.toString();
        if (d == kMainData)
            hover_ = true;
        else if (d == QLatin1String("Button1"))
            loadButton(close_, "closed_hov.png");
        else if (d == QLatin1String("Button2"))
            loadButton(menuButton_, "Menu_hov.png");
        BuildNotePicture();
    });
    connect(widget_, &DesktopWidget::MouseLeave, this, [this](int, const QVariant& region) {
        const QString d = region.toString();
        if (d == kMainData) {
            // Leaving the main region may only mean moving onto a button, so the buttons are not
            // hidden at once; hoverEnd decides by the pointer's real position.
            timer1_.start();
            return;
        }
        if (d == QLatin1String("Button1"))
            loadButton(close_, "closed_rest.png");
        else if (d == QLatin1String("Button2"))
            loadButton(menuButton_, "Menu_rest.png");
        BuildNotePicture();
    });
    connect(widget_, &DesktopWidget::MouseDown, this,
            [this](int button, int, int, int, const QVariant& region) {
                if (button == 1 && region.toString() == kMainData) widget_->DragMe();
            });
    connect(widget_, &DesktopWidget::MouseUp, this,
            [this](int button, int x, int y, int, const QVariant& region) {
                if (button == 2 && region.toString() == kMainData)
                    menuPopUp_->popup(mapToGlobal(QPoint(x, y)));
            });
    connect(widget_, &DesktopWidget::MouseClick, this, [this](int, int, int, int, const QVariant& region) {
        const QString d = region.toString();
        if (d == QLatin1String("Button1")) {
            Sounds::play(recursos_ + QStringLiteral("Reciclaje de Windows XP.wav"));
            timer2_.start();
        } else if (d == QLatin1String("Button2")) {
            menuPopUp_->popup(mapToGlobal(QPoint(width() - 2 * menuButton_.Width(), close_.Height())));
        }
    });
}

DesktopNote::~DesktopNote() = default;

void DesktopNote::loadButton(imaging::cImage32& image, const char* file) {
    (void)image.LoadPicture_File(recurso(QString::fromLatin1(file)));
}

void DesktopNote::writeText() {
    if (note_.Width() <= 0 || lines_.isEmpty()) return;
    // Mirrored before the text is drawn, or the writing would come out reversed.
    if (rightHalf_) (void)note_.MirrorImage(true, false);
    QImage canvas = imaging::qt::toQImage(note_);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont face(handwritingFace());
        // Gives 27 pixels whatever the screen's resolution, since the line positions are fixed in
        // picture pixels.
        face.setPixelSize(qRound(20 * 96 / 72.0)); // 20 points on the note's 96 dpi picture
        p.setFont(face);
        p.setPen(QColor(host::oleToRgb(host::OleColor(record_.number(record_.ForeColor)))));
        const int ascent = QFontMetrics(face).ascent();
        for (int i = 0; i < lines_.size(); ++i) {
            const LinePlacement place = placeLine(rightHalf_, i);
            p.save();
            p.translate(place.at);
            p.rotate(-place.degrees); // counter-clockwise, as the font's escapement turned it
            // drawText takes the baseline, so the ascent puts the top of the line at the rotated
            // origin.
            p.drawText(QPoint(0, ascent), lines_[i]);
            p.restore();
        }
    }
    (void)imaging::qt::LoadPicture_QImage(note_, canvas);
}

void DesktopNote::BuildNotePicture() {
    // While the note is closing, a hover change must not paint the full note over the closing
    // frames.
    if (timer2_.isActive()) return;
    // Reloaded on every build because the note and buttons are drawn into this image; a kept copy
    // would still show the buttons after the pointer left.
    if (!background_.LoadPicture_File(recurso(QStringLiteral("Fondo.png")))) return;
    if (rightHalf_) (void)background_.MirrorImage(true, false);
    if (note_.Width() > 0) {
        (void)background_.Resize(note_.Width(), note_.Height());
        (void)note_.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, &background_);
    }
    const int size = int(record_.number(record_.Size));
    (void)background_.Resize(size > 0 ? size : 300, size > 0 ? size : 300);
    // Drawn after the scaling, so the buttons keep their own size on a note of any size.
    if (hover_) {
        const int w = background_.Width();
        (void)sidebar_.Render(nullptr, w - sidebar_.Width(), 0, 0, 0, 0, 0, 0, 0, 100, true, true,
                              &background_);
        (void)close_.Render(nullptr, w - close_.Width() - 3, 3, 0, 0, 0, 0, 0, 0, 100, true, true,
                            &background_);
        (void)menuButton_.Render(nullptr, w - 2 * menuButton_.Width() - 5, 3, 0, 0, 0, 0, 0, 0, 100, true,
                                 true, &background_);
    }
    (void)widget_->ApplySkin(background_, 100);
}

void DesktopNote::hoverEnd() {
    const QPoint cursor = QCursor::pos();
    // Still inside: the timer keeps running and looks again in 100 ms.
    if (frameGeometry().contains(cursor)) return;
    hover_ = false;
    BuildNotePicture();
    timer1_.stop();
}

// Shows closing pictures 1 to 4 at opacities 90, 80, 70 and 60. A picture that fails to load is
// skipped, but the count goes on, so the note closes all the same.
void DesktopNote::closeFrame() {
    ++frame_;
    const int size = int(record_.number(record_.Size));
    if (note_.LoadPicture_File(recurso(QStringLiteral("Imagen%1.png").arg(frame_)))) {
        (void)note_.Resize(size > 0 ? size : 300, size > 0 ? size : 300);
        const qint64 back = record_.number(record_.BackColor);
        if (back != kDefaultNoteColor) (void)note_.BlendToColor(uint32_t(back), 50);
        (void)widget_->ApplySkin(note_, 100 - 10 * frame_);
    }
    if (frame_ >= 4) {
        frame_ = 0;
        timer2_.stop();
        close();
    }
}

void DesktopNote::editar() {
    // Editar() takes its task from the shared record, so this note's copy has to be put back there
    // first.
    NotaActual() = record_;
    if (agenda_) {
        agenda_->Editar();
        agenda_->showNormal();
        agenda_->raise();
        agenda_->activateWindow();
    }
    close();
}

void DesktopNote::copiar() {
    // The note's own text (the task as placed, prefix included).
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(record_.Nota.trimmed());
}

// Being visible is not enough: a note whose paper failed to load or whose skin is empty shows the
// user nothing.
bool DesktopNote::onScreen() const {
    return isVisible() && note_.Width() > 0 && widget_ && !widget_->skin().isNull();
}

bool DesktopNote::alwaysVisible() const {
    return visibleAction_->isChecked();
}

void DesktopNote::siempreVisible() {
    const bool onTop = !visibleAction_->isChecked();
    const QPoint at = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    setAttribute(Qt::WA_ShowWithoutActivating);
    move(at);
    // Changing a window flag hides the window, so it has to be shown again, here without taking
    // the keyboard focus.
    show();
    visibleAction_->setChecked(onTop);
}

void DesktopNote::cerrar() {
    // Only starts the animation; closeFrame does the actual closing.
    timer2_.start();
}

} // namespace agenda
