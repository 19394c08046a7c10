/*
 * Pins down the host layer by exact values: unit and colour conversion, the property store,
 * scripted dialogs, date and amount text, window loading and pixel drawing. The loading tests feed
 * JSON to the loader and then compare both the returned result and the widgets it built, so an
 * error report and its visible effect are checked together. Dialog answers, the launcher record
 * and the clock are static state that outlives a test, which is why tests set the mode they need
 * first and put a harmless one back at the end. Widgets need a living QApplication, so the loading
 * tests create one before their first widget.
 */
#include "host/ControlHost.h"
#include "host/DesignResources.h"
#include "host/Locale.h"
#include "host/OleColor.h"
#include "host/PropertyBag.h"
#include "host/Services.h"
#include "host/Twips.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace host;

TEST(Twips, ConvertsRoundingHalfToEven) {
    struct Case {
        double twips;
        int pixels;
    };
    const Case cases[] = {{0, 0},    {15, 1},      {22.5, 2},  {7.5, 0},   {37.5, 2},
                          {52.5, 4}, {14565, 971}, {1230, 82}, {-22.5, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(twipsToPixels(c.twips), c.pixels) << c.twips;
}

// With the high bit clear the value is a plain colour with red in the lowest byte. With the high
// bit set, the low part is an index into the system colours: 0x8000000F is entry 15, not a colour
// with red 15.
TEST(OleColors, ResolveSystemAndPlainColours) {
    EXPECT_EQ(toQColor(0x00E0E0E0u), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(toQColor(0x0080C0FFu), QColor(0xFF, 0xC0, 0x80)); // BGR order
    EXPECT_EQ(toQColor(0x8000000Fu), QColor(212, 208, 200));    // button face
    EXPECT_EQ(toQColor(0x80000005u), QColor(255, 255, 255));    // window
    OleColor c = 0;
    // The high bit must survive parsing. 0x80000000 does not fit a signed 32-bit integer, so a
    // signed parse would reject or change it.
    ASSERT_TRUE(parseOleColor(QStringLiteral("&H80000000&"), &c));
    EXPECT_EQ(c, 0x80000000u);
    ASSERT_TRUE(parseOleColor(QStringLiteral("&H00404040&"), &c));
    EXPECT_EQ(c, 0x00404040u);
    EXPECT_FALSE(parseOleColor(QStringLiteral("&Hxyz&"), &c));
    // Formatting pads to eight hex digits and adds the closing ampersand, giving text in the same
    // form that parseOleColor accepts above.
    EXPECT_EQ(formatOleColor(0x0080C0FFu), QStringLiteral("&H0080C0FF&"));
}

// The third argument of write is the property's default, and a value equal to it leaves no key
// behind. Readers therefore have to pass the same default, since the bag cannot tell "absent" from
// "equal to default".
TEST(PropertyBagTest, KeysIgnoreCaseAndDefaultsAreNotWritten) {
    PropertyBag bag;
    // 3 differs from the default 1, so the key is stored, and with the spelling given here; later
    // lookups may use another case.
    bag.write(QStringLiteral("ButtonType"), 3, 1);
    bag.write(QStringLiteral("Enabled"), true, true); // equal to default: not written
    bag.write(QStringLiteral("tx"), QStringLiteral("Aceptar"), QString());
    bag.write(QStringLiteral("Visible"), -1, true); // -1 is True: equal to default
    // Checks the two skipped writes and the order at once: keys come back in the order they were
    // first written.
    EXPECT_EQ(bag.keys(), (QStringList{QStringLiteral("ButtonType"), QStringLiteral("tx")}));
    EXPECT_EQ(bag.readInt(QStringLiteral("buttontype"), 1), 3);
    EXPECT_EQ(bag.readString(QStringLiteral("TX")), QStringLiteral("Aceptar"));
    EXPECT_TRUE(bag.readBool(QStringLiteral("enabled"), true));
    EXPECT_FALSE(bag.readBool(QStringLiteral("enabled"), false)); // missing: the caller's default
    // Writing a value back to its default removes the stored key.
    bag.write(QStringLiteral("BUTTONTYPE"), 1, 1);
    EXPECT_FALSE(bag.contains(QStringLiteral("ButtonType")));
}

// Sends one value of each supported kind through bytes and back. Comparing the bags as a whole is
// not enough to prove the types, so the typed readers are called afterwards, several with a key in
// another case.
TEST(PropertyBagTest, RoundTripsEveryValueKindInOrder) {
    PropertyBag bag;
    // Without a third argument there is no default to compare with, so the value is stored
    // whatever it is.
    bag.write(QStringLiteral("Button_Count"), 11);
    // 0x80000000 is 2147483648, one more than a 32-bit int can hold, hence the wider type.
    // readColor must give back the same unsigned value.
    bag.write(QStringLiteral("ButtonsBackColor"), qlonglong(0x80000000u));
    bag.write(QStringLiteral("Ratio"), 0.25);
    // false is stored because the default is true. Reading it back below with default true must
    // give false; a lost key would give true.
    bag.write(QStringLiteral("ShowSeperator"), false, true);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(OleFont{QStringLiteral("Verdana"), 8.25, true}));
    // The explicit length 3 is needed: the first byte is zero, so a length taken from the C string
    // would be 0. The byte 0xff is not valid UTF-8, so the data cannot pass through as plain text
    // either.
    bag.write(QStringLiteral("Raw"), QByteArray("\x00\x01\xff", 3));
    QImage pic(3, 2, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    bag.write(QStringLiteral("Picture"), pic);
    PropertyBag inner;
    // A key with a colon and a text with a leading # must come back as ordinary text, even from a
    // bag nested in another.
    inner.write(QStringLiteral("Key:1"), QStringLiteral("#cumple"));
    bag.writeBag(QStringLiteral("Nested"), inner);

    const PropertyBag back = PropertyBag::fromBytes(bag.toBytes());
    EXPECT_EQ(back, bag);
    EXPECT_EQ(back.keys(), bag.keys());
    EXPECT_EQ(back.readColor(QStringLiteral("ButtonsBackColor"), 0), 0x80000000u);
    EXPECT_EQ(back.readFont(QStringLiteral("font"), {}).name, QStringLiteral("Verdana"));
    EXPECT_TRUE(back.readFont(QStringLiteral("font"), {}).bold);
    EXPECT_EQ(back.readBytes(QStringLiteral("raw")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(back.readPicture(QStringLiteral("picture")).size(), QSize(3, 2));
    EXPECT_EQ(back.readBag(QStringLiteral("nested")).readString(QStringLiteral("key:1")),
              QStringLiteral("#cumple"));
    EXPECT_FALSE(back.readBool(QStringLiteral("ShowSeperator"), true));
    // Garbage bytes give an empty bag, not a crash.
    EXPECT_TRUE(PropertyBag::fromBytes("{not json").isEmpty());
}

// Answers form a queue that successive calls to show consume. One answer is queued for three
// calls, so the second and third have to fall back to their default buttons.
TEST(Services, MessageBoxesAreScriptedAndRecorded) {
    MessageBoxes::setScripted(true);
    MessageBoxes::clearShown();
    MessageBoxes::scriptAnswers({vbNo});
    EXPECT_EQ(MessageBoxes::show(QStringLiteral("¿Eliminar?"), vbYesNo | vbQuestion,
                                 QStringLiteral("Eliminacion de Registro")),
              vbNo);
    // Queue empty: the default button answers.
    EXPECT_EQ(MessageBoxes::show(QStringLiteral("x"), vbYesNo | vbDefaultButton2), vbNo);
    // No default button flag is given, so the first button, OK, answers. Above, vbDefaultButton2
    // picks the second of Yes and No.
    EXPECT_EQ(MessageBoxes::show(QStringLiteral("y"), vbOKCancel), vbOK);
    // Boxes answered by default are recorded as well. ASSERT stops the test here on a wrong count,
    // before the indexing below could run past the end.
    ASSERT_EQ(MessageBoxes::shown().size(), 3);
    EXPECT_EQ(MessageBoxes::shown()[0].title, QStringLiteral("Eliminacion de Registro"));
    EXPECT_EQ(MessageBoxes::shown()[1].title, QStringLiteral("Torvane"));
}

TEST(Services, ScriptedDialogAnswersNeverOpenARealDialog) {
    // Outside the test harness nothing is scripted at first; scripted answers alone must be
    // enough to keep real (blocking) dialogs away.
    MessageBoxes::setScripted(false);
    // Queuing a file answer must also switch on the scripted mode, which the dialog classes share
    // through MessageBoxes.
    FileDialogs::scriptAnswers({QStringLiteral("/tmp/a.bmp")});
    EXPECT_TRUE(MessageBoxes::scripted());
    EXPECT_EQ(FileDialogs::openFile(QStringLiteral("Abrir"), {}, {}), QStringLiteral("/tmp/a.bmp"));
    EXPECT_EQ(FileDialogs::saveFile(QStringLiteral("Guardar"), {}, {}), QString()); // queue empty: cancelled

    // Switched off again so that the next check proves InputBoxes turns the mode on by itself, not
    // that it was left on by FileDialogs.
    MessageBoxes::setScripted(false);
    InputBoxes::scriptAnswers({QStringLiteral("15")});
    EXPECT_TRUE(MessageBoxes::scripted());
    EXPECT_EQ(InputBoxes::ask(QStringLiteral("Dias")), std::optional<QString>(QStringLiteral("15")));
    MessageBoxes::setScripted(true);
}

TEST(Services, LauncherRecordsArgumentListsAndClockCanBeFixed) {
    // The first flag records launches; the second is the outcome a recorded launch reports. With
    // false, start returns false but the request still lands in the record.
    Launcher::setRecording(true, false);
    Launcher::clearRecord();
    EXPECT_FALSE(Launcher::start(QStringLiteral("xdg-email"), {QStringLiteral("a b;rm -rf /")}));
    ASSERT_EQ(Launcher::started().size(), 1);
    // The text with spaces and a semicolon stays one list element: arguments are not split or
    // joined into a command line.
    EXPECT_EQ(Launcher::started()[0].arguments, QStringList{QStringLiteral("a b;rm -rf /")});
    Launcher::setRecording(true, true);

    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    EXPECT_EQ(Clock::today(), QDate(2026, 3, 5));
    // An empty date-time ends the override and today follows the system date again. Leaving the
    // fixed date in place would carry it into later tests.
    Clock::set({});
    EXPECT_EQ(Clock::today(), QDate::currentDate());
}

// Output is day first with two-digit fields, a dot between thousands and a comma before decimals.
// Input is more lenient: single-digit days and months and the year-first form are read too.
TEST(LocaleTest, DatesAndAmounts) {
    EXPECT_EQ(formatDate(QDate(2026, 3, 5)), QStringLiteral("05/03/2026"));
    // An invalid date formats to empty text, so an unset date shows as nothing.
    EXPECT_EQ(formatDate(QDate()), QString());
    EXPECT_EQ(formatAmount(1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(parseDate(QStringLiteral("5/3/2026")), QDate(2026, 3, 5));
    EXPECT_EQ(parseDate(QStringLiteral("2026-03-05")), QDate(2026, 3, 5));
    // An impossible day is refused, not rolled over into March. Failure is an empty optional,
    // which keeps it apart from a real date.
    EXPECT_FALSE(parseDate(QStringLiteral("31/02/2026")).has_value());
    EXPECT_FALSE(parseDate(QStringLiteral("hoy")).has_value());
    EXPECT_EQ(parseAmount(QStringLiteral("12,5")), 12.5);
    // The dot is dropped as a thousands mark and the comma becomes the decimal point: 1.234,50 is
    // 1234.5, not 1.234.
    EXPECT_EQ(parseAmount(QStringLiteral("1.234,50")), 1234.5);
    EXPECT_FALSE(parseAmount(QStringLiteral("doce")).has_value());
}

namespace {
// Smallest control the loader can create: a widget that is also a HostedControl, so the test can
// see which properties reached it.
class ProbeControl : public QWidget, public HostedControl {
public:
    using QWidget::QWidget;
    void readProperties(const PropertyBag& bag, const Ambient& amb) override {
        // The ambient display name is the fallback, so a control whose design has no "tx" shows
        // its own name.
        caption = bag.readString(QStringLiteral("tx"), amb.displayName);
    }
    QString caption;
};
} // namespace

TEST(FormLoaderTest, CreatesControlsByClassNameWithTwipGeometry) {
    // QApplication keeps a reference to argc, so it has to be a variable that outlives app. The
    // declaration order also makes the widgets die before the application.
    int argc = 0;
    QApplication app(argc, nullptr);
    // The design below asks for "test.probe" and for "Test.Probe", so class lookup must ignore
    // case. The factory passes p on as parent, which gives the form ownership of the control.
    ControlRegistry::instance().registerClass(QStringLiteral("Test.Probe"),
                                              [](QWidget* p) { return new ProbeControl(p); });
    QWidget form;
    const QByteArray json = R"({"name":"Form6","caption":"Panel","width":6000,"height":3000,
      "controls":[{"class":"test.probe","name":"XPButton1","left":150,"top":300,"width":1500,"height":375,
                   "properties":{"tx":"Aceptar"}},
                  {"class":"Test.Probe","name":"XPButton2","left":0,"top":0,"width":150,"height":150},
                  {"class":"Nobody.Knows","name":"Mystery","left":0,"top":0,"width":15,"height":15,"visible":false}]})";
    const FormLoadResult r = FormLoader::loadFromJson(&form, json);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(form.objectName(), QStringLiteral("Form6"));
    // 6000 / 15 = 400 and 3000 / 15 = 200 pixels.
    EXPECT_EQ(form.size(), QSize(400, 200));
    auto* b1 = form.findChild<ProbeControl*>(QStringLiteral("XPButton1"));
    ASSERT_NE(b1, nullptr);
    // All four numbers are converted: 150, 300, 1500 and 375 twips become 10, 20, 100 and 25
    // pixels.
    EXPECT_EQ(b1->geometry(), QRect(10, 20, 100, 25));
    EXPECT_EQ(b1->caption, QStringLiteral("Aceptar"));
    EXPECT_EQ(form.findChild<ProbeControl*>(QStringLiteral("XPButton2"))->caption,
              QStringLiteral("XPButton2"));
    // An unknown class is reported but does not fail the load; r.ok was already true above.
    EXPECT_EQ(r.unknownClasses, QStringList{QStringLiteral("Nobody.Knows")});
    EXPECT_FALSE(FormLoader::loadFromJson(&form, "[1,2").ok);
}

// The keys only the program can resolve are read in the loader's one pass and handed over.
TEST(FormLoaderTest, PicturesCursorsAndTheWindowColourReachTheProgram) {
    int argc = 0;
    QApplication app(argc, nullptr);
    QWidget form;
    const QByteArray json =
        R"({"name":"Form9","width":3000,"height":1500,"picture":"back","backcolor":"&H00D8E9EC&",
      "controls":[{"class":"Nobody.Knows","name":"Image1","left":0,"top":0,"width":450,"height":300,
                   "picture":"logo","cursor":"hand",
                   "controls":[{"class":"Nobody.Knows","name":"Image2","left":0,"top":0,"width":150,"height":150,
                                "picture":"dot","cursor":"none"}]},
                  {"class":"Nobody.Knows","name":"Plain","left":0,"top":0,"width":15,"height":15}]})";
    QStringList given;
    DesignResources resources;
    // Tags the image with the name it was asked for, so setPicture can show which picture arrived
    // at which widget and in what size.
    resources.picture = [](const QString& name, const QSize& size) {
        QImage img(size, QImage::Format_RGB32);
        img.setText(QStringLiteral("name"), name);
        return img;
    };
    resources.setPicture = [&](QWidget* w, const QImage& img) {
        given << QStringLiteral("%1 %2 %3x%4")
                     .arg(w->objectName(), img.text(QStringLiteral("name")))
                     .arg(img.width())
                     .arg(img.height());
    };
    const QCursor hand(Qt::PointingHandCursor);
    // An empty optional means the program has no such cursor, and the widget is then left without
    // one of its own.
    resources.cursor = [&](const QString& name) -> std::optional<QCursor> {
        if (name == QLatin1String("hand")) return hand;
        return std::nullopt;
    };
    ASSERT_TRUE(loadDesign(&form, json, resources).ok);
    // A window comes before its controls and a parent before its child. Sizes are already in
    // pixels, 450 by 300 twips being 30x20, and "Plain" is missing because it names no picture.
    // Widgets of unknown class get their pictures too.
    EXPECT_EQ(given, (QStringList{"Form9 back 200x100", "Image1 logo 30x20", "Image2 dot 10x10"}));
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("Image1"))->cursor().shape(), Qt::PointingHandCursor);
    // Tests the attribute and not cursor(), because a widget without its own cursor reports its
    // parent's, which here is the hand of Image1.
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("Image2"))->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));

    // Without a colour of its own the window takes the program's default; a colour that is none
    // is named and the default taken.
    QWidget plain;
    // Red sits in the low byte, so 0x0000FF is pure red, a colour that could hardly come from a
    // default palette by chance.
    resources.defaultBackColor = 0x0000FFu;
    ASSERT_TRUE(loadDesign(&plain, R"({"name":"F","width":150,"height":150})", resources).ok);
    EXPECT_EQ(plain.palette().color(QPalette::Window), QColor(255, 0, 0));
    QWidget wrong;
    const FormLoadResult r = loadDesign(&wrong, R"({"name":"F","backcolor":"rojo"})", resources);
    EXPECT_EQ(wrong.palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(r.adjusted.size(), 1);
}

// A design file is outside input: extreme numbers are brought into range and named, nesting and
// the number of controls are bounded, and a file that is not a window says so.
TEST(FormLoaderTest, ExtremeDesignsAreClampedAndSayWhatWasWrong) {
    int argc = 0;
    QApplication app(argc, nullptr);
    QWidget form;
    const QByteArray json = R"({"name":"F","width":1e300,"height":-5,
      "controls":[{"class":"Nobody.Knows","name":"Huge","left":-1e300,"top":1e300,"width":600000,"height":1e308},
                  {"class":"Nobody.Knows","name":"Fine","left":15,"top":15,"width":150,"height":150}]})";
    const FormLoadResult r = FormLoader::loadFromJson(&form, json);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Window sizes are held between 0 and 8192 pixels: 1e300 drops to the upper limit and -5 rises
    // to 0.
    EXPECT_EQ(form.size(), QSize(8192, 0));
    const QWidget* huge = form.findChild<QWidget*>(QStringLiteral("Huge"));
    ASSERT_NE(huge, nullptr);
    // Positions may be negative, down to -8192. The width, 600000 / 15 = 40000 pixels, is an
    // ordinary number but still over the limit. Clamping has to come before conversion to int,
    // where 1e300 has no defined result.
    EXPECT_EQ(huge->geometry(), QRect(-8192, 8192, 8192, 8192));
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("Fine"))->geometry(), QRect(1, 1, 10, 10));
    // One entry per changed number: two for the window and four for "Huge". "Fine" adds none.
    EXPECT_EQ(r.adjusted.size(), 6) << r.adjusted.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.adjusted.first().startsWith(QLatin1String("F: width"))) << r.adjusted.first().toStdString();

    // Controls nested without end stop at a depth; the window still loads.
    QByteArray deep = R"({"name":"D","controls":)";
    // Builds 200 controls, one inside the other; the second loop closes as many levels, so the
    // text is valid JSON and depth is the only thing wrong with it.
    for (int i = 0; i < 200; ++i)
        deep += R"([{"class":"X","name":"n","controls":)";
    deep += "[]";
    for (int i = 0; i < 200; ++i)
        deep += "}]";
    deep += "}";
    QWidget deepForm;
    const FormLoadResult d = FormLoader::loadFromJson(&deepForm, deep);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // Gives an upper bound, not the exact depth limit, so the limit can change below it without
    // touching this test.
    EXPECT_LE(d.controls, 40);
    EXPECT_FALSE(d.adjusted.isEmpty());

    // Valid JSON that is no window says so (not "no error occurred").
    const FormLoadResult list = FormLoader::loadFromJson(&form, "[]");
    EXPECT_FALSE(list.ok);
    EXPECT_EQ(list.error, QStringLiteral("El diseño de la ventana está dañado: no describe una ventana."));
    // A bare number is only required to fail without a "no error" text; the exact wording is left
    // open, unlike for the list above.
    const FormLoadResult number = FormLoader::loadFromJson(&form, "42");
    EXPECT_FALSE(number.ok);
    EXPECT_FALSE(number.error.contains(QLatin1String("no error"))) << number.error.toStdString();
}

#include "host/Gdi.h"

// Line end points are exclusive in any direction, so joined segments do not draw the shared pixel
// twice. Frames take left, top, right and bottom, with right and bottom exclusive.
TEST(GdiRules, LinesExcludeTheirEndPointAndFramesLieInside) {
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read, since its destructor finishes the
        // painting.
        QPainter p(&img);
        gdiBegin(p);
        gdiLine(p, 1, 1, 5, 1, Qt::black); // pixels 1..4
        gdiLine(p, 8, 8, 8, 3, Qt::black); // pixels 8..4 upwards
        gdiLine(p, 0, 9, 2, 7, Qt::red);   // diagonal 0,9 1,8
        // Covers columns 2 to 5 and rows 3 to 6. So (5,6) is the last blue corner, (6,6) lies
        // outside, and (3,4) stays white because only the border is drawn.
        gdiFrameRect(p, {2, 3, 6, 7}, Qt::blue);
    }
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(4, 1), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(5, 1), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(8, 4), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(8, 3), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(1, 8), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(2, 7), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(2, 3), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(5, 6), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(3, 4), QColor(Qt::white));
    // Half of 255 is 127.5 and the fraction is dropped, not rounded up to 128.
    EXPECT_EQ(gdiMix(QColor(0, 0, 0), QColor(255, 255, 255), 1, 2), QColor(127, 127, 127));
}
