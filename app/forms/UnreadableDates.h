#pragma once
// The rows of a dated list (the due and overdue rounds, the due counts, a case folder's due notices)
// whose date the program cannot read (data/StoredDates.h): never listed as due or overdue as if
// they were a date, they are counted apart, "fecha ilegible", and shown as they are stored, so that
// the user can mend them.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace data {
class DataEnvironment;
}

namespace app {

// The statement that lists them: the row's name (its number, or a case file's title) first, the
// stored date second.
struct UnreadableQuery {
    QString noun;        // "cédula", "mandamiento", "oficio", "expediente"
    QString named, date; // the columns
    QString sql;
    QVariantList params;
};

// `select <named>, <date> from <table> where <tests> and <date is unreadable>`: tests may be empty.
[[nodiscard]] UnreadableQuery unreadableQuery(const QString& noun, const QString& table, const QString& named,
                                              const QString& date, const QStringList& tests = {},
                                              const QVariantList& params = {});

struct UnreadableDates {
    QString noun;
    QStringList rows; // "n.º 509: "31/02/2027""
};

// The rows found; nullopt when they could not be read (the data environment has told the user).
[[nodiscard]] std::optional<UnreadableDates> readUnreadable(data::DataEnvironment& env,
                                                            const UnreadableQuery& q);

// What the user is told of them, or empty when there is none.
[[nodiscard]] QString unreadableNote(const std::vector<UnreadableDates>& found);

// The line the printed list ends with where it left some out: which rows, and why; empty when none
// was left out.
[[nodiscard]] QString unreadableLine(const std::vector<UnreadableDates>& found);

// A stored value as the user is shown it where it is no date: a text in quotes (blanks kept, "" for
// an empty one), a number as stored, bytes as their count.
[[nodiscard]] QString storedAsShown(const QVariant& stored);

} // namespace app
