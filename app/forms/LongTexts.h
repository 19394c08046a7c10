#pragma once
// A long text of a record (a writing's text, a template, the notes of a notice, a client, a debtor,
// the margin note of a writing) that two copies of the program both changed is never lost silently.
// A save that would write such a text over what another copy stored since this copy read it asks
// first: the user keeps their own text, takes the other, or stores nothing. Short fields keep "the
// last save wins".
//
// A save runs its check inside its write transaction, against the row as the file holds it then,
// and asks only once that transaction has ended (the question never holds the file's write lock):
//
//   app::LongTextCheck check(rowAsRead);
//   for (;;) {
//       std::optional<app::LongTextCheck::Overwrite> overwrite;
//       env.transaction([&] { ...the row read again...
//                             overwrite = check.overwrite({{"notas", mine}}, storedNow);
//                             if (overwrite) return DbResult{};
//                             ...the write... });
//       if (!overwrite) break;
//       switch (check.ask(this, QStringLiteral("las notas de la cédula"), *overwrite)) { ... }
//   }

#include "data/Recordset.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace app {

// What the user chose for a text another copy changed meanwhile.
enum class LongTextChoice {
    KeepMine,   // the save writes this copy's text over the other
    TakeStored, // this copy's text is dropped: the window shows the other, and the save leaves it
    Cancel,     // nothing is stored; the window keeps this copy's text
};

// Asks the user about a long text (`what`: "el texto del escrito", "las notas de la cédula") that
// another copy changed while this user changed it too.
[[nodiscard]] LongTextChoice askAboutTextChangedElsewhere(QWidget* parent, const QString& what);

class LongTextCheck {
public:
    LongTextCheck() = default;
    // The row as this copy read it to show it (empty for a new row: nothing to check).
    explicit LongTextCheck(data::RowAsRead asRead) : asRead_(std::move(asRead)) {}

    // A long text the save would write over another copy's change.
    struct Overwrite {
        QString column;
        QVariant stored; // the text as the file holds it now
    };
    // One long text the save writes (one its user left as read is not checked).
    struct Mine {
        QString column;
        QVariant text;
    };

    // Inside the save's transaction: the first of the texts the user changed that another copy
    // changed too since the read (`storedNow` gives a column's text as the file holds it now),
    // unless the user already chose to write over that very text; nullopt when none.
    [[nodiscard]] std::optional<Overwrite>
    overwrite(const std::vector<Mine>& mine, const std::function<QVariant(const QString&)>& storedNow) const;

    // Asks the user, naming the text (`what`: "el texto del escrito", "las notas de la cédula").
    // KeepMine lets the next try write over that stored text, and over no later one.
    LongTextChoice ask(QWidget* parent, const QString& what, const Overwrite& overwrite);

    // The two texts read alike: a null text and an empty one are the same text, and so are line
    // breaks written as CR LF and as LF.
    [[nodiscard]] static bool sameText(const QVariant& a, const QVariant& b);

private:
    data::RowAsRead asRead_;
    QHash<QString, QString> overruled_; // column → the stored text the user chose to write over
};

} // namespace app
