#pragma once
// What the boxes of a record showed when the window filled them, so that a save writes only the
// fields whose box the user changed. A stored value often shows otherwise than it is stored: a
// court "JUZGADO ÁRBOL" shows as the list's "Juzgado Árbol", an empty amount as nothing or 0,00, a
// date another program wrote in its own form as that date or as nothing. Measured against the
// stored value, every such field would count as changed at each save and be written back, undoing
// what another copy of the program stored there meanwhile, or erasing what another program wrote.
// Measured against what the box showed, a field is written only when the user changed its box.
//
// A window fills its boxes from a stored row, then hands them to take(): each is read back as it
// shows now, so the box's own display rules are in the comparison. At its save it asks changed()
// for each box, or passes its writes through changedOnly(). A new record (or none) is clear(): every
// box counts as changed, so that a new row writes every box.

#include "data/DbResult.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <vector>

class QWidget;

namespace data {
class Recordset;
}

namespace app {

// What a box shows, as text: a text or number box its text, a date box its date as shown, a list
// its text, a check box its state. Empty for a widget that holds no value.
[[nodiscard]] QString shownValue(const QWidget* box);

// A field a save would write, with the box that shows it (several fields may come from one box: a
// court's name and its department).
struct BoxWrite {
    const QWidget* box = nullptr;
    QString column;
    QVariant value;
};

class FilledBoxes {
public:
    // Keeps what each box shows now: called right after the window filled them from a stored row.
    void take(std::initializer_list<const QWidget*> boxes);
    void take(const QWidget* box);
    // A new record, or none shown: every box counts as changed.
    void clear() { shown_.clear(); }
    [[nodiscard]] bool isEmpty() const { return shown_.isEmpty(); }
    // Whether the box shows something else than when it was filled; true for a box not taken.
    [[nodiscard]] bool changed(const QWidget* box) const;
    // What the box showed when it was taken (empty for a box not taken): a refused entry puts it back.
    [[nodiscard]] QString filledWith(const QWidget* box) const { return shown_.value(box); }
    // The writes whose box the user changed (all of them when nothing was taken), in their order.
    [[nodiscard]] std::vector<BoxWrite> changedOnly(const std::vector<BoxWrite>& writes) const;
    // Sets on the recordset's current row the fields whose box the user changed.
    [[nodiscard]] data::DbResult setChanged(data::Recordset& rs, const std::vector<BoxWrite>& writes) const;

private:
    QHash<const QWidget*, QString> shown_;
};

} // namespace app
