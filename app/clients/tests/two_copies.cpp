// One copy of the program adding clients, for the test of two copies working on one data folder at
// once: opens the firm's database and adds the client numbers first..last through the client
// window as a person does ("Nueva Cuenta", the document number and the surname typed, "Guardar").
// With its window up it prints "listo" and waits for the file BASE.go, so that the copies of a
// test begin together. Prints what it saw: "added A refused R errors E" (R the numbers the window found
// taken, E the database errors shown).

#include "clients/ClientsWindow.h"

#include "XPText.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <cstdio>

namespace {

void click(QWidget& window, const char* name) {
    auto* button = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (!button) std::abort();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void typeInto(QWidget& window, const char* box, const QString& text) {
    auto* themed = window.findChild<qkxp::XPText*>(QString::fromLatin1(box));
    if (!themed) std::abort();
    QWidget* edit = themed->innerEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "uso: %s BASE PRIMERO ULTIMO NOMBRE\n", argv[0]);
        return 2;
    }
    data::DataEnvironment env;
    if (auto r = env.open(QString::fromLocal8Bit(argv[1]), data::OpenMode::ExistingOnly); !r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.message()));
        return 2;
    }
    data::DataEnvironment::setCurrent(&env);
    int errors = 0;
    QObject::connect(&env, &data::DataEnvironment::errorOccurred, [&errors](const QString& message) {
        ++errors;
        std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    host::MessageBoxes::setScripted(true);

    const int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    const QString surname = QString::fromLocal8Bit(argv[4]);
    int added = 0, refused = 0;
    {
        app::ClientsWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 2;
        std::printf("listo\n");
        std::fflush(stdout);
        const QString go = QString::fromLocal8Bit(argv[1]) + QStringLiteral(".go");
        if (!QTest::qWaitFor([&go] { return QFileInfo::exists(go); }, 120000)) return 2;
        for (int number = first; number <= last; ++number) {
            const qint64 before = window.shownClient();
            host::MessageBoxes::clearShown();
            click(window, "XPButton3"); // "Nueva Cuenta"
            typeInto(window, "XPText20", QString::number(number));
            typeInto(window, "XPText1", surname);
            click(window, "XPButton4"); // "Guardar"
            for (const auto& shown : host::MessageBoxes::shown())
                if (shown.text == QLatin1String("Ya existe en base la ficha de inscripcion")) ++refused;
            if (window.shownClient() != 0 && window.shownClient() != before) ++added;
        }
    }
    data::DataEnvironment::setCurrent(nullptr);
    std::printf("added %d refused %d errors %d\n", added, refused, errors);
    return 0;
}
