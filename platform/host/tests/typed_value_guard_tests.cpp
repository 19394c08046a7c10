// A box whose typed text must be a value of its kind, as the user meets it: keys typed one by one,
// Tab, Escape. The refusal is told beside the box and takes no key; a box left refused gives back
// the value it held before the typing.
#include "host/Services.h"
#include "host/TypedValueGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace host;

namespace {

bool digitsOnly(const QString& t) {
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (!c.isDigit()) return false;
    return true;
}

// A window whose box holds 7 days, guarded, with a box after it.
struct GuardedWindow {
    QWidget window;
    QLineEdit* box = new QLineEdit(&window);
    QLineEdit* next = new QLineEdit(&window);
    TypedValueGuard* guard = nullptr;
    GuardedWindow(const QString& refusal, const QString& title) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        box->setText(QStringLiteral("7"));
        guard = new TypedValueGuard(box, digitsOnly, refusal, vbCritical, title);
        window.show();
        window.activateWindow();
    }
};

} // namespace

TEST(TypedValueGuard, ARefusalIsToldBesideTheBoxAndALeftBoxGivesBackItsValue) {
    int argc = 0;
    QApplication app(argc, nullptr);
    MessageBoxes::setScripted(true);
    GuardedWindow shown(QStringLiteral("solo números"), QStringLiteral("Aviso"));
    QWidget& window = shown.window;
    QLineEdit* box = shown.box;
    QLineEdit* next = shown.next;
    TypedValueGuard* guard = shown.guard;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto typeOver = [&](const char* keys) {
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(keys));
    };

    struct Case {
        const char* typed;
        bool refused;
        const char* afterTab; // the box once left
    } const cases[] = {
        {"1,5", true, "7"}, // never the half-typed "1"
        {"12", false, "12"},
        {"x3", true, "12"}, // the value held is the last one the box was left with
        {"", true, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxes::clearShown();
        typeOver(c.typed);
        if (!*c.typed) QTest::keyClick(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.typed)) << "every key reached the box";
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(MessageBoxes::shownBeside(box) != nullptr, c.refused);
        EXPECT_EQ(MessageBoxes::shown().size(), c.refused ? 1 : 0) << "told once";
        EXPECT_EQ(guard->refusing(), c.refused);
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus()) << "the box is left";
        EXPECT_EQ(box->text(), QString::fromLatin1(c.afterTab));
        EXPECT_EQ(guard->held(), QString::fromLatin1(c.afterTab));
    }

    // Escape gives the value back at once; a text mended into a number takes the note away.
    typeOver("4a");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->text(), QStringLiteral("12"));
    EXPECT_EQ(MessageBoxes::shownBeside(box), nullptr);
    typeOver("4a");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(MessageBoxes::shownBeside(box), nullptr);
    EXPECT_TRUE(guard->settle());
    EXPECT_EQ(guard->held(), QStringLiteral("4"));

    // What the window puts in the box is its value, refused or not: left as it is, it stays.
    box->setText(QStringLiteral("n/d"));
    guard->hold();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_X);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(MessageBoxes::shownBeside(box), nullptr);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), QStringLiteral("n/d"));
    MessageBoxes::setScripted(false);
}

// A note of two sentences shows them as two lines, as the user reads them: a refusal given back
// says "La casilla vuelve a 7." on a line of its own, not run on after the refusal.
TEST(TypedValueGuard, TheNoteGivingBackTheValueSaysEachSentenceOnItsOwnLine) {
    int argc = 0;
    QApplication app(argc, nullptr);
    MessageBoxes::setScripted(true);
    GuardedWindow shown(QStringLiteral("solo podra ingresar valores numericos"),
                        QStringLiteral("mensaje del sistema"));
    QLineEdit* box = shown.box;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("1,5"));
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_EQ(box->text(), QStringLiteral("7"));
    QWidget* note = MessageBoxes::shownBeside(box);
    ASSERT_TRUE(note) << "the note that the value came back";
    QStringList shownLines;
    for (const QLabel* label : note->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        QTextDocument page;
        page.setDefaultFont(label->font());
        page.setHtml(label->text());
        shownLines
            << page.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n'));
    }
    EXPECT_EQ(shownLines.join(QLatin1Char('|')).toStdString(),
              QStringList({QStringLiteral("mensaje del sistema"),
                           QStringLiteral("solo podra ingresar valores numericos"),
                           QStringLiteral("La casilla vuelve a 7.")})
                  .join(QLatin1Char('|'))
                  .toStdString());
    MessageBoxes::setScripted(false);
}

// An editable list box of names ("Juzgado 1", "Juzgado 10"), whose line the guard watches while
// the list box takes the keys and the focus for it: the first letters of a name are no refusal as
// they are typed; a text no name begins with is told at once; leaving the box on either, or Escape
// over either, gives back the name held.
TEST(TypedValueGuard, AListBoxsNameIsRefusedOnlyOnceNoNameCanBeginAsTyped) {
    int argc = 0;
    QApplication app(argc, nullptr);
    MessageBoxes::setScripted(true);
    const QStringList names = {QStringLiteral("Juzgado 1"), QStringLiteral("Juzgado 10")};
    QWidget window;
    auto* list = new QComboBox(&window);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr); // the text as the keys leave it, with no completion offered
    list->addItems(names);
    auto* next = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(next);
    list->setCurrentText(QStringLiteral("Juzgado 1"));
    auto* guard = new TypedValueGuard(
        list->lineEdit(), [&](const QString& t) { return names.contains(t); },
        QStringLiteral("No hay ningún juzgado con ese nombre"), vbExclamation, QStringLiteral("Aviso"));
    guard->setBecoming([&](const QString& t) {
        return std::any_of(names.begin(), names.end(), [&t](const QString& n) { return n.startsWith(t); });
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* line = list->lineEdit();
    const auto typeOver = [&](const char* keys) {
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(keys));
    };

    struct Case {
        const char* typed;
        bool refusedAsTyped;
        const char* left; // what the box holds once left with Tab
    } const cases[] = {
        {"Juzgado 10", false, "Juzgado 10"},
        {"Juzg", false, "Juzgado 10"},           // the beginning of a name, still no name
        {"Juzgado Laboral", true, "Juzgado 10"}, // no name begins so
        {"Juzgado 1", false, "Juzgado 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxes::clearShown();
        typeOver(c.typed);
        ASSERT_EQ(line->text(), QString::fromLatin1(c.typed)) << "every key reached the box";
        EXPECT_EQ(MessageBoxes::shownBeside(line) != nullptr, c.refusedAsTyped);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus()) << "the box is left";
        EXPECT_EQ(line->text(), QString::fromLatin1(c.left));
        EXPECT_EQ(guard->held(), QString::fromLatin1(c.left));
    }
    // Escape over what was typed (the beginning of a name, no name, another name) gives the name held
    // back, and is taken there.
    for (const char* typed : {"Juz", "Juzgado X", "Juzgado 10"}) {
        SCOPED_TRACE(typed);
        typeOver(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(line->text(), QStringLiteral("Juzgado 1"));
        EXPECT_EQ(MessageBoxes::shownBeside(line), nullptr);
    }
    MessageBoxes::setScripted(false);
}
