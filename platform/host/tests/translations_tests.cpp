// Qt's own dialogs speak Spanish when Qt's translations are installed (scripts/setup installs them).

#include "host/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <gtest/gtest.h>

TEST(QtTranslations, QtsOwnTextsAreSpanishWhenInstalled) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QDir(folder).exists(QStringLiteral("qtbase_es.qm")))
        GTEST_SKIP() << "Qt's Spanish translations are not installed in " << folder.toStdString()
                     << " (scripts/setup installs them)";
    int argc = 1;
    char name[] = "translations_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QCoreApplication>(argc, argv);
    const QStringList loaded = host::installQtTranslations(QCoreApplication::instance());
    EXPECT_TRUE(loaded.contains(QStringLiteral("qtbase_es")));
    // The buttons of Qt's dialogs and the edit boxes' context menu.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Copiar"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Ver en:"));
}
