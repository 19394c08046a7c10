#pragma once
// A firm on a fresh database in a temporary folder, set as the program's data environment, with
// message boxes, file dialogs, launches and the program's end recorded instead of done.

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace app::testing {

class TestFirm {
public:
    // `copyOf`: the firm starts as a copy of that database (one a test prepared once, for many runs).
    explicit TestFirm(const QString& copyOf = QString()) {
        if (!copyOf.isEmpty()) {
            EXPECT_TRUE(QFile::copy(copyOf, dir.filePath(QStringLiteral("quarnel.db"))))
                << qPrintable(copyOf);
        }
        env = std::make_unique<data::DataEnvironment>();
        // As the program's start does: no reader opens the firm's database files.
        host::OutsideFiles::protectDatabase(dir.filePath(QStringLiteral("quarnel.db")));
        const auto r = env->open(dir.filePath(QStringLiteral("quarnel.db")));
        EXPECT_TRUE(r.ok()) << qPrintable(r.message());
        data::DataEnvironment::setCurrent(env.get());
        resetContext();
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        host::MessageBoxes::scriptMeanwhile({});
        host::Launcher::setRecording(true, true);
        host::Launcher::clearRecord();
        host::AppExit::setRecording(true);
        host::AppExit::reset();
    }
    ~TestFirm() {
        data::DataEnvironment::setCurrent(nullptr);
        host::Clock::set(QDateTime());
    }

    void exec(const QString& sql, const QVariantList& params = {}) {
        const auto r = env->execute(sql, params);
        ASSERT_TRUE(r.ok()) << qPrintable(sql) << ": " << qPrintable(r.message());
    }
    QVariant value(const QString& sql, const QVariantList& params = {}) {
        QVariant v;
        const auto r = env->queryValue(sql, params, &v);
        EXPECT_TRUE(r.ok()) << qPrintable(r.message());
        return v;
    }
    // Writes what the log holds into the database's own file, so that the file alone is the firm
    // (to be copied for another run).
    void settle() { exec(QStringLiteral("pragma wal_checkpoint(truncate)")); }
    [[nodiscard]] QString databasePath() const { return dir.filePath(QStringLiteral("quarnel.db")); }
    void addUser(const QString& name, const QVariant& storedPassword) {
        exec(QStringLiteral("insert into usuario (nombre, pasword) values (?, ?)"), {name, storedPassword});
    }
    [[nodiscard]] static QStringList shownTexts() {
        QStringList texts;
        for (const auto& m : host::MessageBoxes::shown())
            texts << m.text;
        return texts;
    }

    QTemporaryDir dir;
    std::unique_ptr<data::DataEnvironment> env;
};

} // namespace app::testing
