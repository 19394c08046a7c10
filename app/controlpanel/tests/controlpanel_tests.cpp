#include "../../testsupport/TestFirm.h"
#include "../../testsupport/TypingOn.h"

#include "XPButton.h"
#include "XPText.h"
#include "controlpanel/AdoServices.h"
#include "controlpanel/ControlPanelWindow.h"
#include "controlpanel/UserPasswords.h"
#include "host/tests/ShownMessages.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QBuffer>
#include <QMap>
#include <QTest>
#include <functional>

using app::ControlPanelWindow;
using app::testing::TestFirm;

namespace {

const QString kRefusal = QStringLiteral("Este registro es el unico que no se debe modificar ya que el "
                                        "sistema lo utiliza para las busquedas totales");

template <typename T> T* find(ControlPanelWindow& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

bool panelShown(ControlPanelWindow& w, const char* name) {
    return find<QWidget>(w, name)->isVisibleTo(&w);
}

void type(widgets::TextBox* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// What the user does: a click on a button, a click on a grid's row, text typed over a box's text.
void click(ControlPanelWindow& w, const char* button) {
    auto* b = find<qkxp::XPButton>(w, button);
    ASSERT_TRUE(b && b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

void clickRow(widgets::DataGrid* grid, int row) {
    ASSERT_TRUE(grid->gridModel() && row < grid->gridModel()->rowCount()) << row;
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    const QRect cell = grid->visualRect(grid->gridModel()->index(row, column));
    ASSERT_TRUE(cell.isValid()) << row;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The row of the grid that shows `text` in its first shown column.
int rowOf(widgets::DataGrid* grid, const QString& text) {
    for (int r = 0; r < grid->gridModel()->rowCount(); ++r) {
        int column = 0;
        while (grid->isColumnHidden(column))
            ++column;
        if (grid->gridModel()->index(r, column).data().toString() == text) return r;
    }
    return -1;
}

// Keys as a keyboard gives them, letter by letter; letters beyond ASCII come as the text of a key.
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void typeOver(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(box, text);
}

// The window shown and active with the firm record's panel, as the user opens it; its notice-days
// box when it shows the seed row's 7 days.
widgets::TextBox* daysOfTheFirmShown(ControlPanelWindow& w) {
    w.show();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) return nullptr;
    click(w, "XPButton1");
    auto* days = find<widgets::TextBox>(w, "Text1");
    return days && days->text() == QLatin1String("7") ? days : nullptr;
}

// The names a table holds, sorted.
QStringList names(TestFirm& firm, const char* column, const char* table) {
    QStringList out = firm.value(QStringLiteral("select group_concat(%1, '|') from %2")
                                     .arg(QLatin1String(column), QLatin1String(table)))
                          .toString()
                          .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    out.sort();
    return out;
}

} // namespace

TEST(ControlPanel, DesignAndPanelSwitching) {
    TestFirm firm;
    ControlPanelWindow w;
    ASSERT_TRUE(w.loadError().isEmpty()) << qPrintable(w.loadError());
    EXPECT_EQ(w.size(), QSize(963, 806));
    EXPECT_EQ(find<qkxp::XPButton>(w, "XPButton2")->caption(),
              QStringLiteral("      Juzgados         y    Departamentos"));
    EXPECT_EQ(find<uicontrols::SkinTitleBar>(w, "SkinTitleBar1")->Caption().toStdString(),
              "Panel de Control");
    w.show();
    for (const char* p : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
        EXPECT_FALSE(panelShown(w, p));
    const std::pair<const char*, const char*> order[] = {
        {"XPButton33", "xpBarElement8"}, {"XPButton1", "xpBarElement1"},  {"XPButton2", "xpBarElement2"},
        {"XPButton1", "xpBarElement1"},  {"XPButton33", "xpBarElement8"}, {"XPButton2", "xpBarElement2"}};
    for (const auto& [button, shown] : order) {
        click(w, button);
        for (const char* p : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
            EXPECT_EQ(panelShown(w, p), qstrcmp(p, shown) == 0) << button << " " << p;
    }
}

TEST(ControlPanel, FirmRecordEditsReachTheDatabaseOnlyWhenStored) {
    TestFirm firm;
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton1");
    auto* name = find<widgets::TextBox>(w, "txtNombGinmasio");
    auto* days = find<widgets::TextBox>(w, "Text1");
    auto* interest = find<widgets::TextBox>(w, "txtinteres");
    EXPECT_EQ(days->text(), "7"); // the seed row
    typeOver(name, QStringLiteral("Estudio Núñez & Asoc."));
    typeOver(days, QStringLiteral("12"));
    typeOver(interest, QStringLiteral("0,5"));
    EXPECT_EQ(interest->text(), QStringLiteral("0,5")); // the keys as typed, as in every amount box
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(), QString()); // not stored yet
    click(w, "XPButton5");                                                            // "Modificar los Datos"
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(),
              QStringLiteral("Estudio Núñez & Asoc."));
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 12);
    EXPECT_DOUBLE_EQ(firm.value("select interes from DatosGim").toDouble(), 0.5);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // Letters in the interest box stay.
    typeOver(interest, QStringLiteral("abc"));
    EXPECT_EQ(interest->text(), QStringLiteral("abc"));

    // Emptied notice days are refused beside the box, and the box gives the days back when it is
    // left: an empty value would leave the alerts counting today only. Both ways of emptying it,
    // each time then storing.
    for (const auto& empty : {std::function<void()>([&] {
                                  days->setFocus();
                                  days->selectAll();
                                  QTest::keyClick(days, Qt::Key_Delete);
                              }),
                              std::function<void()>([&] { typeOver(days, QStringLiteral(" ")); })}) {
        host::MessageBoxes::clearShown();
        empty();
        EXPECT_NE(host::MessageBoxes::shownBeside(days), nullptr);
        ASSERT_FALSE(TestFirm::shownTexts().isEmpty());
        EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("solo podra ingresar valores numericos"));
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("mensaje del sistema"));
        EXPECT_EQ(shownmessages::at(0).style & 0x70, host::vbCritical);
        click(w, "XPButton5");
        EXPECT_EQ(days->text(), QStringLiteral("12"));
        EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 12);
    }
}

// A number of days is a whole number: "1.5" (the point turns into a comma as it is typed) and
// letters are refused. The refusal is told beside the box the moment the text turns refused, and
// takes no key: the keys that follow go on into the box, in sight. A box left refused gives way to
// the days it held before the typing (never to a half-typed "1"), and that is what "Modificar los
// Datos" stores. Each case types key by key over the box's text, then clicks "Modificar los Datos"
// and reads the row back.
TEST(ControlPanel, NoticeDaysAreWholeDaysAndTheBoxShowsWhatIsStored) {
    TestFirm firm;
    ControlPanelWindow w;
    auto* days = daysOfTheFirmShown(w);
    ASSERT_TRUE(days);
    struct Case {
        const char* typed;
        const char* whileTyped; // the box once every key is typed: no key is lost
        bool refused;
        int stored; // and shown after "Modificar los Datos"
    } const cases[] = {
        {"1.5", "1,5", true, 7}, // never the half-typed 1, nor 15
        {"3,0", "3,0", true, 7}, {"x", "x", true, 7},
        {"-2", "-2", true, 7},   {"9 ", "9 ", false, 9}, // a blank after a whole number
        {"0", "0", false, 0},    {"45", "45", false, 45},
        {"2.", "2,", true, 45}, // the days held before this typing, whatever was stored earlier
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        host::MessageBoxes::clearShown();
        typeOver(days, QString::fromLatin1(c.typed));
        EXPECT_EQ(days->text(), QString::fromLatin1(c.whileTyped));
        EXPECT_TRUE(days->hasFocus()) << "the refusal takes no key";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(host::MessageBoxes::shownBeside(days) != nullptr, c.refused) << "told beside the box";
        ASSERT_EQ(host::MessageBoxes::shown().size(), c.refused ? 1 : 0) << "told once, not at every key";
        if (c.refused) {
            EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("solo podra ingresar valores numericos"));
            EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("mensaje del sistema"));
        }
        click(w, "XPButton5"); // "Modificar los Datos"
        EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), c.stored);
        EXPECT_EQ(days->text().trimmed(), QString::number(c.stored));
        if (c.refused) {
            EXPECT_NE(host::MessageBoxes::shownBeside(days), nullptr) << "the note says the box went back";
            EXPECT_TRUE(shownmessages::last().text.contains(QString::number(c.stored)))
                << qPrintable(shownmessages::last().text);
        }
    }

    // A refused text mended before leaving is taken; Escape gives back the days held.
    typeOver(days, QStringLiteral("1.5"));
    QTest::keyClick(days, Qt::Key_Backspace);
    QTest::keyClick(days, Qt::Key_Backspace);
    EXPECT_EQ(host::MessageBoxes::shownBeside(days), nullptr) << "the note goes once the text is a number";
    typeText(days, QStringLiteral("2"));
    click(w, "XPButton5");
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 12);
    typeOver(days, QStringLiteral("x"));
    QTest::keyClick(days, Qt::Key_Escape);
    EXPECT_EQ(days->text(), QStringLiteral("12"));
    EXPECT_EQ(host::MessageBoxes::shownBeside(days), nullptr);

    // Pasted at once, a fraction is refused whole.
    host::MessageBoxes::clearShown();
    days->setFocus();
    days->selectAll();
    days->insert(QStringLiteral("2,5"));
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    click(w, "XPButton5");
    EXPECT_EQ(days->text(), QStringLiteral("12"));
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 12);
}

// Notice days given back (Escape over a refused "abc", or the box left refused) are typed over, not
// joined: a click into the box and "12" typed are 12, which "Modificar los Datos" stores, never 512.
TEST(ControlPanel, NoticeDaysGivenBackAreTypedOver) {
    TestFirm firm;
    ControlPanelWindow w;
    auto* days = daysOfTheFirmShown(w);
    ASSERT_TRUE(days);
    auto* phone = find<widgets::TextBox>(w, "txtTel");
    const std::pair<const char*, std::function<void()>> givingBack[] = {
        {"Escape", [&] { QTest::keyClick(days, Qt::Key_Escape); }},
        {"a click into another box",
         [&] { QTest::mouseClick(phone, Qt::LeftButton, {}, phone->rect().center()); }},
    };
    for (const auto& [how, giveBack] : givingBack) {
        SCOPED_TRACE(how);
        typeOver(days, QStringLiteral("abc"));
        ASSERT_NE(host::MessageBoxes::shownBeside(days), nullptr) << "refused beside the box";
        giveBack();
        ASSERT_EQ(days->text(), QStringLiteral("7"));
        // A click into the box, where it falls after the days, then the new days.
        QTest::mouseClick(days, Qt::LeftButton, {}, QPoint(days->width() - 4, days->height() / 2));
        ASSERT_TRUE(days->hasFocus());
        QTest::keyClicks(days, QStringLiteral("12"));
        EXPECT_EQ(days->text(), QStringLiteral("12"));
        click(w, "XPButton5"); // "Modificar los Datos"
        EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 12);
        typeOver(days, QStringLiteral("7"));
        click(w, "XPButton5");
        ASSERT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 7);
    }
}

// The same with the message boxes real, not scripted, and a user who types "1.5" on without
// looking up, key after key, then clicks "Modificar los Datos": no box comes up to take the "5"
// (the box then showed 1, and 1 was stored), the refusal is told beside the box, and the days held
// before the typing are stored. Clicked twice, as a user who saw nothing happen would.
TEST(ControlPanel, ARefusedNoticeDaysTakesNoKeyTypedAfterIt) {
    TestFirm firm;
    ControlPanelWindow w;
    auto* days = daysOfTheFirmShown(w);
    auto* store = find<qkxp::XPButton>(w, "XPButton5"); // "Modificar los Datos"
    ASSERT_TRUE(days);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::setScripted(false);
    QString typed;
    bool toldBeside = false;
    app::testing::TypingOn hands;
    hands.click(days);
    hands.key(Qt::Key_A, Qt::ControlModifier);
    hands.keys(QStringLiteral("1.5"));
    hands.then([&] {
        typed = days->text();
        toldBeside = host::MessageBoxes::shownBeside(days) != nullptr;
    });
    hands.click(store);
    hands.click(store);
    const bool finished = hands.run(&w);
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(finished);
    EXPECT_EQ(typed, QStringLiteral("1,5")) << "every key reached the box";
    EXPECT_TRUE(toldBeside);
    EXPECT_EQ(days->text(), QStringLiteral("7"));
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 7);
}

// The daily rate is read at the store as every amount box reads an amount ("1.500" is fifteen
// hundred, so no rate), and a rate the reader refuses is told: nothing is stored, and the box shows
// the rate the file holds. Each case clears the box and types, then "Modificar los Datos".
TEST(ControlPanel, TheDailyRateIsReadAsEveryAmountAndARefusedRateIsTold) {
    TestFirm firm;
    firm.exec("update DatosGim set interes = 0.1");
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton1");
    auto* interest = find<widgets::TextBox>(w, "txtinteres");
    // The phone typed beside the rate tells whether the record was stored (the firm's name would be
    // asked about before it changed).
    auto* phone = find<widgets::TextBox>(w, "txtTel");
    EXPECT_EQ(interest->text(), QStringLiteral("0,1"));
    struct Case {
        const char* typed;
        QVariant stored; // the rate the file holds afterwards (null: none)
        const char* shown;
        const char* told; // a part of the message; nullptr: none
    } const cases[] = {
        {"0,5", 0.5, "0,5", nullptr},
        {"NaN", 0.5, "0,5", "«NaN» no es una tasa"},
        {"abc", 0.5, "0,5", "«abc» no es una tasa"},
        {"1.500", 0.5, "0,5", "«1.500» se lee 1.500"},
        {"150", 0.5, "0,5", "la tasa va de 0 a 100"},
        {"1,125", 1.125, "1,1250", nullptr},
        {"0.25", 0.25, "0,25", nullptr},
        {"", QVariant(), "", nullptr},
        {"2", 2.0, "2", nullptr},
    };
    for (const Case& c : cases) {
        host::MessageBoxes::clearShown();
        QTest::mouseClick(interest, Qt::LeftButton, {}, interest->rect().center());
        QTest::keyClick(interest, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(interest, Qt::Key_Delete);
        typeText(interest, QString::fromUtf8(c.typed));
        typeOver(phone, QStringLiteral("Tel %1").arg(QString::fromUtf8(c.typed)));
        click(w, "XPButton5"); // "Modificar los Datos"
        const QVariant stored = firm.value("select interes from DatosGim");
        EXPECT_EQ(stored.isNull(), c.stored.isNull()) << c.typed;
        if (!c.stored.isNull()) {
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored.toDouble()) << c.typed;
        }
        EXPECT_EQ(interest->text(), QString::fromUtf8(c.shown)) << c.typed;
        if (!c.told) {
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << c.typed;
            EXPECT_EQ(firm.value("select Tel from DatosGim").toString(),
                      QStringLiteral("Tel %1").arg(QString::fromUtf8(c.typed)));
            continue;
        }
        // Refused: told in the box's own words, and nothing of the record is stored.
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << c.typed;
        const host::ShownMessage told = shownmessages::at(0);
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("Intereses Diarios: "))) << qPrintable(told.text);
        EXPECT_TRUE(told.text.contains(QString::fromUtf8(c.told))) << qPrintable(told.text);
        EXPECT_EQ(told.style & 0x70, host::vbCritical);
        EXPECT_EQ(firm.value("select Tel from DatosGim").toString(), QStringLiteral("Tel 0,5")) << c.typed;
    }
    // "Carga de Imagen" stores the record too: a refused rate is told once, and neither the
    // record nor the picture is stored.
    QImage logo(8, 6, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString file = firm.dir.filePath("logo.bmp");
    ASSERT_TRUE(logo.save(file, "BMP"));
    typeOver(interest, QStringLiteral("1.500"));
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({file});
    click(w, "XPButton4");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Intereses Diarios: ")));
    EXPECT_TRUE(firm.value("select logogim from DatosGim").isNull());
    EXPECT_DOUBLE_EQ(firm.value("select interes from DatosGim").toDouble(), 2.0);
    EXPECT_EQ(interest->text(), QStringLiteral("2"));
}

// Without its firm row (deleted, or a file that never had one) the firm is entered here: the
// boxes show nothing, and "Modificar los Datos" adds the row with what they hold; the next store
// changes that row, and "Carga de Imagen" stores into it too.
TEST(ControlPanel, WithoutAFirmRowTheStoreAddsIt) {
    TestFirm firm;
    firm.exec("delete from DatosGim");
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton1");
    for (const char* box : {"txtNombGinmasio", "Text1", "txtinteres", "txtemail"})
        EXPECT_EQ(find<widgets::TextBox>(w, box)->text(), QString()) << box;
    typeOver(find<widgets::TextBox>(w, "txtNombGinmasio"), QStringLiteral("Estudio Núñez"));
    typeOver(find<widgets::TextBox>(w, "Text1"), QStringLiteral("5"));
    typeOver(find<widgets::TextBox>(w, "txtinteres"), QStringLiteral("0,2"));
    click(w, "XPButton5");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    ASSERT_EQ(firm.value("select count(*) from DatosGim").toInt(), 1);
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(), QStringLiteral("Estudio Núñez"));
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 5);
    EXPECT_DOUBLE_EQ(firm.value("select interes from DatosGim").toDouble(), 0.2);

    typeOver(find<widgets::TextBox>(w, "txtTel"), QStringLiteral("4222-1111"));
    click(w, "XPButton5");
    QImage logo(8, 6, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString file = firm.dir.filePath("logo.bmp");
    ASSERT_TRUE(logo.save(file, "BMP"));
    host::FileDialogs::scriptAnswers({file});
    click(w, "XPButton4"); // "Carga de Imagen"
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    ASSERT_EQ(firm.value("select count(*) from DatosGim").toInt(), 1);
    EXPECT_EQ(firm.value("select Tel from DatosGim").toString(), QStringLiteral("4222-1111"));
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(), QStringLiteral("Estudio Núñez"));
    EXPECT_GT(firm.value("select length(logogim) from DatosGim").toInt(), 0);
    EXPECT_EQ(find<widgets::PictureBox>(w, "Image2")->picture().size(), QSize(8, 6));
}

// Whatever was typed into the firm record and not stored goes with the window: the file keeps
// what it held, and the next opening of the panel shows it.
TEST(ControlPanel, ClosingThePanelDropsWhatWasNotStored) {
    TestFirm firm;
    firm.exec("update DatosGim set diasaviso = 1, NombGinmasio = 'Estudio Pérez', interes = 0.1");
    {
        ControlPanelWindow w;
        w.show();
        click(w, "XPButton1");
        typeOver(find<widgets::TextBox>(w, "Text1"), QStringLiteral("9"));
        typeOver(find<widgets::TextBox>(w, "txtNombGinmasio"), QStringLiteral("Otro"));
        typeOver(find<widgets::TextBox>(w, "txtinteres"), QStringLiteral("0,9"));
        // Asked about as every exit asks, and left.
        host::MessageBoxes::scriptAnswers({host::vbOK});
        EXPECT_TRUE(w.close());
        EXPECT_EQ(shownmessages::last().title, host::AppExit::unsavedTypingTitle());
    }
    // Whoever reads the firm row next reads the file's.
    auto& rs = firm.env->rsdatosgim();
    EXPECT_TRUE(rs.moveFirst());
    EXPECT_EQ(rs.value("diasaviso").toInt(), 1);
    ASSERT_TRUE(data::ReopenRecordset(rs).ok());
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 1);
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(), QStringLiteral("Estudio Pérez"));
    EXPECT_DOUBLE_EQ(firm.value("select interes from DatosGim").toDouble(), 0.1);
    ControlPanelWindow again;
    again.show();
    click(again, "XPButton1");
    EXPECT_EQ(find<widgets::TextBox>(again, "Text1")->text(), QStringLiteral("1"));
    EXPECT_EQ(find<widgets::TextBox>(again, "txtNombGinmasio")->text(), QStringLiteral("Estudio Pérez"));
}

TEST(ControlPanel, LogoLoadsValidPicturesOnlyAndACancelledDialogStillStores) {
    TestFirm firm;
    ControlPanelWindow w;
    w.showFirmPanel();
    QImage logo(24, 16, QImage::Format_RGB32);
    logo.fill(QColor(10, 120, 200));
    const QString good = firm.dir.filePath("logo.bmp");
    ASSERT_TRUE(logo.save(good, "BMP"));
    QFile junk(firm.dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no es una imagen");
    junk.close();

    host::FileDialogs::scriptAnswers({good});
    w.loadLogo();
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(firm.value("select logogim from DatosGim").toByteArray(), f.readAll()); // byte for byte
    EXPECT_EQ(find<widgets::PictureBox>(w, "Image2")->picture().size(), QSize(24, 16));

    host::FileDialogs::scriptAnswers({junk.fileName()});
    w.loadLogo();
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"La imagen no es valida"});
    EXPECT_EQ(firm.value("select length(logogim) from DatosGim").toInt(), int(f.size()));

    // Cancelled: nothing loaded, pending edits stored.
    type(find<widgets::TextBox>(w, "txtTel"), "4222-1111");
    host::FileDialogs::scriptAnswers({QString()});
    w.loadLogo();
    EXPECT_EQ(firm.value("select Tel from DatosGim").toString(), "4222-1111");
}

// The firm's logo, and any file put into a field, never comes from the firm's own database files:
// the dialog refuses them and comes back (its next answer, a cancel here); handed the path by
// another door, the field's reader refuses it too; a file larger than a field keeps is refused by
// its size before it is read. The firm's record is as it was.
TEST(ControlPanel, TheLogoIsNeverReadFromTheFirmsDatabaseFiles) {
    TestFirm firm;
    ControlPanelWindow w;
    w.showFirmPanel();
    const QString db = firm.env->Connection1().path();
    const QByteArray before = firm.value("select logogim from DatosGim").toByteArray();
    for (const QString& path : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}) {
        SCOPED_TRACE(path.toStdString());
        host::MessageBoxes::clearShown();
        host::FileDialogs::scriptAnswers({path, QString()});
        w.loadLogo();
        ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
        EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("base de datos del estudio")))
            << qPrintable(shownmessages::at(0).text);
        data::Recordset& record = firm.env->rsdatosgim();
        ASSERT_TRUE(record.ensureOpen().ok());
        const data::DbResult put = app::PutImageInField(record, QStringLiteral("logogim"), path);
        EXPECT_FALSE(put.ok());
        EXPECT_TRUE(put.message().contains(QStringLiteral("base de datos del estudio")))
            << qPrintable(put.message());
        record.cancelUpdate();
    }
    QFile huge(firm.dir.filePath(QStringLiteral("logo.bmp")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(app::kMaxFieldFileBytes + 1));
    huge.close();
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({huge.fileName()});
    w.loadLogo();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("demasiado grande")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_EQ(firm.value("select logogim from DatosGim").toByteArray(), before);
}

// The court box shows the court its "Guardar" renames: none when the panel opens, the picked one,
// and none after "Elimina juzgado", which names the court and asks. A save after a delete can only
// write what the user sees.
// A button of the panel's side that brings up another panel over typing asks first, as a pick of
// another row does, "Cancelar" ready: a court's rename typed, a user's permission ticked. Pressed
// with Enter, the question answered with Enter keeps the panel and what was typed in it; "Aceptar"
// brings the other panel up, and back in the first one the boxes show what is stored.
TEST(ControlPanel, APanelButtonOverTypingAsksFirst) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana", data::passwords::hashForStorage("a1"));
    firm.exec("update usuario set accesocaja = 0, accesocliente = 0, accesocompras = 0, accesocredito = 0 "
              "where nombre = 'ana'");
    for (const char* court : {"Civil 1", "Civil 2"})
        firm.exec("insert into jusgado (juzgado) values (?)", {QString::fromLatin1(court)});
    app::context().UsuarioActual = "Jefeturaprima";
    const auto pressWithEnter = [](ControlPanelWindow& w, const char* button) {
        auto* b = find<qkxp::XPButton>(w, button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Return);
    };
    struct Case {
        const char* name;
        const char* opens;                                 // the button that brings the panel up
        const char* panel;                                 // the panel
        const char* grid;                                  // where its row is picked
        const char* rowText;                               // the row picked
        std::function<void(ControlPanelWindow&)> type;     // what the user types there
        std::function<QString(ControlPanelWindow&)> shown; // what the panel shows of it
        QString stored;                                    // what it shows as stored
    };
    const Case cases[] = {
        {"a court's rename", "XPButton2", "xpBarElement2", "DataGrid1", "Civil 2",
         [](ControlPanelWindow& w) {
             auto* box = find<widgets::TextBox>(w, "Text9");
             box->setFocus(Qt::TabFocusReason);
             QTest::keyClick(box, Qt::Key_End);
             typeText(box, QStringLiteral(" bis"));
         },
         [](ControlPanelWindow& w) { return find<widgets::TextBox>(w, "Text9")->text(); },
         QStringLiteral("Civil 2")},
        {"a user's permission", "XPButton33", "xpBarElement8", "DataGrid5", "ana",
         [](ControlPanelWindow& w) {
             auto* box = find<widgets::XpCheckBox>(w, "xpCheckBox3");
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
         },
         [](ControlPanelWindow& w) {
             return QString::number(find<widgets::XpCheckBox>(w, "xpCheckBox3")->value());
         },
         QStringLiteral("0")},
    };
    for (const Case& c : cases)
        for (const char* other : {"XPButton1", "XPButton2", "XPButton33"}) {
            if (qstrcmp(other, c.opens) == 0) continue;
            SCOPED_TRACE(std::string(c.name) + ", then " + other);
            ControlPanelWindow w;
            w.show();
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            pressWithEnter(w, c.opens);
            auto* grid = find<widgets::DataGrid>(w, c.grid);
            ASSERT_GE(rowOf(grid, QString::fromLatin1(c.rowText)), 0);
            clickRow(grid, rowOf(grid, QString::fromLatin1(c.rowText)));
            ASSERT_EQ(c.shown(w), c.stored);
            c.type(w);
            const QString typed = c.shown(w);
            ASSERT_NE(typed, c.stored);

            host::MessageBoxes::clearShown();
            pressWithEnter(w, other); // the question answered with Enter
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "the panel went with what was typed, unasked";
            EXPECT_EQ(shownmessages::at(0).title, host::AppExit::unsavedTypingTitle());
            EXPECT_EQ(shownmessages::at(0).style & 0x300, host::vbDefaultButton2)
                << "\"Cancelar\" is not ready";
            EXPECT_TRUE(panelShown(w, c.panel)) << "\"Cancelar\" did not keep the panel";
            EXPECT_EQ(c.shown(w), typed) << "\"Cancelar\" did not keep the typing";

            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({host::vbOK});
            pressWithEnter(w, other);
            EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_FALSE(panelShown(w, c.panel));
            pressWithEnter(w, c.opens);
            EXPECT_TRUE(panelShown(w, c.panel));
            EXPECT_TRUE(w.unsavedTyping().isEmpty())
                << qPrintable(w.unsavedTyping().join(QStringLiteral(", ")));
            host::MessageBoxes::scriptAnswers({});
        }
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 2 bis'").toInt(), 0);
    EXPECT_EQ(firm.value("select accesocliente from usuario where nombre = 'ana'").toInt(), 0);
}

TEST(ControlPanel, TheCourtBoxAlwaysShowsTheCourtItsSaveRenames) {
    TestFirm firm;
    for (const char* court : {"Civil 1", "Civil 2", "Civil 3"})
        firm.exec("insert into jusgado (juzgado) values (?)", {QString::fromLatin1(court)});
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
    auto* courtName = find<widgets::TextBox>(w, "Text9");
    EXPECT_TRUE(courts->isColumnHidden(0));
    EXPECT_FALSE(courts->isColumnHidden(1));
    EXPECT_TRUE(courts->isColumnHidden(2));
    EXPECT_EQ(courtName->text(), QString()); // no court picked yet

    clickRow(courts, rowOf(courts, "Civil 2"));
    EXPECT_EQ(courtName->text(), QStringLiteral("Civil 2"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton7"); // "Elimina juzgado"
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Esta por eliminar el juzgado \"Civil 2\".¿Continua?"});
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3", "De todos los Juzgados"}));
    EXPECT_EQ(courts->gridModel()->currentRow(), -1); // no court picked in its place
    EXPECT_EQ(courtName->text(), QString());          // nor shown
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, "Civil 3"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3"); // "Guardar los Datos" → "Sí"
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Esta por modificar el Juzgado \"Civil 3\".¿Continua?"});
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3", "De todos los Juzgados"}));

    // Renaming what is shown, on Yes only.
    host::MessageBoxes::clearShown();
    typeOver(courtName, "Civil 3 bis");
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(w, "XPButton3");
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3", "De todos los Juzgados"}));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3 bis", "De todos los Juzgados"}));

    // The seed court is neither renamed nor deleted, and no question is asked.
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, "De todos los Juzgados"));
    EXPECT_EQ(courtName->text(), QStringLiteral("De todos los Juzgados"));
    typeOver(courtName, "Otro nombre");
    click(w, "XPButton3");
    click(w, "XPButton7");
    EXPECT_EQ(TestFirm::shownTexts(), (QStringList{kRefusal, kRefusal}));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   Informe del sistema"));
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3 bis", "De todos los Juzgados"}));

    // New courts take the box's text; the name of a court of the list is refused, and the box stays
    // for another name. After a new one the next save renames.
    // The name refused above is still typed in the box: the pick asks, and it is let go.
    host::MessageBoxes::scriptAnswers({host::vbOK});
    clickRow(courts, rowOf(courts, "Civil 1"));
    host::MessageBoxes::clearShown();
    // "Nuevo juzgado": the box is emptied and no court stays picked, so that no name typed there is
    // taken for the court shown before.
    click(w, "XPButton6");
    EXPECT_EQ(w.JuzgadoNuevo, 1);
    EXPECT_EQ(courtName->text(), QString());
    EXPECT_TRUE(courts->selectionModel()->selectedRows().isEmpty());
    click(w, "XPButton3");
    EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "Escriba el nombre del juzgado.");
    host::MessageBoxes::clearShown();
    typeOver(courtName, "Civil 1");
    click(w, "XPButton3");
    EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(),
              "Ya hay un juzgado \"Civil 1\" en la lista: elija otro nombre, o use el juzgado que ya está.");
    EXPECT_EQ(w.JuzgadoNuevo, 1);
    host::MessageBoxes::clearShown();
    typeOver(courtName, "Laboral 2");
    click(w, "XPButton3");
    EXPECT_EQ(w.JuzgadoNuevo, 0);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_EQ(names(firm, "juzgado", "jusgado"),
              (QStringList{"Civil 1", "Civil 3 bis", "De todos los Juzgados", "Laboral 2"}));
    // A row picked after "Nuevo juzgado" is what the box shows, and what its save renames.
    click(w, "XPButton6");
    typeOver(courtName, "Penal 1");
    host::MessageBoxes::scriptAnswers({host::vbOK}); // the pick asks about "Penal 1", let go
    clickRow(courts, rowOf(courts, "Civil 3 bis"));
    EXPECT_EQ(courtName->text(), QStringLiteral("Civil 3 bis"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"Esta por modificar el Juzgado \"Civil 3 bis\".¿Continua?"});
    EXPECT_EQ(firm.value("select count(*) from jusgado").toInt(), 4);

    // Deleting the last court leaves the box empty: a save then has nothing to rename.
    firm.exec("delete from jusgado where juzgado <> 'Laboral 2'");
    click(w, "XPButton2");
    ASSERT_EQ(courts->gridModel()->rowCount(), 1);
    EXPECT_EQ(courtName->text(), QString());
    clickRow(courts, rowOf(courts, "Laboral 2"));
    EXPECT_EQ(courtName->text(), QStringLiteral("Laboral 2"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton7");
    EXPECT_EQ(courtName->text(), QString());
    host::MessageBoxes::clearShown();
    click(w, "XPButton3");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Debe haber seleccionado un juzgado para modificarlo"});
}

// A court or department added takes its place in its list, picked, and a refusal after it leaves
// the list in the order the user sees: the next click by its place picks the row shown there.
// A save refused for want of a row picked changes nothing, and drops nothing: the name typed stays
// in its box, still typing the window asks about before "Nuevo" or the exit lets it go. The refusal
// once emptied the box, and the typing went without a word.
TEST(ControlPanel, ASaveRefusedForNoRowPickedKeepsTheNameTyped) {
    struct Case {
        const char* box;
        const char* save;
        const char* next;
        const char* refusal;
    };
    for (const Case& c :
         {Case{"Text9", "XPButton3", "XPButton6", "Debe haber seleccionado un juzgado para modificarlo"},
          Case{"Text2", "XPButton9", "XPButton10", "Debe haber seleccionado un departamento"}}) {
        SCOPED_TRACE(c.box);
        TestFirm firm;
        firm.exec("insert into jusgado (juzgado) values ('Civil 1')");
        firm.exec("insert into deptojudi (departamento) values ('La Plata')");
        ControlPanelWindow w;
        w.show();
        click(w, "XPButton2");
        auto* box = find<widgets::TextBox>(w, c.box);
        ASSERT_EQ(box->text(), QString()); // nothing picked
        typeOver(box, "Laboral 9");
        host::MessageBoxes::clearShown();
        click(w, c.save);
        EXPECT_EQ(TestFirm::shownTexts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_EQ(box->text(), QStringLiteral("Laboral 9")) << "the refusal dropped the name typed";
        EXPECT_FALSE(w.unsavedTyping().isEmpty()) << "the name typed is no longer asked about";
        // "Nuevo" asks before it empties the box; "Cancelar" keeps it.
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbCancel});
        click(w, c.next);
        EXPECT_EQ(host::MessageBoxes::shown().size(), 1) << "\"Nuevo\" dropped the name without a question";
        EXPECT_EQ(box->text(), QStringLiteral("Laboral 9"));
        EXPECT_EQ(firm.value("select count(*) from jusgado").toInt(), 2);
        EXPECT_EQ(firm.value("select count(*) from deptojudi").toInt(), 1);
    }
}

TEST(ControlPanel, AListKeepsItsOrderAfterAnAddAndARefusal) {
    TestFirm firm;
    for (const char* court : {"Civil 1", "Civil 3"})
        firm.exec("insert into jusgado (juzgado) values (?)", {QString::fromLatin1(court)});
    for (const char* department : {"Azul", "Junín"})
        firm.exec("insert into deptojudi (departamento) values (?)", {QString::fromUtf8(department)});
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    const struct {
        const char* grid;
        const char* box;
        const char* newButton;
        const char* saveButton;
        const char* added;
        const char* taken; // a name the list has, refused
        QStringList order;
    } lists[] = {
        {"DataGrid1",
         "Text9",
         "XPButton6",
         "XPButton3",
         "Civil 2",
         "Civil 1",
         {"Civil 1", "Civil 2", "Civil 3", "De todos los Juzgados"}},
        {"DataGrid2",
         "Text2",
         "XPButton10",
         "XPButton9",
         "Bahía Blanca",
         "Azul",
         {"Azul", "Bahía Blanca", "Junín"}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.grid);
        auto* grid = find<widgets::DataGrid>(w, l.grid);
        auto* box = find<widgets::TextBox>(w, l.box);
        auto shownOrder = [&] {
            QStringList out;
            for (int r = 0; r < grid->gridModel()->rowCount(); ++r)
                out << grid->gridModel()->index(r, 1).data().toString();
            return out;
        };
        click(w, l.newButton);
        typeOver(box, QString::fromUtf8(l.added));
        click(w, l.saveButton);
        EXPECT_EQ(shownOrder(), l.order) << "the row added is in its place";
        EXPECT_EQ(box->text(), QString::fromUtf8(l.added)) << "and picked";
        // Renamed to a name the list has: refused, and the list stays as it is.
        host::MessageBoxes::clearShown();
        typeOver(box, QString::fromUtf8(l.taken));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        click(w, l.saveButton);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Ya hay un")));
        EXPECT_EQ(shownOrder(), l.order);
        host::MessageBoxes::scriptAnswers({host::vbOK}); // the refused name, still typed, let go
        clickRow(grid, 1);
        EXPECT_EQ(box->text(), l.order.at(1)) << "the row clicked by its place";
    }
}

// Notices and case files name their court: a court renamed takes them along (after a question
// that says how many), so that its round and its lists still find them; a court that names notices
// is not deleted from under them.
TEST(ControlPanel, ARenamedCourtTakesItsNoticesAndCaseFilesAlong) {
    TestFirm firm;
    const QString laboral = QStringLiteral("Juzgado Laboral Nº 3");
    const QString renamed = QStringLiteral("Juzgado Laboral Nº 3 Sec. Única");
    for (const QString& court : {laboral, QStringLiteral("Civil 1"), QStringLiteral("Doble"),
                                 QStringLiteral("Doble"), QStringLiteral("Civil 2")})
        firm.exec("insert into jusgado (juzgado, deptoid) values (?, 1)", {court});
    for (int i = 0; i < 3; ++i)
        firm.exec("insert into cedula (cedulaid, jusgado, iddepto) values (?, ?, 1)", {i + 1, laboral});
    firm.exec("insert into mandamiento (mandamientosid, jusgado, iddepto) values (7, ?, 1)", {laboral});
    firm.exec("insert into oficios (oficiosid, jusgado, iddepto) values (8, ?, 1)", {laboral});
    firm.exec("insert into expediente (descripcion, jusgado) values ('A c/ B', ?), ('C c/ D', ?)",
              {laboral, laboral});
    firm.exec("insert into cedula (cedulaid, jusgado) values (20, 'Civil 1'), (21, 'Doble')");
    const auto held = [&firm](const QString& court) {
        QStringList counts;
        for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"})
            counts << firm.value(QStringLiteral("select count(*) from %1 where jusgado = ?").arg(table),
                                 {court})
                          .toString();
        return counts.join(QLatin1Char(' '));
    };
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
    auto* courtName = find<widgets::TextBox>(w, "Text9");

    clickRow(courts, rowOf(courts, laboral));
    typeOver(courtName, renamed);
    const QString question =
        QStringLiteral("Esta por modificar el Juzgado \"%1\". Sus 5 cédulas, mandamientos y oficios "
                       "y 2 expedientes pasarán de \"%1\" a \"%2\".¿Continua?")
            .arg(laboral, renamed);
    // "No": nothing changes.
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(w, "XPButton3"); // "Guardar los Datos"
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{question});
    EXPECT_EQ(held(laboral), QStringLiteral("3 1 1 2"));
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = ?", {renamed}).toInt(), 0);
    // "Sí": the court and everything that named it, in one step.
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{question});
    EXPECT_EQ(held(renamed), QStringLiteral("3 1 1 2"));
    EXPECT_EQ(held(laboral), QStringLiteral("0 0 0 0"));
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = ?", {renamed}).toInt(), 1);
    EXPECT_EQ(held(QStringLiteral("Civil 1")), QStringLiteral("1 0 0 0"));

    // A court whose notices name it is not deleted, and nothing is asked; one that names nothing
    // goes once the user says so.
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, renamed));
    click(w, "XPButton7"); // "Elimina juzgado"
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(
        QStringLiteral("No se puede eliminar el juzgado \"%1\": tiene 5 cédulas, mandamientos y oficios y 2 "
                       "expedientes.")
            .arg(renamed)))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = ?", {renamed}).toInt(), 1);
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, QStringLiteral("Civil 2")));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton7");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Esta por eliminar el juzgado \"Civil 2\".¿Continua?"});
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 2'").toInt(), 0);

    // Two courts of one name (an older file): the court renamed leaves the notices of that name with
    // the other, and its question says so, "No" ready; the other, renamed once it is the only one,
    // takes them along, so that none is left under a name that no court has.
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, QStringLiteral("Doble")));
    typeOver(courtName, QStringLiteral("Doble bis"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(
        TestFirm::shownTexts(),
        QStringList{"Esta por modificar el Juzgado \"Doble\". La lista tiene también el juzgado \"Doble\", "
                    "que se lee igual: sus 1 cédula, mandamiento u oficio quedan con \"Doble\" y este "
                    "juzgado pasa a llamarse \"Doble bis\" sin llevarse ninguno.¿Continua?"});
    EXPECT_EQ(shownmessages::at(0).style & 0xF00, host::vbDefaultButton2);
    EXPECT_EQ(held(QStringLiteral("Doble bis")), QStringLiteral("0 0 0 0"));
    EXPECT_EQ(held(QStringLiteral("Doble")), QStringLiteral("1 0 0 0"));
    EXPECT_EQ(names(firm, "juzgado", "jusgado").count(QStringLiteral("Doble")), 1);
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, QStringLiteral("Doble")));
    typeOver(courtName, QStringLiteral("Doble ter"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(
        TestFirm::shownTexts(),
        QStringList{"Esta por modificar el Juzgado \"Doble\". Sus 1 cédula, mandamiento u oficio pasarán "
                    "de \"Doble\" a \"Doble ter\".¿Continua?"});
    EXPECT_EQ(held(QStringLiteral("Doble ter")), QStringLiteral("1 0 0 0"));
    EXPECT_EQ(held(QStringLiteral("Doble")), QStringLiteral("0 0 0 0"));

    // No court is renamed to nothing, nor to a name that reads as the name that asks for every
    // court or as another court's (letter case, accented capitals, blanks around and inside): the
    // user is told why, and nothing changes.
    struct Refused {
        const char* typed;
        const char* told; // what the message says
    };
    const Refused refused[] = {
        {"", "Escriba el nombre del juzgado."},
        {"De todos los Juzgados", "es el nombre que usa el sistema para las busquedas totales"},
        {"de todos los juzgados", "es el nombre que usa el sistema para las busquedas totales"},
        {"  DE TODOS LOS  JUZGADOS ", "es el nombre que usa el sistema para las busquedas totales"},
        {"JUZGADO LABORAL Nº 3 SEC. ÚNICA",
         "Ya hay un juzgado \"Juzgado Laboral Nº 3 Sec. Única\" en la lista"},
        {" juzgado laboral nº 3  sec. única",
         "Ya hay un juzgado \"Juzgado Laboral Nº 3 Sec. Única\" en la lista"},
        {"Juzgado Laboral Nº 3 Sec. Unica",
         "Ya hay un juzgado \"Juzgado Laboral Nº 3 Sec. Única\" en la lista"},
        {"JUZGADO LÁBORAL Nº 3 SEC. UNICA",
         "Ya hay un juzgado \"Juzgado Laboral Nº 3 Sec. Única\" en la lista"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.typed);
        host::MessageBoxes::scriptAnswers({host::vbOK}); // the name refused before, still typed, let go
        clickRow(courts, rowOf(courts, QStringLiteral("Civil 1")));
        host::MessageBoxes::clearShown();
        typeOver(courtName, QString::fromUtf8(r.typed));
        if (!*r.typed) QTest::keyClick(courtName, Qt::Key_Backspace);
        ASSERT_EQ(courtName->text(), QString::fromUtf8(r.typed));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        click(w, "XPButton3");
        ASSERT_EQ(TestFirm::shownTexts().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QString::fromUtf8(r.told)))
            << shownmessages::at(0).text.toStdString();
        EXPECT_EQ(shownmessages::at(0).style & host::vbCritical, host::vbCritical);
        EXPECT_EQ(held(QStringLiteral("Civil 1")), QStringLiteral("1 0 0 0"));
        EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 1'").toInt(), 1);
    }
    // Nor is a new court made with those names, nor with the name of a court of the list: the box
    // stays for another name, which is added.
    int added = 0;
    for (const Refused& r : refused) {
        for (const char* typed : {r.typed, "civil 1"}) {
            SCOPED_TRACE(typed);
            const int courtsBefore = firm.value("select count(*) from jusgado").toInt();
            host::MessageBoxes::scriptAnswers({host::vbOK}); // a name refused before, still typed, let go
            click(w, "XPButton6");
            host::MessageBoxes::clearShown();
            typeOver(courtName, QString::fromUtf8(typed));
            if (!*typed) QTest::keyClick(courtName, Qt::Key_Backspace);
            ASSERT_EQ(courtName->text(), QString::fromUtf8(typed));
            click(w, "XPButton3");
            ASSERT_EQ(TestFirm::shownTexts().size(), 1);
            EXPECT_EQ(shownmessages::at(0).style & host::vbCritical, host::vbCritical);
            EXPECT_EQ(firm.value("select count(*) from jusgado").toInt(), courtsBefore);
            EXPECT_EQ(w.JuzgadoNuevo, 1);
            const QString another = QStringLiteral("Penal %1").arg(++added);
            typeOver(courtName, another);
            click(w, "XPButton3");
            EXPECT_EQ(firm.value("select count(*) from jusgado").toInt(), courtsBefore + 1);
            EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = ?", {another}).toInt(), 1);
            EXPECT_EQ(w.JuzgadoNuevo, 0);
        }
    }
    // A court renamed to its own name written otherwise takes it, without the blanks around.
    host::MessageBoxes::clearShown();
    clickRow(courts, rowOf(courts, QStringLiteral("Civil 1")));
    typeOver(courtName, QStringLiteral(" CIVIL 1 "));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3");
    EXPECT_EQ(
        firm.value("select count(*) from jusgado where juzgado = 'CIVIL 1' and juzgado || '' = 'CIVIL 1'")
            .toInt(),
        1);
    EXPECT_EQ(courtName->text(), QStringLiteral("CIVIL 1"));
    EXPECT_EQ(held(QStringLiteral("CIVIL 1")), QStringLiteral("1 0 0 0"));
}

// The department box shows the picked department (its "Guardar" renames that one); a department
// that courts belong to is deleted only after a question whose ready answer is "No", and its
// courts leave it in the same step.
TEST(ControlPanel, DepartmentsShowWhatTheirSaveWritesAndAskBeforeTakingTheirCourts) {
    TestFirm firm;
    for (const char* court : {"Civil 1", "Civil 2"})
        firm.exec("insert into jusgado (juzgado) values (?)", {QString::fromLatin1(court)});
    for (const char* department : {"Azul", "La Plata", "Mar del Plata"})
        firm.exec("insert into deptojudi (departamento) values (?)", {QString::fromLatin1(department)});
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
    auto* departments = find<widgets::DataGrid>(w, "DataGrid2");
    auto* linked = find<widgets::DataGrid>(w, "DataGrid3");
    auto* departmentName = find<widgets::TextBox>(w, "Text2");
    EXPECT_EQ(departmentName->text(), QString());                             // no department picked yet
    EXPECT_FALSE(linked->gridModel() && linked->gridModel()->rowCount() > 0); // nor its courts

    // Link both courts to La Plata; its courts show in the third grid.
    clickRow(departments, rowOf(departments, "La Plata"));
    EXPECT_EQ(departmentName->text(), QStringLiteral("La Plata"));
    for (const char* court : {"Civil 1", "Civil 2"}) {
        clickRow(courts, rowOf(courts, court));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        click(w, "XPButton11");
    }
    const QVariant laPlata =
        firm.value("select autodeptojudi from deptojudi where departamento = 'La Plata'");
    EXPECT_EQ(firm.value("select count(*) from jusgado where deptoid = ?", {laPlata}).toInt(), 2);
    ASSERT_TRUE(linked->gridModel());
    EXPECT_EQ(linked->gridModel()->rowCount(), 2);
    clickRow(departments, rowOf(departments, "Azul"));
    EXPECT_EQ(linked->gridModel()->rowCount(), 0);
    EXPECT_EQ(departmentName->text(), QStringLiteral("Azul"));

    // Renaming the picked department takes what the box shows, after Yes.
    clickRow(departments, rowOf(departments, "La Plata"));
    typeOver(departmentName, "La Plata Norte");
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton9");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Esta por modificar el departamento \"La Plata\": pasa a "
                                                  "llamarse \"La Plata Norte\".¿Continua?"});
    EXPECT_EQ(names(firm, "departamento", "deptojudi"),
              (QStringList{"Azul", "La Plata Norte", "Mar del Plata"}));

    // Deleting it asks, naming what goes with it; Enter takes the ready answer, "No".
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({}); // the box's default button answers
    click(w, "XPButton8");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    const host::ShownMessage question = shownmessages::at(0);
    EXPECT_TRUE(question.text.startsWith("El departamento \"La Plata Norte\" tiene 2 juzgados relacionados"))
        << qPrintable(question.text);
    EXPECT_EQ(question.title, QStringLiteral("Eliminacion de Registro"));
    EXPECT_EQ(question.style & 0x0F, host::vbYesNo);
    EXPECT_EQ(question.style & 0xF00, host::vbDefaultButton2);
    EXPECT_EQ(names(firm, "departamento", "deptojudi"),
              (QStringList{"Azul", "La Plata Norte", "Mar del Plata"}));
    EXPECT_EQ(firm.value("select count(*) from jusgado where deptoid = ?", {laPlata}).toInt(), 2);

    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton8");
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), (QStringList{"Azul", "Mar del Plata"}));
    EXPECT_EQ(firm.value("select count(*) from jusgado where deptoid <> 0").toInt(), 0);
    EXPECT_EQ(departmentName->text(), QString()); // no department picked in its place
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton9");
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), (QStringList{"Azul", "Mar del Plata"}));

    // A department without courts is named and asked about too.
    host::MessageBoxes::clearShown();
    clickRow(departments, rowOf(departments, "Mar del Plata"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton8");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"Esta por eliminar el departamento \"Mar del Plata\".¿Continua?"});
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), QStringList{"Azul"});
    EXPECT_EQ(departmentName->text(), QString());
    EXPECT_FALSE(linked->gridModel() && linked->gridModel()->rowCount() > 0);

    // "Nuevo Departamento" adds what the box holds.
    click(w, "XPButton10");
    typeOver(departmentName, "Bahía Blanca");
    click(w, "XPButton9");
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), (QStringList{"Azul", "Bahía Blanca"}));
    EXPECT_EQ(w.DepartamentoNuevo, 0);

    // The last department, with a court, deleted: no department is shown, nor its courts.
    click(w, "XPButton2");
    clickRow(departments, rowOf(departments, "Bahía Blanca"));
    clickRow(courts, rowOf(courts, "Civil 1"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton11");
    EXPECT_EQ(linked->gridModel()->rowCount(), 1);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton8");
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), QStringList{"Azul"});
    EXPECT_EQ(departmentName->text(), QString());
    EXPECT_FALSE(linked->gridModel() && linked->gridModel()->rowCount() > 0);
}

TEST(ControlPanel, UsersAreManagedByTheAdministratorOnlyAndPasswordsAreHashes) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana", data::passwords::hashForStorage("a1"));
    ControlPanelWindow w;
    w.show();

    // Someone else: only their own row, no buttons that change anything.
    app::context().UsuarioActual = "ana";
    click(w, "XPButton33");
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    EXPECT_EQ(grid->gridModel()->rowCount(), 1);
    EXPECT_TRUE(grid->isColumnHidden(1)); // the password column
    for (const char* b : {"XPButton31", "XPButton34", "XPButton35"})
        EXPECT_FALSE(find<QWidget>(w, b)->isVisibleTo(&w));
    w.saveUser();
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{"Solo el administrador podra acceder a esta funcion"});

    // The administrator's name with blanks around it is not the administrator.
    app::context().UsuarioActual = " Jefeturaprima";
    w.showUsersPanel();
    EXPECT_FALSE(find<QWidget>(w, "XPButton34")->isVisibleTo(&w));

    app::context().UsuarioActual = "Jefeturaprima";
    w.showUsersPanel();
    EXPECT_EQ(grid->gridModel()->rowCount(), 2);
    for (const char* b : {"XPButton31", "XPButton34", "XPButton35"})
        EXPECT_TRUE(find<QWidget>(w, b)->isVisibleTo(&w));

    // New user without a name: refused, and the next save still adds.
    host::MessageBoxes::clearShown();
    w.newUser();
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText25")->text(), "Sin Cargar");
    w.saveUser();
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"El nombre de usuario debe ser cargado para poder ser agregado"});
    EXPECT_EQ(w.AgregaUsuario, 1);
    find<qkxp::XPText>(w, "XPText25")->setText("luis");
    find<qkxp::XPText>(w, "XPText23")->setText("s3creto");
    find<qkxp::XPText>(w, "XPText24")->setText("s3creto");
    find<widgets::XpCheckBox>(w, "xpCheckBox3")->setValue(1);
    w.saveUser();
    EXPECT_EQ(w.AgregaUsuario, 0);
    const QString stored = firm.value("select pasword from usuario where nombre = 'luis'").toString();
    EXPECT_TRUE(data::passwords::isHash(stored));
    EXPECT_TRUE(data::passwords::verify(stored, "s3creto"));
    EXPECT_EQ(firm.value("select accesocliente from usuario where nombre = 'luis'").toInt(), -1);
    EXPECT_EQ(firm.value("select accesocaja from usuario where nombre = 'luis'").toInt(), 0);
    EXPECT_TRUE(find<qkxp::XPText>(w, "XPText23")->text().isEmpty()); // never left on screen

    // The administrator sets another user's password without the old one; hashes only.
    clickRow(grid, rowOf(grid, "ana"));
    find<qkxp::XPText>(w, "XPText23")->setText("nueva");
    find<qkxp::XPText>(w, "XPText24")->setText("otra");
    w.changePassword();
    EXPECT_EQ(shownmessages::last().text, "La nueva contraseña y su confirmación no coinciden.");
    find<qkxp::XPText>(w, "XPText24")->setText("nueva");
    w.changePassword();
    EXPECT_TRUE(
        data::passwords::verify(firm.value("select pasword from usuario where nombre = 'ana'"), "nueva"));

    // Deleting asks first.
    host::MessageBoxes::scriptAnswers({host::vbNo});
    w.deleteUser();
    EXPECT_EQ(firm.value("select count(*) from usuario where nombre = 'ana'").toInt(), 1);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    w.deleteUser();
    EXPECT_EQ(firm.value("select count(*) from usuario where nombre = 'ana'").toInt(), 0);
}

// The four permission boxes show the picked user's permissions, so "Guardar" writes what the
// administrator sees: picking a row never leaves another user's ticks to be written over it.
TEST(ControlPanel, ThePermissionBoxesShowThePickedUser) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana", data::passwords::hashForStorage("a1"));
    firm.addUser("luis", data::passwords::hashForStorage("l1"));
    firm.exec(
        "update usuario set accesocaja = -1, accesocliente = -1, accesocompras = -1, accesocredito = -1 "
        "where nombre = 'Jefeturaprima'");
    firm.exec("update usuario set accesocliente = -1, accesocaja = 0, accesocompras = 0, accesocredito = 0 "
              "where nombre = 'ana'");
    firm.exec("update usuario set accesocaja = 0, accesocliente = 0, accesocompras = 0, accesocredito = -1 "
              "where nombre = 'luis'");
    app::context().UsuarioActual = "Jefeturaprima";
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton33");
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    const char* boxes[] = {"xpCheckBox2", "xpCheckBox3", "xpCheckBox4", "xpCheckBox5"};
    auto shown = [&] {
        QString ticks;
        for (const char* b : boxes)
            ticks += find<widgets::XpCheckBox>(w, b)->value() == 1 ? QLatin1Char('x') : QLatin1Char('-');
        return ticks;
    };
    auto stored = [&](const char* user) {
        QString ticks;
        for (const char* column : {"accesocaja", "accesocliente", "accesocompras", "accesocredito"})
            ticks +=
                firm.value(
                        QStringLiteral("select %1 from usuario where nombre = ?").arg(QLatin1String(column)),
                        {QString::fromLatin1(user)})
                            .toInt() != 0
                    ? QLatin1Char('x')
                    : QLatin1Char('-');
        return ticks;
    };
    EXPECT_EQ(shown(), QStringLiteral("----")); // no user picked yet
    struct Step {
        const char* pick;
        const char* tick; // a box the administrator clicks after the pick; nullptr: none
        const char* shownAfterPick;
    } const steps[] = {
        {"ana", nullptr, "-x--"},       {"Jefeturaprima", nullptr, "xxxx"}, {"luis", "xpCheckBox2", "---x"},
        {"ana", "xpCheckBox3", "-x--"}, {"Jefeturaprima", nullptr, "xxxx"},
    };
    QMap<QString, QString> expected{{"Jefeturaprima", "xxxx"}, {"ana", "-x--"}, {"luis", "---x"}};
    for (const Step& s : steps) {
        clickRow(grid, rowOf(grid, QString::fromLatin1(s.pick)));
        EXPECT_EQ(shown(), QString::fromLatin1(s.shownAfterPick)) << s.pick;
        if (s.tick) {
            auto* box = find<widgets::XpCheckBox>(w, s.tick);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
        const QString now = shown();
        click(w, "XPButton34"); // "Guardar"
        expected[QString::fromLatin1(s.pick)] = now;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(stored(qPrintable(it.key())), it.value()) << s.pick << " then " << qPrintable(it.key());
    }
    EXPECT_EQ(expected["luis"], QStringLiteral("x--x"));
    EXPECT_EQ(expected["ana"], QStringLiteral("----"));

    // After a delete no user stands picked, and the boxes show none.
    clickRow(grid, rowOf(grid, "luis"));
    clickRow(grid, rowOf(grid, "ana"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton31");
    ASSERT_EQ(firm.value("select count(*) from usuario where nombre = 'ana'").toInt(), 0);
    EXPECT_EQ(grid->gridModel()->currentRow(), -1);
    EXPECT_EQ(shown(), QStringLiteral("----"));
}

// After "Guardar" adds a user the panel shows what its next "Guardar" writes: the new user picked
// in the list with the permissions stored for it, and an empty name box, as no user is being added.
TEST(ControlPanel, AfterAddingAUserThePanelShowsTheNewUserPicked) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    app::context().UsuarioActual = "Jefeturaprima";
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton33");
    click(w, "XPButton35"); // "Nuevo Usuario"
    // A new user has no password yet: "Contraseña Anterior" is empty, nothing to type over.
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText22")->text(), QString());
    typeOver(find<qkxp::XPText>(w, "XPText25")->innerEdit(), QStringLiteral("mgómez"));
    auto* credit = find<widgets::XpCheckBox>(w, "xpCheckBox5");
    QTest::mouseClick(credit, Qt::LeftButton, {}, QPoint(6, credit->height() / 2));
    click(w, "XPButton34"); // "Guardar"
    ASSERT_EQ(firm.value("select count(*) from usuario where nombre = 'mgómez'").toInt(), 1);
    ASSERT_NE(firm.value("select accesocredito from usuario where nombre = 'mgómez'").toInt(), 0);

    EXPECT_EQ(find<qkxp::XPText>(w, "XPText25")->text(), QString());
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    const QModelIndexList picked = grid->selectionModel()->selectedRows();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().row(), rowOf(grid, QStringLiteral("mgómez")));
    EXPECT_EQ(credit->value(), 1) << "the permission stored for the new user";

    // The next "Guardar" changes the user shown and adds nobody.
    QTest::mouseClick(credit, Qt::LeftButton, {}, QPoint(6, credit->height() / 2));
    click(w, "XPButton34");
    EXPECT_EQ(firm.value("select count(*) from usuario").toInt(), 2);
    EXPECT_EQ(firm.value("select accesocredito from usuario where nombre = 'mgómez'").toInt(), 0);
}

// A new user starts with no access, whoever is highlighted; picking a row leaves the new user
// (dropped unsaved, as in the other windows) and the boxes show the picked user, whose "Guardar"
// writes what is ticked then. Nobody gets another user's permissions, and no permission ticked for
// one user lands on another.
TEST(ControlPanel, ANewUserStartsWithNoAccessAndPickingARowLeavesIt) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana", data::passwords::hashForStorage("a1"));
    firm.exec(
        "update usuario set accesocaja = -1, accesocliente = -1, accesocompras = -1, accesocredito = -1 "
        "where nombre = 'Jefeturaprima'");
    firm.exec("update usuario set accesocaja = -1, accesocliente = 0, accesocompras = 0, accesocredito = 0 "
              "where nombre = 'ana'");
    app::context().UsuarioActual = "Jefeturaprima";
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton33");
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    auto* name = find<qkxp::XPText>(w, "XPText25");
    auto tick = [&](const char* box) {
        auto* check = find<widgets::XpCheckBox>(w, box);
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    };
    auto shown = [&] {
        QString ticks;
        for (const char* b : {"xpCheckBox2", "xpCheckBox3", "xpCheckBox4", "xpCheckBox5"})
            ticks += find<widgets::XpCheckBox>(w, b)->value() == 1 ? QLatin1Char('x') : QLatin1Char('-');
        return ticks;
    };
    auto stored = [&](const QString& user) {
        const QVariant ticks = firm.value(
            "select (case when accesocaja <> 0 then 'x' else '-' end) || (case when accesocliente <> 0 then "
            "'x' else '-' end) || (case when accesocompras <> 0 then 'x' else '-' end) || (case when "
            "accesocredito <> 0 then 'x' else '-' end) from usuario where nombre = ?",
            {user});
        return ticks.isNull() ? QStringLiteral("(none)") : ticks.toString();
    };

    // "Nuevo Usuario" with ana highlighted, "carla" typed, ana's row picked, a tick, "Guardar".
    clickRow(grid, rowOf(grid, QStringLiteral("ana")));
    ASSERT_EQ(shown(), QStringLiteral("x---"));
    click(w, "XPButton35"); // "Nuevo Usuario"
    EXPECT_EQ(shown(), QStringLiteral("----")) << "a new user starts with no access";
    typeOver(name->innerEdit(), QStringLiteral("carla"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbOK}); // the pick asks about "carla", and she is let go
    clickRow(grid, rowOf(grid, QStringLiteral("ana")));
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shown(), QStringLiteral("x---")) << "the picked user";
    EXPECT_EQ(name->text(), QString()) << "the unsaved new user is dropped";
    tick("xpCheckBox4");    // "Acceso a Compras"
    click(w, "XPButton34"); // "Guardar"
    EXPECT_EQ(stored(QStringLiteral("carla")), QStringLiteral("(none)"));
    EXPECT_EQ(stored(QStringLiteral("ana")), QStringLiteral("x-x-")) << "the user shown gets what is ticked";
    EXPECT_EQ(firm.value("select count(*) from usuario").toInt(), 2);

    // Added from the administrator's highlighted row: only what is ticked for the new user.
    clickRow(grid, rowOf(grid, QStringLiteral("Jefeturaprima")));
    ASSERT_EQ(shown(), QStringLiteral("xxxx"));
    click(w, "XPButton35");
    EXPECT_EQ(shown(), QStringLiteral("----"));
    typeOver(name->innerEdit(), QStringLiteral("carla"));
    tick("xpCheckBox3"); // "Acceso a Clientes"
    click(w, "XPButton34");
    EXPECT_EQ(stored(QStringLiteral("carla")), QStringLiteral("-x--"));
    EXPECT_EQ(stored(QStringLiteral("Jefeturaprima")), QStringLiteral("xxxx"));
    EXPECT_EQ(stored(QStringLiteral("ana")), QStringLiteral("x-x-"));
}

// A user who is not the administrator sees their own row only: names that differ from theirs in
// letter case or blanks are other users.
// The administrator named in torvane.ini is never deleted (nobody could manage the users again),
// nor a user whose name reads as his; any other user is deleted after a question that names
// the user picked, whose ready answer is "No".
TEST(ControlPanel, TheAdministratorIsNeverDeletedAndTheQuestionNamesTheUser) {
    TestFirm firm;
    for (const char* user : {"Jefeturaprima", "ana", "JEFETURAPRIMA ", "luis"})
        firm.addUser(QString::fromLatin1(user), data::passwords::hashForStorage("x"));
    app::context().UsuarioActual = "Jefeturaprima";
    app::context().NombreAdministrador = "Jefeturaprima";
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton33"); // "Usuarios y contraseña"
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    struct Case {
        const char* pick;
        host::MsgResult answer; // to the question, when there is one
        const char* told;       // the question, or the refusal
        bool deleted;
    } const cases[] = {
        {"Jefeturaprima", host::vbYes,
         "No se puede eliminar al usuario \"Jefeturaprima\": es el administrador del programa (así lo nombra "
         "torvane.ini), y sin él nadie podría administrar los usuarios.",
         false},
        {"JEFETURAPRIMA ", host::vbYes,
         "No se puede eliminar al usuario \"JEFETURAPRIMA \": es el administrador del programa (así lo "
         "nombra "
         "torvane.ini), y sin él nadie podría administrar los usuarios.",
         false},
        {"ana", host::vbNo, "Esta por eliminar al usuario \"ana\"¿Continua?", false},
        {"ana", host::vbYes, "Esta por eliminar al usuario \"ana\"¿Continua?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        const int before = firm.value("select count(*) from usuario").toInt();
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({c.answer});
        clickRow(grid, rowOf(grid, QString::fromLatin1(c.pick)));
        click(w, "XPButton31"); // "Eliminar Usuario"
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(shownmessages::at(0).text.toStdString(), std::string(c.told));
        EXPECT_EQ(
            firm.value("select count(*) from usuario where nombre || '' = ?", {QString::fromLatin1(c.pick)})
                .toInt(),
            c.deleted ? 0 : 1);
        EXPECT_EQ(firm.value("select count(*) from usuario").toInt(), before - (c.deleted ? 1 : 0));
    }
}

// A user's name is the name the login finds: a name that reads as another user's (letter case,
// blanks inside) is that user, and a name with blanks around could never log in, as the login
// takes the name typed without them. Both are refused with the reason; the box keeps the name
// for the administrator to mend, and a name mended is added.
TEST(ControlPanel, ANewUserNamedAsAnotherOrWithBlanksAroundIsRefused) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana maría", data::passwords::hashForStorage("a1"));
    app::context().UsuarioActual = "Jefeturaprima";
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton33");
    QLineEdit* name = find<qkxp::XPText>(w, "XPText25")->innerEdit();
    const std::pair<const char*, const char*> refused[] = {
        {"ana maría", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"ANA MARÍA", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"Ana  María", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"ana maria", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"Ána María", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"ana\u00A0maría", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"ana mari\u0301a", "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"ana ma\u00ADrí\u200Ba",
         "Ya hay un usuario \"ana maría\": elija otro nombre para el usuario nuevo."},
        {"  dora  ", "El nombre de usuario \"  dora  \" empieza o termina con espacios, y al ingresar los "
                     "espacios no se tienen en cuenta: escríbalo sin ellos."},
        {"dora ",
         "El nombre de usuario \"dora \" empieza o termina con espacios, y al ingresar los espacios no "
         "se tienen en cuenta: escríbalo sin ellos."},
    };
    for (const auto& [typed, told] : refused) {
        SCOPED_TRACE(typed);
        host::MessageBoxes::scriptAnswers({host::vbOK}); // the name refused before, still typed, let go
        click(w, "XPButton35");                          // "Nuevo Usuario"
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        typeOver(name, QString::fromUtf8(typed));
        click(w, "XPButton34"); // "Guardar"
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(shownmessages::at(0).text.toStdString(), std::string(told));
        EXPECT_EQ(firm.value("select count(*) from usuario").toInt(), 2);
        EXPECT_EQ(name->text().toStdString(), std::string(typed)) << "kept for the administrator to mend";
        EXPECT_EQ(w.AgregaUsuario, 1);
    }
    host::MessageBoxes::clearShown();
    typeOver(name, QStringLiteral("dora"));
    click(w, "XPButton34");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << TestFirm::shownTexts().join('|').toStdString();
    EXPECT_EQ(firm.value("select count(*) from usuario where nombre || '' = 'dora'").toInt(), 1);
}

// A court that notices still name keeps them in its round and lists: it is not deleted while a
// single notice of any kind names it, in whatever letter case or with blanks around, even with no
// case file at its name.
TEST(ControlPanel, ACourtThatNoticesAloneNameIsNotDeleted) {
    struct Case {
        const char* table; // what names the court, alone; nullptr: nothing
        const char* written;
        const char* told;
    } const cases[] = {
        {"cedula", "Juzgado de Paz Nº 2", "tiene 1 cédula, mandamiento u oficio"},
        {"mandamiento", "Juzgado de Paz Nº 2", "tiene 1 cédula, mandamiento u oficio"},
        {"oficios", "Juzgado de Paz Nº 2", "tiene 1 cédula, mandamiento u oficio"},
        {"cedula", "JUZGADO DE PAZ Nº 2", "tiene 1 cédula, mandamiento u oficio"},
        {"oficios", " juzgado de paz nº 2 ", "tiene 1 cédula, mandamiento u oficio"},
        {"cedula", "Juzgádo de Paz Nº 2", "tiene 1 cédula, mandamiento u oficio"},
        {"expediente", "JUZGADO  DE PÁZ Nº 2", "tiene 1 expediente"},
        {"expediente", "Juzgado de Paz Nº 2", "tiene 1 expediente"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table ? std::string(c.table) + " " + c.written : std::string("nothing"));
        TestFirm firm;
        for (const char* court : {"Civil 1", "Juzgado de Paz Nº 2"})
            firm.exec("insert into jusgado (juzgado) values (?)", {QString::fromUtf8(court)});
        if (c.table)
            firm.exec(QStringLiteral("insert into %1 (jusgado) values (?)").arg(QLatin1String(c.table)),
                      {QString::fromUtf8(c.written)});
        ControlPanelWindow w;
        w.show();
        click(w, "XPButton2");
        auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
        clickRow(courts, rowOf(courts, QStringLiteral("Juzgado de Paz Nº 2")));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        click(w, "XPButton7"); // "Elimina juzgado"
        const int left =
            firm.value("select count(*) from jusgado where juzgado = 'Juzgado de Paz Nº 2'").toInt();
        if (!c.table) {
            EXPECT_EQ(left, 0) << "a court that nothing names goes, once the user says so";
            EXPECT_EQ(TestFirm::shownTexts(),
                      QStringList{"Esta por eliminar el juzgado \"Juzgado de Paz Nº 2\".¿Continua?"});
            continue;
        }
        EXPECT_EQ(left, 1) << "a court that a notice still names was deleted: the notice is left under a "
                              "name that no court list has, out of every round";
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QString::fromUtf8(c.told)))
            << shownmessages::at(0).text.toStdString();
    }
}

// A court renamed takes along the notices and case files whose court reads as its name, written in
// other letter case, without its accent marks or with blanks around and inside, with its accents
// decomposed, characters no reader sees, other spaces, or its number sign written otherwise: none is
// left under the old name. A court whose name only begins so keeps its own.
TEST(ControlPanel, ARenamedCourtTakesItsNoticesWrittenAnyWay) {
    TestFirm firm;
    const QString court = QStringLiteral("Juzgado de Garantías Nº 2");
    for (const QString& name : {court, QStringLiteral("Juzgado de Garantías Nº 20")})
        firm.exec("insert into jusgado (juzgado) values (?)", {name});
    const char* written[] = {"Juzgado de Garantías Nº 2",           "JUZGADO DE GARANTÍAS Nº 2",
                             "juzgado de garantías nº 2",           " Juzgado de Garantías Nº 2 ",
                             "Juzgado  de Garantías Nº 2",          "Juzgado de Garantias Nº 2",
                             "JUZGADO DE GARANTIAS  Nº 2",
                             "Juzgado de Garanti\u0301as Nº 2",     // decomposed (NFD)
                             "Juzgado de\u200B Garantías Nº 2",     // a zero-width space
                             "\uFEFFJuzgado de Garantías Nº 2",     // a byte-order mark
                             "Juzgado de Garan\u00ADtías Nº 2",     // a soft hyphen
                             "Juzgado\u00A0de\u202FGarantías Nº 2", // no-break spaces
                             "Juzgado de Garantías N° 2",           // the degree sign
                             "Juzgado de Garantías Nro. 2",         "Juzgado de Garantías No. 2",
                             "Juzgado de Garantías N o 2",          "Juzgado de Garantías Nº2"};
    for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"}) {
        for (const char* w : written)
            firm.exec(QStringLiteral("insert into %1 (jusgado) values (?)").arg(QLatin1String(table)),
                      {QString::fromUtf8(w)});
        firm.exec(QStringLiteral("insert into %1 (jusgado) values ('Juzgado de Garantías Nº 20')")
                      .arg(QLatin1String(table)));
    }
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
    clickRow(courts, rowOf(courts, court));
    typeOver(find<widgets::TextBox>(w, "Text9"), QStringLiteral("Juzgado de Garantías Nº 2 Azul"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton3"); // "Guardar los Datos"
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_EQ(
        shownmessages::at(0).text.toStdString(),
        "Esta por modificar el Juzgado \"Juzgado de Garantías Nº 2\". Sus 51 cédulas, mandamientos y oficios "
        "y 17 expedientes pasarán de \"Juzgado de Garantías Nº 2\" a \"Juzgado de Garantías Nº 2 "
        "Azul\".¿Continua?");
    for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"}) {
        SCOPED_TRACE(table);
        const QString names =
            firm.value(
                    QStringLiteral("select group_concat(jusgado, '|') from (select jusgado from %1 order by "
                                   "rowid)")
                        .arg(QLatin1String(table)))
                .toString();
        QStringList carried(17, QStringLiteral("Juzgado de Garantías Nº 2 Azul"));
        carried << QStringLiteral("Juzgado de Garantías Nº 20");
        EXPECT_EQ(names.toStdString(), carried.join(QLatin1Char('|')).toStdString());
    }
}

// A courts list that holds two rows of one name (an older file's, or a row another program added):
// a rename or a delete of either row names the other, which keeps what names it, and asks with "No"
// ready; neither moves nor refuses for the other court's notices.
TEST(ControlPanel, ACourtListedTwiceKeepsItsNoticesWhicheverRowIsRenamedOrDeleted) {
    const QString real = QStringLiteral("Juzgado Laboral Nº 3");
    const QString twin = QString::fromUtf8("JUZGADO  LABORAL N\u00B0 3 ");
    const QString hidden = QString::fromUtf8("Juzgado Laboral\u200B N\u00BA 3");
    struct Case {
        const QString* row; // the row picked
        bool rename;
        const char* question;
    } const cases[] = {
        {&twin, true,
         "Esta por modificar el Juzgado \"JUZGADO  LABORAL N° 3 \". La lista tiene también el juzgado "
         "\"Juzgado Laboral Nº 3\", que se lee igual: sus 3 cédulas, mandamientos y oficios y 1 expediente "
         "quedan con \"Juzgado Laboral Nº 3\" y este juzgado pasa a llamarse \"Juzgado Laboral Nº 4\" sin "
         "llevarse ninguno.¿Continua?"},
        {&real, true,
         "Esta por modificar el Juzgado \"Juzgado Laboral Nº 3\". La lista tiene también el juzgado "
         "\"JUZGADO  LABORAL N° 3 \", que se lee igual: sus 3 cédulas, mandamientos y oficios y 1 expediente "
         "quedan con \"JUZGADO  LABORAL N° 3 \" y este juzgado pasa a llamarse \"Juzgado Laboral Nº 4\" sin "
         "llevarse ninguno.¿Continua?"},
        {&twin, false,
         "Esta por eliminar el juzgado \"JUZGADO  LABORAL N° 3 \". La lista tiene también el juzgado "
         "\"Juzgado Laboral Nº 3\", que se lee igual y conserva sus 3 cédulas, mandamientos y oficios y 1 "
         "expediente.¿Continua?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rename ? "rename " : "delete ") + c.row->toStdString());
        TestFirm firm;
        firm.exec("insert into jusgado (juzgado) values (?), ('Civil 1'), (?)", {real, twin});
        for (const QString& w : {real, hidden, QString::fromUtf8("Juzgado Laboral Nro. 3")})
            firm.exec("insert into cedula (jusgado) values (?)", {w});
        firm.exec("insert into expediente (jusgado) values (?)", {real});
        const auto stored = [&] {
            return firm
                .value("select group_concat(jusgado, '|') from (select jusgado from cedula union all "
                       "select jusgado from expediente)")
                .toString();
        };
        const QString before = stored();
        ControlPanelWindow w;
        w.show();
        click(w, "XPButton2");
        auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
        for (const auto answer : {host::vbNo, host::vbYes}) {
            host::MessageBoxes::scriptAnswers({host::vbOK}); // a rename answered "No", still typed, let go
            clickRow(courts, rowOf(courts, *c.row));
            host::MessageBoxes::clearShown();
            if (c.rename)
                typeOver(find<widgets::TextBox>(w, "Text9"), QStringLiteral("Juzgado Laboral Nº 4"));
            host::MessageBoxes::scriptAnswers({answer});
            click(w, c.rename ? "XPButton3" : "XPButton7");
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_EQ(host::MessageBoxes::shown().first().text.toStdString(), c.question);
            EXPECT_EQ(host::MessageBoxes::shown().first().style & 0xF00, host::vbDefaultButton2);
            EXPECT_EQ(stored(), before) << "the other court's notices moved";
            QStringList listed = names(firm, "juzgado", "jusgado");
            if (answer == host::vbNo) {
                EXPECT_EQ(listed.size(), 4); // the seed court's among them
                continue;
            }
            QStringList expected{QStringLiteral("Civil 1"), QStringLiteral("De todos los Juzgados"),
                                 c.row == &real ? twin : real};
            if (c.rename) expected << QStringLiteral("Juzgado Laboral Nº 4");
            listed.sort();
            expected.sort();
            EXPECT_EQ(listed, expected);
        }
    }
}

// Departments are named once: a second department whose name reads as another's is refused, new
// or renamed, with the reason, and nothing is written.
TEST(ControlPanel, ADepartmentNamedAsAnotherIsRefused) {
    TestFirm firm;
    for (const char* department : {"La Plata", "Bahía Blanca"})
        firm.exec("insert into deptojudi (departamento) values (?)", {QString::fromUtf8(department)});
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* departments = find<widgets::DataGrid>(w, "DataGrid2");
    auto* name = find<widgets::TextBox>(w, "Text2");
    const std::pair<const char*, const char*> refused[] = {
        {"", "Escriba el nombre del departamento."},
        {"la plata", "Ya hay un departamento \"La Plata\" en la lista"},
        {" LA  PLATA ", "Ya hay un departamento \"La Plata\" en la lista"},
        {"BAHÍA BLANCA", "Ya hay un departamento \"Bahía Blanca\" en la lista"},
        {"Bahia Blanca", "Ya hay un departamento \"Bahía Blanca\" en la lista"},
        {"Lá Plata", "Ya hay un departamento \"La Plata\" en la lista"},
        {"La\u00A0Plata", "Ya hay un departamento \"La Plata\" en la lista"},
        {"La\u0301 Pla\u00ADta", "Ya hay un departamento \"La Plata\" en la lista"},
        {"\uFEFFLa Pla\u200Bta", "Ya hay un departamento \"La Plata\" en la lista"},
    };
    for (const bool adding : {true, false}) {
        for (const auto& [typed, told] : refused) {
            SCOPED_TRACE(std::string(adding ? "new " : "renamed ") + typed);
            host::MessageBoxes::scriptAnswers({host::vbOK}); // the name refused before, still typed, let go
            if (adding) {
                click(w, "XPButton10"); // "Nuevo Departamento"
            } else {
                clickRow(departments, rowOf(departments, QStringLiteral("Bahía Blanca")));
                // Its own name, written otherwise.
                if (QString::fromUtf8(typed).startsWith(QStringLiteral("BAHÍA")) ||
                    QString::fromUtf8(typed).startsWith(QStringLiteral("Bahia")))
                    continue;
            }
            host::MessageBoxes::clearShown();
            typeOver(name, QString::fromUtf8(typed));
            if (!*typed) QTest::keyClick(name, Qt::Key_Backspace);
            host::MessageBoxes::scriptAnswers({host::vbYes});
            click(w, "XPButton9"); // "Guardar los Datos"
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.startsWith(QString::fromUtf8(told)))
                << shownmessages::at(0).text.toStdString();
            EXPECT_EQ(names(firm, "departamento", "deptojudi"), (QStringList{"Bahía Blanca", "La Plata"}));
        }
    }
}

// A department that courts belong to, and whose round holds their notices, goes only after a
// question that names it and says what goes with it; then nothing is left pointing at it: its
// courts have no department, and no notice or case file keeps its number.
TEST(ControlPanel, ADeletedDepartmentLeavesNothingNamingIt) {
    TestFirm firm;
    firm.exec("insert into deptojudi (departamento) values ('La Plata'), ('Azul')");
    const QVariant laPlata =
        firm.value("select autodeptojudi from deptojudi where departamento = 'La Plata'");
    const QVariant azul = firm.value("select autodeptojudi from deptojudi where departamento = 'Azul'");
    firm.exec("insert into jusgado (juzgado, deptoid) values ('Laboral 3', ?), ('Civil 1', ?)",
              {laPlata, azul});
    for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"})
        firm.exec(
            QStringLiteral("insert into %1 (jusgado, iddepto) values ('Laboral 3', ?), ('Laboral 3', 0), "
                           "('Civil 1', ?)")
                .arg(QLatin1String(table)),
            {laPlata, azul});
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    auto* departments = find<widgets::DataGrid>(w, "DataGrid2");
    clickRow(departments, rowOf(departments, QStringLiteral("La Plata")));
    const auto naming = [&](const QVariant& department) {
        int n = firm.value("select count(*) from jusgado where deptoid = ?", {department}).toInt();
        for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"})
            n +=
                firm.value(
                        QStringLiteral("select count(*) from %1 where iddepto = ?").arg(QLatin1String(table)),
                        {department})
                    .toInt();
        return n;
    };
    const std::string question = "El departamento \"La Plata\" tiene un juzgado relacionado, que quedará sin "
                                 "departamento, con 6 cédulas, mandamientos y oficios y 2 expedientes de su "
                                 "recorrido.\r\nEsta por eliminar el departamento \"La Plata\".¿Continua?";
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(w, "XPButton8"); // "Elimina Departamento"
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text.toStdString(), question);
    EXPECT_EQ(shownmessages::at(0).style & 0xF00, host::vbDefaultButton2);
    EXPECT_EQ(naming(laPlata), 5);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton8");
    EXPECT_EQ(names(firm, "departamento", "deptojudi"), QStringList{"Azul"});
    EXPECT_EQ(naming(laPlata), 0) << "something still names the department deleted";
    EXPECT_EQ(naming(azul), 5) << "the other department keeps what names it";
}

// Linking asks first, naming the court and the department the boxes show.
TEST(ControlPanel, TheLinkQuestionNamesTheCourtAndTheDepartment) {
    TestFirm firm;
    firm.exec("insert into deptojudi (departamento) values ('Azul'), ('La Plata')");
    firm.exec("insert into jusgado (juzgado) values ('Civil 1'), ('Laboral 3')");
    ControlPanelWindow w;
    w.show();
    click(w, "XPButton2");
    clickRow(find<widgets::DataGrid>(w, "DataGrid2"),
             rowOf(find<widgets::DataGrid>(w, "DataGrid2"), "La Plata"));
    clickRow(find<widgets::DataGrid>(w, "DataGrid1"),
             rowOf(find<widgets::DataGrid>(w, "DataGrid1"), "Laboral 3"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton11"); // "Relacionar Juzgado con el  Departamento"
    EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(),
              "Esta por agregar el Juzgado \"Laboral 3\" al departamento \"La Plata\".¿Continua?");
    EXPECT_EQ(
        firm.value("select d.departamento from jusgado j join deptojudi d on d.autodeptojudi = j.deptoid "
                   "where j.juzgado = 'Laboral 3'")
            .toString(),
        QStringLiteral("La Plata"));
}

TEST(ControlPanel, AUserSeesExactlyTheirOwnRow) {
    TestFirm firm;
    for (const char* name : {"Jefeturaprima", "ana", "ANA", "Ana", "ana ", "Ána"})
        firm.addUser(QString::fromUtf8(name), data::passwords::hashForStorage("x"));
    ControlPanelWindow w;
    w.show();
    auto* grid = find<widgets::DataGrid>(w, "DataGrid5");
    for (const char* name : {"ana", "ANA", "ana "}) {
        app::context().UsuarioActual = QString::fromUtf8(name);
        click(w, "XPButton33");
        ASSERT_TRUE(grid->gridModel());
        ASSERT_EQ(grid->gridModel()->rowCount(), 1) << name;
        EXPECT_EQ(firm.env->rsusuario().valueAt(0, "nombre").toString(), QString::fromUtf8(name));
        EXPECT_EQ(grid->gridModel()->index(0, 0).data().toString(), QString::fromUtf8(name));
    }
    // A name with an apostrophe is just text.
    app::context().UsuarioActual = "o'brien";
    click(w, "XPButton33");
    EXPECT_EQ(grid->gridModel()->rowCount(), 0);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST(ControlPanel, PasswordChangeRules) {
    const QString hash = data::passwords::hashForStorage("vieja");
    struct Case {
        bool admin, own;
        const char *old, *fresh, *confirm;
        bool allowed;
    } const cases[] = {
        {false, true, "vieja", "n", "n", true},   {false, true, "mala", "n", "n", false},
        {false, false, "vieja", "n", "n", false}, {true, false, "", "n", "n", true},
        {true, true, "", "n", "n", false},        {true, false, "", "n", "m", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::passwordChangeRefusal(c.admin, c.own, hash, c.old, c.fresh, c.confirm).isEmpty(),
                  c.allowed)
            << c.admin << c.own << c.old << c.fresh << c.confirm;
}

TEST(AdoServices, FieldsHoldFilesExactlyAndPositionsReadAsText) {
    TestFirm firm;
    auto& rs = firm.env->rsdatosgim();
    ASSERT_TRUE(data::ReopenRecordset(rs).ok());
    QByteArray bytes(1500, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QFile f(firm.dir.filePath("x.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(app::PutLargeImageInField(rs, "logogim", f.fileName()).ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(firm.value("select logogim from DatosGim").toByteArray(), bytes);
    EXPECT_FALSE(app::PutImageInField(rs, "logogim", firm.dir.filePath("missing")).ok());

    // A picture goes in as a BMP file's bytes; a picture that cannot be saved is told to the user.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(app::PutPictureInField(rs, "logogim", picture).ok());
    EXPECT_TRUE(rs.value("logogim").toByteArray().startsWith("BM"));
    EXPECT_EQ(app::GetImageFromField(rs.value("logogim")).size(), QSize(3, 2));
    EXPECT_TRUE(TestFirm::shownTexts().isEmpty());
    EXPECT_FALSE(app::PutPictureInField(rs, "logogim", QImage()).ok());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("ERROR: "));
    rs.cancelUpdate();

    EXPECT_EQ(app::RecordLocation(rs, "Registro "), "Registro 1 de 1");
    ASSERT_TRUE(data::ReopenRecordset(rs, "select * from DatosGim where 1 = 0").ok());
    EXPECT_EQ(app::RecordLocation(rs, "Registro "), "");
    rs.close();
    EXPECT_EQ(app::RecordLocation(rs, "Registro "), "VOID");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
