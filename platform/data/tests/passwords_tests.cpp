// Passwords, the data folder and the settings file.

#include "data/DataFolder.h"
#include "data/Passwords.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

namespace pw = data::passwords;

TEST(Passwords, HashVerifyAndEmpty) {
    const QString hash = pw::hashForStorage(QStringLiteral("Señor#1"));
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_FALSE(hash.contains("Señor"));
    EXPECT_NE(hash, pw::hashForStorage(QStringLiteral("Señor#1"))); // salted
    EXPECT_TRUE(pw::verify(hash, QStringLiteral("Señor#1")));
    EXPECT_FALSE(pw::verify(hash, QStringLiteral("señor#1")));
    EXPECT_FALSE(pw::verify(hash, QString()));
    EXPECT_FALSE(pw::needsRehash(hash));
    // Null or empty stored: the empty password, and only it.
    EXPECT_TRUE(pw::hashForStorage(QString()).isEmpty());
    for (const QVariant& stored : {QVariant(), QVariant(QString())}) {
        EXPECT_TRUE(pw::verify(stored, QString()));
        EXPECT_FALSE(pw::verify(stored, QStringLiteral("x")));
        EXPECT_FALSE(pw::needsRehash(stored));
    }
    // A clear-text value from an older file still works, exactly, and asks to be rehashed.
    EXPECT_TRUE(pw::verify(QStringLiteral("clave"), QStringLiteral("clave")));
    EXPECT_FALSE(pw::verify(QStringLiteral("clave"), QStringLiteral("Clave")));
    EXPECT_FALSE(pw::verify(QStringLiteral("clave"), QStringLiteral("clave ")));
    EXPECT_TRUE(pw::needsRehash(QStringLiteral("clave")));
    // A damaged hash matches nothing.
    EXPECT_FALSE(pw::verify(QString(hash).chopped(3), QStringLiteral("Señor#1")));
}

// A hash of another form is never read as a clear-text password: typing the stored hash string
// itself must not log in (and would then be stored as the new password).
TEST(Passwords, OtherHashFormsAreNeverComparedAsText) {
    ASSERT_GE(sodium_init(), 0);
    char argon2i[crypto_pwhash_argon2i_STRBYTES];
    ASSERT_EQ(crypto_pwhash_argon2i_str(argon2i, "clave", 5, crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE),
              0);
    const QString oldHash = QString::fromLatin1(argon2i);
    ASSERT_TRUE(oldHash.startsWith("$argon2i$"));
    EXPECT_FALSE(pw::verify(oldHash, oldHash));
    EXPECT_TRUE(pw::verify(oldHash, QStringLiteral("clave"))); // the old hash still checks
    EXPECT_TRUE(pw::needsRehash(oldHash));
    for (const char* foreign :
         {"$2y$10$abcdefghijklmnopqrstuuQ3s8eFZ0nq5sR0W4f6s5N0y7Qz1a", "$6$salt$Fh3bEfxR0a1X6c2o",
          "$scrypt$ln=16,r=8,p=1$aM15713r3Xsvxbi31lqr1Q$"}) {
        const QString stored = QString::fromLatin1(foreign);
        EXPECT_TRUE(pw::looksLikeHash(stored)) << foreign;
        EXPECT_FALSE(pw::verify(stored, stored)) << foreign;
    }
    // Clear text that merely contains dollars is still clear text.
    EXPECT_TRUE(pw::verify(QStringLiteral("pa$$word"), QStringLiteral("pa$$word")));
    EXPECT_FALSE(pw::looksLikeHash(QStringLiteral("pa$$word")));
}

TEST(DataFolder, ResolutionOrderAndPreparation) {
    QTemporaryDir dir;
    qputenv("TORVANE_HOME", dir.filePath("home").toUtf8());
    EXPECT_EQ(data::DataFolder::resolve({"--data-dir", dir.filePath("arg")}).path(), dir.filePath("arg"));
    EXPECT_EQ(data::DataFolder::resolve({"--data-dir=" + dir.filePath("arg2")}).path(), dir.filePath("arg2"));
    EXPECT_EQ(data::DataFolder::resolve({}).path(), dir.filePath("home"));
    qunsetenv("TORVANE_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("xdg").toUtf8());
    EXPECT_EQ(data::DataFolder::resolve({}).path(), dir.filePath("xdg/Torvane"));
    qunsetenv("XDG_DATA_HOME");

    const data::DataFolder folder(dir.filePath("nueva/carpeta"));
    ASSERT_TRUE(folder.prepare().ok());
    EXPECT_TRUE(QFileInfo(folder.resourcesPath()).isDir());
    EXPECT_TRUE(QFileInfo(folder.documentsPath()).isDir());
    EXPECT_EQ(folder.databasePath(), dir.filePath("nueva/carpeta/quarnel.db"));
    EXPECT_TRUE(folder.prepare().ok()); // again: nothing to do

    // A file where the folder should be.
    QFile f(dir.filePath("archivo"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto r = data::DataFolder(dir.filePath("archivo")).prepare();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("no es una carpeta"));
    EXPECT_FALSE(data::DataFolder(QString()).prepare().ok());
}

TEST(Settings, AdministratorNameDefaultsAndPersists) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("torvane.ini");
    data::Settings settings(ini);
    EXPECT_EQ(settings.administratorName(), QStringLiteral("Jefeturaprima"));
    settings.setAdministratorName(QStringLiteral("Dra. Núñez"));
    EXPECT_EQ(data::Settings(ini).administratorName(), QStringLiteral("Dra. Núñez"));
}
