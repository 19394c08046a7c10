/*
 * Reduces each widget to the text it shows, keeps that text by widget pointer, and picks out a
 * save's writes by comparing it with a fresh reading. Both readings go through shownValue(), so
 * they differ only when the display does. Comparing and setting leave the kept texts untouched.
 */
#include "FilledBoxes.h"

#include "XPText.h"
#include "data/Recordset.h"
#include "widgets/XpPanels.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace app {

QString shownValue(const QWidget* w) {
    // The first class that matches decides the text.
    if (const auto* t = qobject_cast<const qkxp::XPText*>(w)) return t->text();
    if (const auto* t = qobject_cast<const widgets::XpTextBox*>(w)) return t->text();
    if (const auto* c = qobject_cast<const widgets::XpCheckBox*>(w)) return QString::number(c->value());
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (const auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isChecked() ? QStringLiteral("1") : QString();
    return {};
}

void FilledBoxes::take(std::initializer_list<const QWidget*> boxes) {
    for (const QWidget* box : boxes)
        take(box);
}

void FilledBoxes::take(const QWidget* box) {
    // Taking a box again replaces its earlier text; a null pointer is skipped.
    if (box) shown_.insert(box, shownValue(box));
}

bool FilledBoxes::changed(const QWidget* box) const {
    const auto it = shown_.constFind(box);
    // Only the end result counts: a box filled with "0,00", changed to "5" and typed back to
    // "0,00" is unchanged.
    return it == shown_.constEnd() || shownValue(box) != *it;
}

std::vector<BoxWrite> FilledBoxes::changedOnly(const std::vector<BoxWrite>& writes) const {
    std::vector<BoxWrite> out;
    for (const BoxWrite& w : writes)
        if (changed(w.box)) out.push_back(w);
    return out;
}

data::DbResult FilledBoxes::setChanged(data::Recordset& rs, const std::vector<BoxWrite>& writes) const {
    // The first refused field ends the loop; those set before it stay set on the row.
    for (const BoxWrite& w : changedOnly(writes))
        if (auto r = rs.setValue(w.column, w.value); !r.ok()) return r;
    return {};
}

} // namespace app
