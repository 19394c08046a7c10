#pragma once
// Names of the firm's lists (courts, judicial departments, users) that the user reads as the same
// are the same: "Cámara Federal", "CAMARA FEDERAL" and " cámara  federal " name one court. Letter
// case is folded for every letter the firm types, accent marks do not count (Á, á and A; Ü and U),
// blanks around the name do not count, and a run of blanks inside it reads as one. Ñ stays a letter
// of its own: "Peña" and "Pena" are two names. The courts' key tables keep the sort key of the same
// form (spanish::nameSortKey()), so that the court rounds compare names by this rule too.

#include "SpanishText.h"

#include <QString>

namespace data::names {

// What two names must share to be the same name.
[[nodiscard]] inline QString key(const QString& name) {
    return spanish::caseFolded(spanish::nameForm(name));
}

[[nodiscard]] inline bool same(const QString& a, const QString& b) {
    return key(a) == key(b);
}

} // namespace data::names
