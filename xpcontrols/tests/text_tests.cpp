/*
 * Drives the XPText box through its public calls and through simulated user input, then compares
 * text, signals, pixels and saved properties with fixed expectations. Apart from the defaults
 * test, which reads properties into bare boxes, the tests start from a Fixture that shows one box
 * of 120 x 25 pixels in a window. Input goes to the box's inner edit as keys, input-method commits
 * or a drop, and the result is read back from the box. Binding tests add a Rows source, which must
 * be declared before the Fixture because locals are destroyed in reverse order.
 */
#include "TestSupport.h"
#include "XPText.h"
#include "host/Twips.h"

#include <QProxyStyle>
#include <QStyle>

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace qkxp;
using namespace qkxp::test;

namespace {

// The window owns the box as its Qt parent, so the raw pointer needs no delete. A test may still
// delete the box itself, because a dying child takes itself off its parent's list.
struct Fixture {
    std::unique_ptr<QWidget> window;
    XPText* box = nullptr;
    Fixture() {
        // This has to come before the first QWidget, which Qt lets exist only under a running
        // QApplication.
        app();
        window = std::make_unique<QWidget>();
        window->resize(300, 100);
        box = new XPText(window.get());
        box->readProperties(host::PropertyBag{}, host::Ambient{});
        // At 15 twips to the pixel this is a box of 1800 / 15 = 120 by 375 / 15 = 25 pixels, the
        // sizes the pixel tests count on.
        box->setGeometry(host::twipsRect(150, 150, 1800, 375));
        window->show();
        QCoreApplication::processEvents();
    }
};

// An in-memory source whose state a test sets directly. Positions count from 1, so with count 12
// the rows 1 to 12 are valid, 0 is bof and 13 is eof. An empty source reports both bof and eof,
// whatever the position.
class Rows : public RecordSource {
public:
    int position = 0, count = 0;
    bool bof() const override { return count == 0 || position < 1; }
    bool eof() const override { return count == 0 || position > count; }
    int absolutePosition() const override { return position; }
    int recordCount() const override { return count; }
    bool hasField(const QString& name) const override { return name == QLatin1String("nombre"); }
    QVariant field(const QString&) const override { return QStringLiteral("Fila %1").arg(position); }
    // Keeps just the last write, as "name=value". An empty string therefore tells a test that
    // nothing has been written back.
    void setField(const QString& name, const QVariant& value) override {
        written = name + '=' + value.toString();
    }
    QString written;
};

} // namespace

TEST(TextBoxTest, FrameGeometryAndPixels) {
    Fixture f;
    EXPECT_EQ(f.box->framePicture()->geometry(), QRect(0, 0, 120, 25));
    // The edit sits 3 pixels in on each side: 120 - 2 * 3 = 114 and 25 - 2 * 3 = 19.
    EXPECT_EQ(f.box->innerEdit()->geometry(), QRect(3, 3, 114, 19));
    const QImage frame = f.box->framePicture()->image;
    const Rgb border = 0xB99D7F, inside = 0xE0E8F0;
    for (QPoint p : {QPoint(0, 10), QPoint(119, 10), QPoint(60, 0), QPoint(60, 24)})
        EXPECT_EQ(pixelAt(frame, p.x(), p.y()), border);
    // Those 3 pixels are one of border and two of the inside colour, hence the samples at 1 and 2
    // from the left edge.
    for (QPoint p : {QPoint(1, 10), QPoint(2, 10), QPoint(118, 10), QPoint(60, 1), QPoint(60, 23)})
        EXPECT_EQ(pixelAt(frame, p.x(), p.y()), inside);
    const QImage shown = f.box->grab().toImage();
    EXPECT_EQ(pixelAt(shown, 0, 10), border);
    EXPECT_EQ(pixelAt(shown, 2, 10), inside);
    EXPECT_EQ(pixelAt(shown, 100, 10), 0xFFFFFFu); // the white edit
}

TEST(TextBoxTest, ResizeRestoresTheNormalStateOfTheEdit) {
    Fixture f;
    f.box->setEnabledProperty(false);
    EXPECT_FALSE(f.box->enabledProperty());
    f.box->setLocked(true);
    // The width really has to change, from 120 to 130, since Qt sends no resize event when the
    // size stays the same.
    f.box->resize(130, 25);
    EXPECT_TRUE(f.box->enabledProperty());
    EXPECT_FALSE(f.box->locked());
    EXPECT_FALSE(f.box->framePicture()->isEnabled()); // the frame stays as Locked left it
    EXPECT_FALSE(f.box->innerEdit()->isEnabled());    // and so takes no input

    // An alignment above the known range is accepted but becomes 0, while a negative one is
    // refused and leaves the stored value alone.
    EXPECT_TRUE(f.box->setAlignment(5));
    EXPECT_EQ(f.box->alignment(), 0);
    EXPECT_TRUE(f.box->setAlignment(2));
    EXPECT_EQ(f.box->alignment(), 2);
    EXPECT_FALSE(f.box->setAlignment(-1));
    EXPECT_EQ(f.box->alignment(), 2);
}

TEST(TextBoxTest, KeyPressReplacesOrDropsTheKeyAndChangeFollowsEveryEdit) {
    Fixture f;
    // Clears the default text before the spy is attached, so that this change is not counted.
    f.box->setText(QString());
    QSignalSpy changes(f.box, &XPText::Change);
    QObject::connect(f.box, &XPText::KeyPress, [](host::KeyAsciiArg& k) {
        if (k == ',')
            k = '.';
        else if (k == 'x')
            k = 0;
    });
    // Six keys give five changes: the comma goes in as a point, and the x, set to 0, never reaches
    // the text.
    QTest::keyClicks(f.box->innerEdit(), QStringLiteral("12,5x0"));
    EXPECT_EQ(f.box->text(), QStringLiteral("12.50"));
    EXPECT_EQ(changes.count(), 5);
    f.box->setText(QStringLiteral("abc"));
    EXPECT_EQ(changes.count(), 6); // writing Text raises Change too
    f.box->setText(QStringLiteral("abc"));
    EXPECT_EQ(changes.count(), 6); // but only when the text differs

    // MaxLength limits typing, not what the host writes.
    f.box->setMaxLength(4);
    QTest::keyClicks(f.box->innerEdit(), QStringLiteral("defg"));
    EXPECT_EQ(f.box->text(), QStringLiteral("abcd"));
    f.box->setText(QStringLiteral("mucho más largo"));
    EXPECT_EQ(f.box->text(), QStringLiteral("mucho más largo"));

    // The limit holds for every way the user puts text in, not only typing; what the user adds is
    // cut to what still fits, and a longer text the host wrote can shrink but not grow.
    auto commit = [&f](const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(f.box->innerEdit(), &e);
    };
    f.box->setText(QStringLiteral("ab"));
    // Puts the cursor at the end without selecting anything, so the commit appends and does not
    // replace.
    f.box->innerEdit()->end(false);
    commit(QStringLiteral("cdefg"));
    EXPECT_EQ(f.box->text(), QStringLiteral("abcd"));
    f.box->setText(QString());
    QMimeData dropped;
    dropped.setText(QStringLiteral("123456"));
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // QObject::event is public and virtual, so the call through the base class still reaches the
    // edit's own handler.
    static_cast<QObject*>(f.box->innerEdit())->event(&drop); // as the drag that ends over it
    EXPECT_EQ(f.box->text(), QStringLiteral("1234"));
    f.box->setText(QStringLiteral("123456"));
    f.box->innerEdit()->end(false);
    commit(QStringLiteral("7"));
    EXPECT_EQ(f.box->text(), QStringLiteral("123456"));
    // Five characters remain after this key, still over the limit of 4, so the 7 that follows
    // finds no room.
    QTest::keyClick(f.box->innerEdit(), Qt::Key_Backspace);
    commit(QStringLiteral("7"));
    EXPECT_EQ(f.box->text(), QStringLiteral("12345"));
    QTest::keyClick(f.box->innerEdit(), Qt::Key_Backspace);
    QTest::keyClick(f.box->innerEdit(), Qt::Key_Backspace);
    // Three characters leave room for one, so only the x goes in. The KeyPress handler above is
    // still connected and would have dropped a typed x, so committed text does not pass through
    // it.
    commit(QStringLiteral("xy"));
    EXPECT_EQ(f.box->text(), QStringLiteral("123x"));

    f.box->setPasswordChar(QStringLiteral("*"));
    EXPECT_EQ(f.box->innerEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.box->innerEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
    f.box->setPasswordChar(QStringLiteral("#"));
    EXPECT_EQ(f.box->innerEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('#'));
    EXPECT_EQ(f.box->innerEdit()->findChildren<QProxyStyle*>().size(), 1); // the old one is gone
}

TEST(TextBoxTest, RecordPositionValueAndFocus) {
    Rows rows; // outlives the box bound to it
    Fixture f;
    QSignalSpy changes(f.box, &XPText::Change);
    // With no rows the call still succeeds and writes a message. Together with the call for row 3
    // that makes the two changes counted below; a null source returns false and leaves the text as
    // it was.
    EXPECT_TRUE(f.box->RecordPosition(&rows));
    EXPECT_EQ(f.box->text(), QStringLiteral("No current record"));
    rows.count = 12;
    rows.position = 3;
    f.box->RecordPosition(&rows);
    EXPECT_EQ(f.box->text(), QStringLiteral("Record : 3 of 12"));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(f.box->RecordPosition(nullptr));
    EXPECT_EQ(f.box->text(), QStringLiteral("Record : 3 of 12"));

    // Parsing skips blanks, even between digits, and stops at the first character that cannot
    // continue the number. The comma is such a character, so "12,5" gives 12, and text without a
    // leading number gives 0.
    const std::pair<const char*, double> values[] = {{"12.5", 12.5}, {"12,5", 12},       {"", 0},
                                                     {" 7 kg", 7},   {"-3.25e2x", -325}, {"1 2 3", 123},
                                                     {"abc", 0},     {".5", 0.5}};
    for (const auto& [text, value] : values)
        EXPECT_DOUBLE_EQ(XPText::leadingNumber(QString::fromUtf8(text)), value) << text;

    f.box->setText(QStringLiteral("abc"));
    f.window->activateWindow();
    EXPECT_FALSE(f.box->Focus());
    EXPECT_EQ(f.box->selLength(), 3);
    EXPECT_EQ(f.box->selText(), QStringLiteral("abc"));

    // The field name is set first, so that attaching the source can load the current row at once.
    f.box->setDataFields(QStringLiteral("nombre"));
    f.box->setDataSource(&rows);
    EXPECT_EQ(f.box->text(), QStringLiteral("Fila 3"));
    f.box->setText(QStringLiteral("Otra"));
    // Emitted by hand to stand for the user finishing the edit, which is the moment the text goes
    // to the field.
    emit f.box->innerEdit()->editingFinished();
    EXPECT_EQ(rows.written, QStringLiteral("nombre=Otra"));
}

// A box that goes while its edit holds the focus with the user's typing (its window closed): the
// edit outlives the box by a moment and loses the focus then, which finishes its editing; the box
// is no longer there to hand that typing to its field, and writes nothing back.
TEST(TextBoxTest, ABoxGoneWhileItsEditHasTheFocusWritesNothingBack) {
    Rows rows; // outlives the box bound to it
    rows.count = 5;
    rows.position = 2;
    Fixture f;
    f.box->setDataFields(QStringLiteral("nombre"));
    f.box->setDataSource(&rows);
    f.window->activateWindow();
    // Focus and its loss are the subject here, so the test stops if the window never becomes
    // active; without focus the final check would pass and prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get())) << "the box's window never became active";
    f.box->innerEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.box->innerEdit()->hasFocus(); }))
        << "the edit never had the focus";
    QTest::keyClicks(f.box->innerEdit(), QStringLiteral("z"));
    ASSERT_EQ(f.box->text(), QStringLiteral("Fila 2z"));
    // Typing alone must not write, or the check after the delete could not tell when the write
    // happened.
    ASSERT_TRUE(rows.written.isEmpty()) << qPrintable(rows.written);
    delete f.box;
    EXPECT_TRUE(rows.written.isEmpty())
        << "the edit of a box no longer there wrote back " << qPrintable(rows.written);
}

TEST(TextBoxTest, DesignDefaultsAndSave) {
    app();
    XPText box;
    host::Ambient amb;
    amb.font = host::OleFont{QStringLiteral("Tahoma"), 9};
    box.readProperties(host::PropertyBag{}, amb);
    EXPECT_EQ(box.text(), QStringLiteral("Text1"));
    EXPECT_EQ(box.alignment(), 0);
    EXPECT_TRUE(box.enabledProperty());
    EXPECT_FALSE(box.locked());
    EXPECT_EQ(box.maxLength(), 0);
    EXPECT_EQ(box.oleFont(), amb.font);
    EXPECT_EQ(box.foreColor(), 0x80000008u);
    EXPECT_EQ(box.dataSource(), nullptr);

    // The main program's designs: lower-case keys.
    XPText stored;
    // The keys are read whatever their case, but are saved under their mixed-case names.
    // Properties still at their defaults, such as Enabled and Locked, get no key.
    stored.readProperties(host::PropertyBag::fromJson(QJsonObject{{"maxlength", 50},
                                                                  {"alignment", 2},
                                                                  {"text", "0.00"},
                                                                  {"passwordchar", "*"},
                                                                  {"backcolor", 16777215}}),
                          amb);
    EXPECT_EQ(stored.maxLength(), 50);
    EXPECT_EQ(stored.alignment(), 2);
    EXPECT_EQ(stored.text(), QStringLiteral("0.00"));
    EXPECT_EQ(stored.passwordChar(), QStringLiteral("*"));
    host::PropertyBag saved;
    stored.writeProperties(saved);
    EXPECT_EQ(saved.readInt(QStringLiteral("BackColor"), 0), 16777215);
    EXPECT_EQ(saved.keys(), (QStringList{"Alignment", "BackColor", "MaxLength", "PasswordChar", "Text"}));

    // A new instance placed by a designer.
    XPText placed;
    // A new box takes its text from the display name, but its font is Verdana although the ambient
    // font is still Tahoma.
    amb.displayName = QStringLiteral("XPText3");
    placed.initProperties(amb);
    EXPECT_EQ(placed.text(), QStringLiteral("XPText3"));
    EXPECT_EQ(placed.height(), 22);
    EXPECT_EQ(placed.oleFont().name, QStringLiteral("Verdana"));
}
