#pragma once
// Where a note that refuses what was typed stands: within its window, over none of the window's
// boxes, lists, buttons and labels.

#include "XPButton.h"
#include "host/SeenPart.h"
#include "host/Services.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>

namespace app::testing {

// The controls of the box's window a note beside the box may not hide, where the screen shows
// them: every box, list and button the user may click, and every label that says something.
inline QList<std::pair<QString, QRect>> controlsAround(const QWidget* box) {
    QList<std::pair<QString, QRect>> found;
    const QWidget* window = box->window();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible()) continue;
        // A panel's title, also of the panel the box stands in.
        if (const QRect title = w->visibleRegion().boundingRect() & host::seenCaption(w); !title.isEmpty())
            found.append({w->objectName() + QStringLiteral(" (its title)"), title.translated(w->mapToGlobal(QPoint(0, 0)))});
        if (w == box || w->isAncestorOf(box) || box->isAncestorOf(w)) continue;
        auto* label = qobject_cast<const QLabel*>(w);
        const bool reads = label && !label->text().trimmed().isEmpty();
        if (!reads && !(w->focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QAbstractButton*>(w) &&
            !qobject_cast<const qkxp::XPButton*>(w))
            continue;
        const QRect shown = w->visibleRegion().boundingRect() & host::seenPart(w);
        if (!shown.isEmpty())
            found.append({w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->objectName(),
                          shown.translated(w->mapToGlobal(QPoint(0, 0)))});
    }
    return found;
}

// The note beside the box stands inside the box's window and hides none of its controls.
inline void expectNoteHidesNothing(const QWidget* box) {
    const QWidget* note = host::MessageBoxes::shownBeside(box);
    ASSERT_TRUE(note) << "no note beside " << qPrintable(box->objectName());
    const QWidget* window = box->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect at = note->geometry();
    // Inside the window; beside it, hiding nothing of it, only where the window leaves no free
    // place as large as the note (the agenda's small window is all boxes, lists and buttons).
    if (window->objectName() == QLatin1String("Form99"))
        EXPECT_TRUE(inside.contains(at) || !inside.intersects(at)) << "the note hides part of its window";
    else
        EXPECT_TRUE(inside.contains(at)) << "the note stands out of its window " << inside.x() << "," << inside.y()
                                         << " " << inside.width() << "x" << inside.height() << " (the note at "
                                         << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << ")";
    EXPECT_TRUE(box->screen()->availableGeometry().contains(at)) << "the note stands off the screen";
    EXPECT_FALSE(at.intersects(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()))) << "over its own box";
    for (const auto& [name, place] : controlsAround(box))
        EXPECT_FALSE(at.intersects(place))
            << "the note beside " << qPrintable(box->objectName()) << " hides " << qPrintable(name) << " "
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " (the note at "
            << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << ")";
}

} // namespace app::testing
