#include "../../testsupport/TestFirm.h"

#include "XPButton.h"
#include "XPText.h"
#include "controlpanel/AdoServices.h"
#include "controlpanel/Form6.h"
#include "controlpanel/UserPasswords.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <functional>

using app::Form6;
using app::testing::TestFirm;

namespace {

const QString kRefusal = QStringLiteral("Este registro es el unico que no se debe modificar ya que el "
                                        "sistema lo utiliza para las busquedas totales");

template <typename T> T* find(Form6& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

bool panelShown(Form6& w, const char* name) {
    return find<QWidget>(w, name)->isVisibleTo(&w);
}

void type(widgets::TextBox* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

TEST(ControlPanel, DesignAndPanelSwitching) {
    TestFirm firm;
    Form6 w;
    ASSERT_TRUE(w.loadError().isEmpty()) << qPrintable(w.loadError());
    EXPECT_EQ(w.size(), QSize(963, 806));
    EXPECT_EQ(find<qkxp::XPButton>(w, "XPButton2")->caption(),
              QStringLiteral("      Juzgados         y    Departamentos"));
    for (const char* p : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
        EXPECT_FALSE(panelShown(w, p));
    const std::pair<void (Form6::*)(), const char*> order[] = {{&Form6::showUsersPanel, "xpBarElement8"},
                                                               {&Form6::showFirmPanel, "xpBarElement1"},
                                                               {&Form6::showCourtsPanel, "xpBarElement2"},
                                                               {&Form6::showFirmPanel, "xpBarElement1"}};
    for (const auto& [handler, shown] : order) {
        (w.*handler)();
        for (const char* p : {"xpBarElement1", "xpBarElement2", "xpBarElement8"})
            EXPECT_EQ(panelShown(w, p), qstrcmp(p, shown) == 0) << shown << " " << p;
    }
}

TEST(ControlPanel, FirmRecordEditsReachTheDatabaseOnlyWhenStored) {
    TestFirm firm;
    Form6 w;
    w.show();
    w.showFirmPanel();
    auto* name = find<widgets::TextBox>(w, "txtNombGinmasio");
    auto* days = find<widgets::TextBox>(w, "Text1");
    auto* interest = find<widgets::TextBox>(w, "txtinteres");
    EXPECT_EQ(days->text(), "7");                           // the seed row
    name->setText(QStringLiteral("Estudio Núñez & Asoc.")); // as typed: the box's change reaches the field
    type(days, QStringLiteral("1.5"));
    EXPECT_EQ(days->text(), QStringLiteral("1,5")); // a point typed becomes a comma
    type(interest, QStringLiteral("0,5"));
    EXPECT_EQ(interest->text(), QStringLiteral("0.5")); // a comma becomes a point
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(), QString()); // not stored yet
    emit find<qkxp::XPButton>(w, "XPButton5")->Click();
    EXPECT_EQ(firm.value("select NombGinmasio from DatosGim").toString(),
              QStringLiteral("Estudio Núñez & Asoc."));
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 2); // a whole-number column rounds
    EXPECT_DOUBLE_EQ(firm.value("select interes from DatosGim").toDouble(), 0.5);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // Letters in the interest box stay.
    type(interest, QStringLiteral("abc"));
    EXPECT_EQ(interest->text(), QStringLiteral("abc"));

    // Emptied notice days are refused and the box keeps its days: an empty value would leave the
    // alerts counting today only. Both ways of emptying it, then storing.
    for (const auto& empty : {std::function<void()>([&] {
                                  days->setFocus();
                                  days->selectAll();
                                  QTest::keyClick(days, Qt::Key_Delete);
                              }),
                              std::function<void()>([&] { days->setText(QStringLiteral("  ")); })}) {
        host::MessageBoxes::clearShown();
        empty();
        EXPECT_EQ(days->text(), QStringLiteral("1,5"));
        ASSERT_EQ(TestFirm::shownTexts(), QStringList{"solo podra ingresar valores numericos"});
        EXPECT_EQ(host::MessageBoxes::shown().first().title, QStringLiteral("mensaje del sistema"));
        EXPECT_EQ(host::MessageBoxes::shown().first().style & 0x70, host::vbCritical);
    }
    emit find<qkxp::XPButton>(w, "XPButton5")->Click();
    EXPECT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 2);
    EXPECT_FALSE(firm.value("select diasaviso from DatosGim").isNull());

    // A notice-days text that is no number becomes "0".
    host::MessageBoxes::clearShown();
    type(days, QStringLiteral("x"));
    EXPECT_EQ(days->text(), QStringLiteral("0"));
    ASSERT_EQ(TestFirm::shownTexts(), QStringList{"solo podra ingresar valores numericos"});
    emit find<qkxp::XPButton>(w, "XPButton5")->Click();
    EXPECT_DOUBLE_EQ(firm.value("select diasaviso from DatosGim").toDouble(), 0.0);
}

TEST(ControlPanel, LogoLoadsValidPicturesOnlyAndACancelledDialogStillStores) {
    TestFirm firm;
    Form6 w;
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

TEST(ControlPanel, CourtsDepartmentsAndTheSeedCourt) {
    TestFirm firm;
    Form6 w;
    w.showCourtsPanel();
    auto* courts = find<widgets::DataGrid>(w, "DataGrid1");
    auto* departments = find<widgets::DataGrid>(w, "DataGrid2");
    auto* courtName = find<widgets::TextBox>(w, "Text9");
    auto* departmentName = find<widgets::TextBox>(w, "Text2");
    EXPECT_TRUE(courts->isColumnHidden(0));
    EXPECT_FALSE(courts->isColumnHidden(1));
    EXPECT_TRUE(courts->isColumnHidden(2));

    // The seed court cannot be renamed, and no question is asked.
    courts->clickRow(0);
    EXPECT_EQ(courtName->text(), QStringLiteral("De todos los Juzgados"));
    courtName->setText("Otro nombre");
    w.saveCourt();
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{kRefusal});
    EXPECT_EQ(host::MessageBoxes::shown().first().title, QStringLiteral("   Informe del sistema"));
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'De todos los Juzgados'").toInt(), 1);

    // New courts, duplicates allowed; after a new one the next save renames, on Yes only.
    host::MessageBoxes::clearShown();
    for (const char* n : {"Civil 3", "Civil 3"}) {
        w.newCourt();
        courtName->setText(n);
        w.saveCourt();
    }
    EXPECT_EQ(w.JuzgadoNuevo, 0);
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 3'").toInt(), 2);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    w.showCourtsPanel();
    courts->clickRow(0); // "Civil 3" sorts before "De todos..."
    ASSERT_EQ(courtName->text(), "Civil 3");
    courtName->setText("Civil 4");
    host::MessageBoxes::scriptAnswers({host::vbNo});
    w.saveCourt();
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 4'").toInt(), 0);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    w.saveCourt();
    EXPECT_EQ(firm.value("select count(*) from jusgado where juzgado = 'Civil 4'").toInt(), 1);
    EXPECT_EQ(host::MessageBoxes::shown().last().text,
              QStringLiteral("Esta por modificar un Juzgado.¿Continua?"));

    // Departments: add two, link the selected court to one; its courts show in the third grid.
    for (const char* n : {"La Plata", "Azul"}) {
        w.newDepartment();
        departmentName->setText(n);
        w.saveDepartment();
    }
    w.showCourtsPanel();
    departments->clickRow(1); // "La Plata" after "Azul"
    courts->clickRow(0);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    w.linkCourt();
    const QVariant laPlata =
        firm.value("select autodeptojudi from deptojudi where departamento = 'La Plata'");
    EXPECT_EQ(firm.value("select deptoid from jusgado where juzgado = ?", {courtName->text()}), laPlata);
    auto* linked = find<widgets::DataGrid>(w, "DataGrid3");
    ASSERT_TRUE(linked->gridModel());
    EXPECT_EQ(linked->gridModel()->rowCount(), 1);
    departments->clickRow(0); // Azul: no courts
    EXPECT_EQ(linked->gridModel()->rowCount(), 0);

    // Renaming a department without "Nuevo Departamento" takes whatever Text2 holds, after Yes.
    departmentName->setText("Azul Centro");
    host::MessageBoxes::scriptAnswers({host::vbYes});
    w.saveDepartment();
    EXPECT_EQ(firm.value("select count(*) from deptojudi where departamento = 'Azul Centro'").toInt(), 1);

    // Deleting: at once, without a question, the seed court included.
    const int before = firm.value("select count(*) from jusgado").toInt();
    courts->clickRow(courts->gridModel()->rowCount() - 1);
    w.deleteCourt();
    EXPECT_EQ(firm.value("select count(*) from jusgado").toInt(), before - 1);
    w.deleteDepartment();
    EXPECT_EQ(firm.value("select count(*) from deptojudi").toInt(), 1);
}

TEST(ControlPanel, UsersAreManagedByTheAdministratorOnlyAndPasswordsAreHashes) {
    TestFirm firm;
    firm.addUser("Jefeturaprima", data::passwords::hashForStorage("jefe"));
    firm.addUser("ana", data::passwords::hashForStorage("a1"));
    Form6 w;

    // Someone else: only their own row, no buttons that change anything.
    app::context().UsuarioActual = "ana";
    w.showUsersPanel();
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
    ASSERT_TRUE(firm.env->rsusuario().setFilter("nombre='ana'").ok());
    find<qkxp::XPText>(w, "XPText23")->setText("nueva");
    find<qkxp::XPText>(w, "XPText24")->setText("otra");
    w.changePassword();
    EXPECT_EQ(host::MessageBoxes::shown().last().text, "La nueva contraseña y su confirmación no coinciden.");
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
    EXPECT_TRUE(TestFirm::shownTexts().first().startsWith("ERROR: "));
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
