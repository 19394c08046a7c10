// One-line boxes hold what they show: lines pasted, dropped or written into one come in as one
// line, each break a space. Every kind of one-line box of the program, every way a text enters one.
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/OneLineBoxes.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct BoxKind {
    const char* name;
    // Makes the box on the window; hands back the line the user types into.
    std::function<QLineEdit*(QWidget*)> make;
};

const BoxKind kBoxKinds[] = {
    {"text box", [](QWidget* w) { return static_cast<QLineEdit*>(new widgets::TextBox(w)); }},
    {"framed text box", [](QWidget* w) { return (new widgets::XpTextBox(w))->editor(); }},
    {"data list",
     [](QWidget* w) {
         auto* combo = new widgets::DataCombo(w);
         return combo->lineEdit();
     }},
    {"editable list",
     [](QWidget* w) {
         auto* combo = new QComboBox(w);
         combo->setEditable(true);
         return combo->lineEdit();
     }},
    {"plain line", [](QWidget* w) { return new QLineEdit(w); }},
};

struct Way {
    const char* name;
    std::function<void(QLineEdit*, const QString&)> put;
};

void dropOn(QLineEdit* box, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPointF at = QRectF(box->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
}

const Way kWays[] = {
    {"Ctrl+V",
     [](QLineEdit* box, const QString& text) {
         QApplication::clipboard()->setText(text);
         QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
     }},
    {"Shift+Insert",
     [](QLineEdit* box, const QString& text) {
         QApplication::clipboard()->setText(text);
         QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"drop", dropOn},
    // A value the window puts in the box (a surname stored with its breaks by an older version),
    // whatever the clipboard holds.
    {"written by the window",
     [](QLineEdit* box, const QString& text) {
         QApplication::clipboard()->setText(QStringLiteral("Gómez"));
         box->setText(text);
     }},
};

} // namespace

// A text pasted or dropped comes without the blanks its ends carried (the break after a line
// copied from a letter); one the window writes keeps them, as stored.
TEST(OneLineBoxes, WhatEntersABoxIsShownAndHeldOnOneLine) {
    widgets::keepBoxesOnOneLine(); // as the program's windows have it
    const QString pasted = QStringLiteral("Pérez\r\nGarcía de la Peña\n");
    for (const BoxKind& kind : kBoxKinds) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            const QString held = QLatin1String(way.name) == QLatin1String("written by the window")
                                     ? QStringLiteral("Pérez García de la Peña ")
                                     : QStringLiteral("Pérez García de la Peña");
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            QLineEdit* box = kind.make(&window);
            layout->addWidget(box->parentWidget() == &window ? static_cast<QWidget*>(box)
                                                             : box->parentWidget());
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            ASSERT_TRUE(box->hasFocus());
            QString edited;
            QObject::connect(box, &QLineEdit::textEdited, box, [&edited](const QString& t) { edited = t; });
            way.put(box, pasted);
            EXPECT_EQ(box->text().toStdString(), held.toStdString());
            if (QLatin1String(way.name) != QLatin1String("written by the window")) {
                EXPECT_EQ(edited.toStdString(), held.toStdString()) << "what the window hears the user typed";
            }
            // Typed on after it, at its end: one line still.
            QTest::keyClick(box, Qt::Key_End);
            QTest::keyClicks(box, QStringLiteral("x"));
            EXPECT_EQ(box->text().toStdString(), (held + QStringLiteral("x")).toStdString());
        }
    }
}

// A paste joins the box's text with one blank where its own blanks at that end met text, and with
// none where the box's text has its blank already or ends; blanks typed by hand stay as typed.
TEST(OneLineBoxes, APasteDropsTheBlanksAtItsEndsWithoutJoiningWords) {
    widgets::keepBoxesOnOneLine(); // as the program's windows have it
    struct Case {
        const char* before; // the box's text, the caret at the mark "|"
        const char* pasted;
        const char* after;
    };
    const Case cases[] = {
        {"|", "\n  Pérez García \r\n", "Pérez García"},   {"Pérez|", "  García\n", "Pérez García"},
        {"Pérez |", " García\n", "Pérez García"},         {"|García", "Pérez\n", "Pérez García"},
        {"Pérez|Peña", " García\n", "Pérez García Peña"}, {"Pérez |", "\n", "Pérez "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.pasted);
        QLineEdit box;
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        // What the box held, the caret where the user clicked.
        const QString before = QString::fromUtf8(c.before);
        box.setText(before.left(before.indexOf(QLatin1Char('|'))) +
                    before.mid(before.indexOf(QLatin1Char('|')) + 1));
        box.setCursorPosition(int(before.indexOf(QLatin1Char('|'))));
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.text().toStdString(), std::string(c.after));
    }
    // A blank typed by hand stays, whatever the clipboard holds.
    QLineEdit box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QApplication::clipboard()->setText(QStringLiteral(" "));
    QTest::keyClicks(&box, QStringLiteral("Ana "));
    EXPECT_EQ(box.text().toStdString(), "Ana ");
}

// Tabs and every kind of break become one space each; a carriage return with its line feed is one
// break. Text without breaks is left as it is.
TEST(OneLineBoxes, EachBreakBecomesOneSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"Pérez\nGarcía", "Pérez García"},
        {"Pérez\r\nGarcía", "Pérez García"},
        {"Pérez\rGarcía", "Pérez García"},
        {"Pérez\tGarcía", "Pérez García"},
        {"a\n\nb", "a  b"},
        {"\nPérez", " Pérez"},
        {"Pérez\u2028García", "Pérez García"},
        {"Pérez García", "Pérez García"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(widgets::asOneLine(QString::fromUtf8(text)).toStdString(), std::string(expected)) << text;
}

// A spin box keeps its own check of its text: letters pasted into it are refused as before.
TEST(OneLineBoxes, ANumberBoxKeepsItsOwnCheck) {
    widgets::keepBoxesOnOneLine(); // as the program's windows have it
    QSpinBox spin;
    spin.setRange(0, 100);
    spin.setValue(7);
    spin.show();
    spin.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&spin));
    QTest::mouseClick(&spin, Qt::LeftButton, {}, spin.rect().center());
    QApplication::clipboard()->setText(QStringLiteral("4\n2"));
    QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 7);
}
