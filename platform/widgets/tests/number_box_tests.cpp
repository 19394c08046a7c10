// Number boxes of any window (Qt's spin boxes, an editable list or a text box that shows a number)
// as the user meets them: a click into the box, a number typed, Tab.
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

TEST(NumberBoxes, ANumberTypedAfterAClickIntoTheBoxIsThatNumber) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    // "Espaciado antes" of the paragraph dialog, the list's "Nivel", the preview's page, a font size.
    auto* spacing = new QSpinBox(&window);
    spacing->setRange(0, 200);
    spacing->setSuffix(QStringLiteral(" pto"));
    auto* level = new QSpinBox(&window);
    level->setRange(1, 9);
    auto* page = new QSpinBox(&window);
    page->setRange(1, 40);
    auto* size = new QComboBox(&window);
    size->setEditable(true);
    size->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14")});
    // An amount of the calculator, "0" until the user types one; a name box that shows no number.
    auto* amount = new widgets::TextBox(&window);
    auto* name = new QLineEdit(&window);
    for (QWidget* w :
         {static_cast<QWidget*>(spacing), static_cast<QWidget*>(level), static_cast<QWidget*>(page),
          static_cast<QWidget*>(size), static_cast<QWidget*>(amount), static_cast<QWidget*>(name)})
        layout->addWidget(w);
    window.resize(240, 260);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        QWidget* box;
        int shown;
        int x; // where the click falls in the box's text, in pixels from its left
        const char* typed;
        int expected;
    };
    const Case cases[] = {
        {spacing, 0, 2, "12", 12},    {spacing, 0, 7, "12", 12},  {spacing, 6, 2, "12", 12},
        {spacing, 6, 7, "12", 12},    {spacing, 6, 30, "12", 12}, {level, 1, 2, "3", 3},
        {level, 1, 7, "3", 3},        {page, 1, 7, "3", 3},       {page, 1, 2, "12", 12},
        {size, 12, 2, "9", 9},        {size, 12, 9, "16", 16},    {amount, 0, 2, "1500", 1500},
        {amount, 0, 6, "1500", 1500}, {amount, 250, 4, "75", 75},
    };
    auto value = [](QWidget* box) {
        if (auto* spin = qobject_cast<QSpinBox*>(box)) return spin->value();
        if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText().toInt();
        return static_cast<QLineEdit*>(box)->text().toInt();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 showing %2, click at %3, \"%4\"")
                         .arg(c.box == spacing ? "spacing"
                              : c.box == level ? "level"
                              : c.box == page  ? "page"
                              : c.box == size  ? "size"
                                               : "amount")
                         .arg(c.shown)
                         .arg(c.x)
                         .arg(QString::fromLatin1(c.typed))
                         .toStdString());
        if (auto* spin = qobject_cast<QSpinBox*>(c.box))
            spin->setValue(c.shown);
        else if (auto* combo = qobject_cast<QComboBox*>(c.box))
            combo->setEditText(QString::number(c.shown));
        else
            static_cast<QLineEdit*>(c.box)->setText(QString::number(c.shown));
        QTest::mouseClick(before, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), before);
        auto* text =
            qobject_cast<QLineEdit*>(c.box) ? static_cast<QLineEdit*>(c.box) : c.box->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        // The click as the mouse gives it: to the window, which finds the box under it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          text->mapTo(&window, QPoint(c.x, text->height() / 2)));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(value(c.box), c.expected);
    }
    // Once the box has the focus, a click puts the caret: a digit typed after the 1 of "10" makes 105.
    page->setValue(10);
    auto* pageText = page->findChild<QLineEdit*>();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, pageText->mapTo(&window, QPoint(2, 5)));
    ASSERT_TRUE(page->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->value(), 15);

    // A box that shows words keeps the caret where the click puts it.
    name->setText(QStringLiteral("Perez"));
    QTest::mouseClick(before, Qt::LeftButton);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, name->mapTo(&window, QPoint(3, 5)));
    ASSERT_TRUE(name->hasFocus());
    EXPECT_FALSE(name->hasSelectedText());
}
