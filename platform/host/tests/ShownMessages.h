#pragma once
// The messages a test's program showed (host::MessageBoxes::shown()), read so that a message that
// was not shown fails the test where it is read, and the suite goes on to its next tests: a list
// read past its end stops the whole program (a crash, or an assertion of Qt's).

#include "host/Services.h"

#include <QString>
#include <gtest/gtest.h>
#include <source_location>

namespace shownmessages {

// The message shown `index`-th (from 0) since the test began; an empty one, and a failure, when
// fewer were shown.
inline host::ShownMessage at(qsizetype index, std::source_location where = std::source_location::current()) {
    const QList<host::ShownMessage>& shown = host::MessageBoxes::shown();
    if (index < shown.size()) return shown.at(index);
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "message " << index + 1 << " was never shown (" << shown.size() << " shown)";
    return {};
}

// The last message shown; an empty one, and a failure, when none was.
inline host::ShownMessage last(std::source_location where = std::source_location::current()) {
    const QList<host::ShownMessage>& shown = host::MessageBoxes::shown();
    if (!shown.isEmpty()) return shown.last();
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << "no message was shown";
    return {};
}

// The same of a list of texts the test kept (the texts shown, or those of one step).
inline QString at(const QStringList& texts, qsizetype index,
                  std::source_location where = std::source_location::current()) {
    if (index < texts.size()) return texts.at(index);
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "message " << index + 1 << " was never shown (" << texts.size() << " shown)";
    return {};
}

inline QString last(const QStringList& texts, std::source_location where = std::source_location::current()) {
    if (!texts.isEmpty()) return texts.last();
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << "no message was shown";
    return {};
}

} // namespace shownmessages
