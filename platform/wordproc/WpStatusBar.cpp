/*
 * Shows where the caret of a linked control is, with its typing mode and zoom, in a row of sunken
 * labels. The control's signals go to refreshSoon(), which folds a burst of them into one queued
 * refresh(); pending_ tells whether that read is still owed.
 */
#include "wordproc/WpStatusBar.h"

#include "wordproc/WpTextControl.h"

#include <QHBoxLayout>
#include <QTimer>

namespace wordproc {

namespace {
QLabel* panel(QWidget* parent, const QString& name, int minWidth) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(minWidth);
    l->setContentsMargins(4, 0, 4, 0);
    return l;
}
} // namespace

WpStatusBar::WpStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WpStatusBar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 1, 2, 1);
    lay->setSpacing(2);
    page_ = panel(this, QStringLiteral("page"), 110);
    line_ = panel(this, QStringLiteral("line"), 70);
    column_ = panel(this, QStringLiteral("column"), 70);
    mode_ = panel(this, QStringLiteral("mode"), 40);
    zoom_ = panel(this, QStringLiteral("zoom"), 50);
    lay->addWidget(page_);
    lay->addWidget(line_);
    lay->addWidget(column_);
    lay->addStretch(1);
    lay->addWidget(mode_);
    lay->addWidget(zoom_);
    refresh();
}

void WpStatusBar::setControl(WpTextControl* control) {
    // Dropped first, so that linking the same control again does not connect its signals twice.
    if (control_) control_->disconnect(this);
    control_ = control;
    if (control) {
        connect(control, &WpTextControl::positionChanged, this, &WpStatusBar::refreshSoon);
        connect(control, &WpTextControl::viewChanged, this, &WpStatusBar::refreshSoon);
    }
    refresh();
}

void WpStatusBar::refreshSoon() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() or a call to texts() may have done the read meanwhile; then nothing
        // is left to do.
        if (pending_) refresh();
    });
}

void WpStatusBar::refresh() {
    // Cleared before the control is read: caretLocation() can itself lead to viewChanged, and that
    // signal must be able to queue another read.
    pending_ = false;
    if (!control_) {
        for (QLabel* l : {page_, line_, column_, mode_, zoom_})
            l->clear();
        return;
    }
    const auto loc = control_->caretLocation();
    page_->setText(QStringLiteral("Página %1 de %2").arg(loc[0]).arg(control_->pageCount()));
    line_->setText(QStringLiteral("Línea %1").arg(loc[1]));
    // The control counts columns from 0 but pages and lines from 1.
    column_->setText(QStringLiteral("Col %1").arg(loc[2] + 1));
    mode_->setText(control_->overwriteMode() ? QStringLiteral("SOB") : QStringLiteral("INS"));
    zoom_->setText(QStringLiteral("%1 %").arg(control_->zoomPercent()));
}

QStringList WpStatusBar::texts() const {
    // Does the waiting read now, so that the caller does not get texts from before the last edit.
    if (pending_) const_cast<WpStatusBar*>(this)->refresh();
    return {page_->text(), line_->text(), column_->text(), mode_->text(), zoom_->text()};
}

} // namespace wordproc
