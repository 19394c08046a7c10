#pragma once
// Steps the cases of the ledgers, debtors, purchases and agenda share: a window opened as its
// opener shows it, a grid of it, and another copy of the program writing to the firm's file.

#include "ActingRow.h"

#include "../../testsupport/UserHand.h"
#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "widgets/DataControls.h"

#include <chrono>
#include <memory>
#include <thread>

namespace app::testing {

// The module window of that name, shown and settled.
inline QWidget* openShown(const char* name) {
    QWidget* w = Modules::window(QString::fromLatin1(name));
    if (!w) return nullptr;
    Modules::show(w);
    showSettled(*w);
    return w;
}

// A part of a window by the object name of its design; a missing one fails the case.
template <typename T> T* part(QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

inline widgets::DataGrid* gridOf(QWidget& w, const char* name) {
    return w.findChild<widgets::DataGrid*>(QString::fromLatin1(name));
}

// Another copy of the program, on its own connection to the firm's file, runs one statement.
inline void anotherCopy(ProgramFirm& firm, const QString& sql, const QVariantList& params = {}) {
    data::DataEnvironment other;
    ASSERT_TRUE(
        other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly).ok());
    ASSERT_TRUE(other.execute(sql, params).ok()) << qPrintable(sql);
}

// Another copy of the program runs one statement while the window's next question waits for the
// user's answer: what a rename carries or a delete takes with it is stored as the user reads it.
inline void anotherCopyWhileAsked(ProgramFirm& firm, const QString& sql, const QVariantList& params = {}) {
    host::MessageBoxes::scriptMeanwhile([&firm, sql, params] { anotherCopy(firm, sql, params); });
}

// Another copy of the program stores one statement between the user's answer to the window's next
// question and the window's taking of the file's write lock: the copy takes the lock and writes
// while the question waits, and commits a moment after the answer, while the window waits for the
// lock. What the window counted before its lock misses it; what it counts under the lock finds it.
// lateCopyDone() lets the copy go once the window's work is over.
struct LateCopy {
    data::DataEnvironment env;
    std::thread committer;
    ~LateCopy() {
        if (committer.joinable()) committer.join();
    }
};

inline std::unique_ptr<LateCopy>& lateCopy() {
    static std::unique_ptr<LateCopy> copy;
    return copy;
}

inline void lateCopyDone() {
    lateCopy().reset();
}

inline void anotherCopyAfterTheAnswer(ProgramFirm& firm, const QString& sql) {
    host::MessageBoxes::scriptMeanwhile([&firm, sql] {
        lateCopyDone();
        auto copy = std::make_unique<LateCopy>();
        ASSERT_TRUE(
            copy->env.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly)
                .ok());
        ASSERT_TRUE(copy->env.execute(QStringLiteral("BEGIN IMMEDIATE")).ok());
        ASSERT_TRUE(copy->env.execute(sql).ok()) << qPrintable(sql);
        // The connection is this thread's no more until the commit: the window, answered, waits for
        // the lock meanwhile (well within its wait for another copy's write).
        copy->committer = std::thread([connection = &copy->env.Connection1()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            (void)connection->execute(QStringLiteral("COMMIT"));
        });
        lateCopy() = std::move(copy);
    });
}

// The window asked twice: its question, and then again, having found under the write lock what
// another copy stored while the user answered, naming it.
inline void expectAskedAgainNaming(const QString& what) {
    const QStringList asked = TestFirm::shownTexts();
    ASSERT_EQ(asked.size(), 2) << asked.join('|').toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("Mientras usted respondía")) && asked[1].contains(what))
        << asked[1].toStdString();
}

} // namespace app::testing
