#pragma once
// Where a note that refuses what was typed stands: next to its box, within its window's client area
// (below the title bar the window draws of its own, never over the window manager's frame), over
// none of the window's boxes, lists, buttons and labels, nor a panel's caption. What the note may
// not cover is read here from the widgets themselves, from their places and from what they draw,
// never from the program's own account of it (host/SeenPart.h), so that a fault there cannot move
// the test's expectation with it.

#include "FrameSkin.h"
#include "XPButton.h"
#include "host/Services.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/XpPanels.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace app::testing {

// Where a widget stands on the screen.
inline QRect onScreen(const QWidget* w, const QRect& local) {
    return local.translated(w->mapToGlobal(QPoint(0, 0)));
}

// The pixels a widget draws of some text of its own: the widget drawn with the text and drawn again
// with it blanked, the box around every pixel that differs, in the widget's coordinates.
inline QRect drawnText(QWidget* w, const std::function<void()>& blank, const std::function<void()>& restore) {
    const QImage with = w->grab().toImage();
    blank();
    const QImage without = w->grab().toImage();
    restore();
    QRect drawn;
    if (with.size() != without.size()) return w->rect();
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) drawn |= QRect(x, y, 1, 1);
    // Drawn at the screen's pixel ratio, taken back to the widget's.
    const qreal ratio = with.devicePixelRatio();
    if (ratio != 1.0)
        drawn = QRect(QPoint(int(drawn.left() / ratio), int(drawn.top() / ratio)),
                      QPoint(int(drawn.right() / ratio), int(drawn.bottom() / ratio)));
    return drawn;
}

// The title bar a window draws of its own: the skins' strip, and a frame skin's title pieces and
// buttons. Empty list for a window the window manager frames.
inline QList<QWidget*> ownTitleBar(const QWidget* window) {
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible()) continue;
        if (qobject_cast<uicontrols::SkinTitleBar*>(w)) found << w;
        if (qobject_cast<qkxp::FrameSkin*>(w->parentWidget())) {
            const QString piece = w->objectName();
            if (piece.startsWith(QLatin1String("Title")) || piece.startsWith(QLatin1String("Caption")) ||
                piece.endsWith(QLatin1String("Button")))
                found << w;
        }
    }
    return found;
}

// The window's client area on the screen: the window below its own title bar.
inline QRect clientAreaOnScreen(const QWidget* window) {
    int top = 0;
    for (const QWidget* bar : ownTitleBar(window))
        top = std::max(top, bar->mapTo(window, QPoint(0, bar->height())).y());
    return onScreen(window, window->rect().adjusted(0, std::min(top, window->height()), 0, 0));
}

// What of the box's window a note beside the box may not hide, where the screen shows it: every
// box, list, text of several lines, scroll bar and button the user may click (all of it), the text
// every label writes, the caption every captioned panel writes (the panel the box stands in
// included), and the window's own title bar with its buttons.
inline QList<std::pair<QString, QRect>> controlsAround(const QWidget* box) {
    QList<std::pair<QString, QRect>> found;
    const QWidget* window = box->window();
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    };
    for (QWidget* bar : ownTitleBar(window))
        found.append({name(bar) + QStringLiteral(" (the title bar)"), onScreen(bar, bar->rect())});
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        const QRect shown = w->visibleRegion().boundingRect();
        // A panel's caption, also of the panel the box stands in.
        QRect caption;
        if (auto* frame = qobject_cast<widgets::XpFrame*>(w); frame && !frame->caption().isEmpty()) {
            const QString text = frame->caption();
            caption = drawnText(
                w, [&] { frame->setCaption(QStringLiteral(" ")); }, [&] { frame->setCaption(text); });
        } else if (auto* bar = qobject_cast<widgets::XpBarElement*>(w); bar && !bar->caption().isEmpty()) {
            const QString text = bar->caption();
            caption = drawnText(
                w, [&] { bar->setCaption(QString()); }, [&] { bar->setCaption(text); });
        }
        if (!(caption & shown).isEmpty())
            found.append({name(w) + QStringLiteral(" (its title)"), onScreen(w, caption & shown)});
        if (w == box || w->isAncestorOf(box) || box->isAncestorOf(w)) continue;
        QRect seen;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->pixmap().isNull())
                seen = w->rect();
            else if (!label->text().trimmed().isEmpty()) {
                const QString text = label->text();
                seen = drawnText(
                    w, [&] { label->setText(QString()); }, [&] { label->setText(text); });
            }
        } else if ((w->focusPolicy() & Qt::ClickFocus) || qobject_cast<const QAbstractButton*>(w) ||
                   qobject_cast<const qkxp::XPButton*>(w) || qobject_cast<const QScrollBar*>(w) ||
                   qobject_cast<const QAbstractScrollArea*>(w)) {
            seen = w->rect();
        }
        if (!(seen & shown).isEmpty()) found.append({name(w), onScreen(w, seen & shown)});
    }
    return found;
}

// How far apart two places stand: the pixels between their nearest edges, across and down.
inline int apart(const QRect& a, const QRect& b) {
    const int across = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const int down = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return across + down;
}

// The note beside the box stands in the box's window's client area, over none of its controls,
// and no farther from the box than the nearest place of its size that hides none of them. Only
// where the window has no such place does it stand beside the window (never over the window
// manager's frame), next to its box; over some control only where the screen leaves no room beside
// the window.
inline void expectNoteHidesNothing(const QWidget* box) {
    const QWidget* note = host::MessageBoxes::shownBeside(box);
    ASSERT_TRUE(note) << "no note beside " << qPrintable(box->objectName());
    const QWidget* window = box->window();
    const QRect screen = box->screen()->availableGeometry();
    const QRect inside = clientAreaOnScreen(window) & screen;
    const QRect at = note->geometry();
    const QRect boxAt = onScreen(box, box->rect());
    const auto place = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    const QList<std::pair<QString, QRect>> around = controlsAround(box);
    const auto hides = [&](const QRect& r) {
        if (r.intersects(boxAt)) return true;
        for (const auto& [name, covered] : around)
            if (r.intersects(covered)) return true;
        return false;
    };
    // The nearest place of the note's size in the client area that hides nothing, every few pixels.
    std::optional<std::pair<int, QRect>> nearestFree;
    for (int y = inside.top(); y + at.height() <= inside.bottom() + 1; y += 4)
        for (int x = inside.left(); x + at.width() <= inside.right() + 1; x += 4) {
            const QRect r(QPoint(x, y), at.size());
            const int away = apart(r, boxAt);
            if (nearestFree && away >= nearestFree->first) continue;
            if (!hides(r)) nearestFree = std::pair(away, r);
        }
    EXPECT_TRUE(screen.contains(at)) << "the note stands off the screen";
    EXPECT_FALSE(at.intersects(boxAt)) << "over its own box";
    constexpr int kBeside = 48; // next to the box, where it must hide something
    // A strip of the screen this wide beside the window holds a note, on more lines if it must.
    constexpr int kRoomBeside = 200;
    if (!nearestFree) {
        // A window full of controls: beside the window, or, where the screen leaves no room there (a
        // window as wide as the screen), over the least beside the box.
        EXPECT_LE(apart(at, boxAt), kBeside) << "the note stands far from its box: " << place(at);
        const QRect frame = window->frameGeometry();
        if (!inside.contains(at)) {
            EXPECT_FALSE(frame.intersects(at))
                << "the note hides part of its window or its frame: " << place(at);
        }
        if (frame.left() - screen.left() >= kRoomBeside || screen.right() - frame.right() >= kRoomBeside)
            for (const auto& [name, covered] : around)
                EXPECT_FALSE(at.intersects(covered))
                    << "the note beside " << qPrintable(box->objectName()) << " hides " << qPrintable(name)
                    << " " << place(covered) << " (the note at " << place(at)
                    << "), with room for it beside the window";
        return;
    }
    EXPECT_TRUE(inside.contains(at)) << "the note stands out of its window's client area " << place(inside)
                                     << " (the note at " << place(at) << ")";
    for (const auto& [name, covered] : around)
        EXPECT_FALSE(at.intersects(covered))
            << "the note beside " << qPrintable(box->objectName()) << " hides " << qPrintable(name) << " "
            << place(covered) << " (the note at " << place(at) << ")";
    EXPECT_LE(apart(at, boxAt), nearestFree->first + 8)
        << "the note at " << place(at) << " stands farther from " << qPrintable(box->objectName())
        << " than the free place at " << place(nearestFree->second);
}

} // namespace app::testing
