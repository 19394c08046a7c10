// The control panel's cases of the rule of ActingRow.h: the courts, the departments, the users and
// the firm record. Between the user's pick and the save, another window reopens the shared list the
// panel shows (the client window's case files reopen the courts, the login the users, the main
// window's alerts the firm record), or another copy of the program deletes the row picked. No other
// window reopens the departments the panel shows: the case folder lists them in its department box,
// and its department round reads the department picked there again on a list of its own.

#include "ActingRowSteps.h"

#include "listings/ListingsMenu.h"
#include "login/LoginWindow.h"
#include "mainwindow/DueDateAlerts.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

using app::testing::ActingRowCase;
using app::testing::anotherCopy;
using app::testing::part;
using app::testing::ProgramFirm;

// The text of the first shown column of a grid's row.
QString rowText(widgets::DataGrid* grid, int row) {
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    return grid->model()->index(row, column).data().toString();
}

int rowOf(widgets::DataGrid* grid, const QString& text) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (rowText(grid, r) == text) return r;
    return -1;
}

void pick(QWidget& window, const char* gridName, const QString& text) {
    auto* grid = part<widgets::DataGrid>(window, gridName);
    ASSERT_TRUE(grid);
    const int row = rowOf(grid, text);
    ASSERT_GE(row, 0) << text.toStdString();
    app::testing::clickRow(grid, row);
}

// The grid highlights the row its boxes show, once the window has had its turn after another
// window's reopen.
void expectHighlighted(QWidget& window, const char* gridName, const QString& text) {
    auto* grid = part<widgets::DataGrid>(window, gridName);
    ASSERT_TRUE(grid);
    const auto highlighted = [grid] {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        return rows.size() == 1 ? rowText(grid, rows.first().row()) : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return highlighted() == text; }, 5000))
        << "the grid highlights \"" << highlighted().toStdString() << "\" while the boxes show \""
        << text.toStdString() << "\"";
}

// Keys typed at the end of a box's text.
void typeAtEnd(QLineEdit* box, const QString& text) {
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, text);
}

QWidget* openPanel(const char* switchButton) {
    auto* w = new app::ControlPanelWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    app::testing::press(*w, switchButton);
    return w;
}

QWidget* openCourts(ProgramFirm&) {
    return openPanel("XPButton2");
}

QWidget* openUsers(ProgramFirm&) {
    return openPanel("XPButton33");
}

QWidget* openFirmRecord(ProgramFirm&) {
    return openPanel("XPButton1");
}

// The user picks "Juzgado Laboral Nº 3" and types on at the end of its name.
void renameLaboral3(ProgramFirm&, QWidget& w) {
    pick(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 3"));
    typeAtEnd(part<widgets::TextBox>(w, "Text9"), QStringLiteral(" Sec. Unica"));
}

// The user picks the department "La Plata" and types on at the end of its name.
void renameLaPlata(ProgramFirm&, QWidget& w) {
    pick(w, "DataGrid2", QStringLiteral("La Plata"));
    typeAtEnd(part<widgets::TextBox>(w, "Text2"), QStringLiteral(" Norte"));
}

void pickLaPlata(ProgramFirm&, QWidget& w) {
    pick(w, "DataGrid2", QStringLiteral("La Plata"));
}

void pickLuis(ProgramFirm&, QWidget& w) {
    pick(w, "DataGrid5", QStringLiteral("luis"));
}

// The user picks "luis" and ticks his "Acceso a Caja".
void giveLuisTheCash(ProgramFirm& firm, QWidget& w) {
    pickLuis(firm, w);
    auto* cash = part<widgets::XpCheckBox>(w, "xpCheckBox2"); // "Acceso a Caja"
    ASSERT_TRUE(cash);
    QTest::mouseClick(cash, Qt::LeftButton, {}, QPoint(6, cash->height() / 2));
    ASSERT_EQ(cash->value(), 1);
}

void typeTheFirmsPhone(ProgramFirm&, QWidget& w) {
    app::testing::typeOver(part<widgets::TextBox>(w, "txtTel"), QStringLiteral("4222-1111"));
}

void seedTheFirmsName(ProgramFirm& firm) {
    firm.exec(QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Pérez'"));
}

// The user presses a button whose question asks to go on, and answers "Sí"; the shown texts are
// those of this press alone.
void pressAnsweringYes(QWidget& w, const char* button) {
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    app::testing::press(w, button);
}

// The client window, as the user opens a client's case files: it reopens the list of courts that
// the control panel shows.
void openCaseFilesOfAClient(ProgramFirm&) {
    QWidget* clients = app::Modules::window(QStringLiteral("Form2"));
    ASSERT_TRUE(clients);
    clients->show();
    auto* number = part<qkxp::XPText>(*clients, "XPText14");
    ASSERT_TRUE(number);
    app::testing::typeOver(number->innerEdit(), QStringLiteral("111"));
    auto* found = part<widgets::DataGrid>(*clients, "DataGrid2");
    ASSERT_TRUE(found && found->model() && found->model()->rowCount() == 1);
    app::testing::clickRow(found, 0);
    app::testing::press(*clients, "XPButton10"); // "Carpeta del Cliente"
}

// The case folder for the whole firm, from the main window's "Oficios-Cedulas- Mandamientos", prints
// the round of the department "Azul" that its user picks from the folder's department list: the
// list the control panel shows the departments from, which the round reads again by the name picked.
void printTheRoundOfAzul(ProgramFirm& firm) {
    // The main window, and the folder it opens, go once the round is printed: neither stays behind
    // hidden, with its timers, for the cases that follow.
    const auto main = std::make_unique<app::MainWindow>();
    if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 0;
    main->show();
    auto* picture = part<widgets::PictureBox>(*main, "Image7");
    ASSERT_TRUE(picture);
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
    ASSERT_TRUE(folder && folder->isVisible());
    if (auto* effect = folder->findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) {
        effect->stepInterval = 0;
        effect->steps = 2;
    }
    app::testing::showSettled(*folder);
    app::testing::press(*folder, "XPButton4");                              // " Recorrido por Juzgado"
    auto* byDepartment = part<widgets::XpCheckBox>(*folder, "xpCheckBox8"); // "Imprimir Depàrtamento"
    ASSERT_TRUE(byDepartment);
    QTest::mouseClick(byDepartment, Qt::LeftButton, {}, QPoint(6, byDepartment->height() / 2));
    ASSERT_EQ(byDepartment->value(), 1);
    app::testing::pickFromList(part<widgets::DataCombo>(*folder, "DataCombo6"), QStringLiteral("Azul"));
    app::testing::press(*folder, "XPButton7"); // "Imprimir "
    QMenu* menu = app::listingsMenuForm().menu(QStringLiteral("jusga"));
    ASSERT_TRUE(menu && QTest::qWaitFor([menu] { return menu->isVisible(); }));
    for (QAction* item : menu->actions())
        if (item->objectName() == QLatin1String("jusganoretira"))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    ASSERT_EQ(firm.env->rsdeptojudi2().value(QStringLiteral("departamento")).toString().toStdString(), "Azul")
        << "the round was printed for the department picked";
}

void seedCourts(ProgramFirm& firm) {
    firm.exec(QStringLiteral("insert into deptojudi (departamento) values ('Azul'), ('La Plata')"));
    firm.exec(
        QStringLiteral("insert into jusgado (juzgado) values ('Camara Federal'), ('Juzgado Laboral Nº 3'), "
                       "('Juzgado Laboral Nº 5')"));
    firm.exec(
        QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values ('111', 'PÉREZ', "
                       "'ANA', '111')"));
}

QString courts(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select group_concat(juzgado || ':' || deptoid, '|') from (select juzgado, "
                              "deptoid from jusgado order by Id)"))
        .toString();
}

QString departments(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select group_concat(departamento, '|') from (select departamento from "
                              "deptojudi order by autodeptojudi)"))
        .toString();
}

void seedUsers(ProgramFirm& firm) {
    for (const char* user : {"Jefeturaprima", "ana", "luis"})
        firm.addUser(QString::fromLatin1(user), data::passwords::hashForStorage(QStringLiteral("x")));
}

QString users(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select group_concat(nombre || ':' || accesocaja, '|') from (select nombre, "
                              "accesocaja from usuario order by rowid)"))
        .toString();
}

bool toldThatItIsGone() {
    for (const QString& text : app::testing::TestFirm::shownTexts())
        if (text.contains(QStringLiteral("ya no está en la lista"))) return true;
    return false;
}

// The user answers the question of a button "Sí" and then, asked again, "No".
void pressAnsweringYesThenNo(QWidget& w, const char* button) {
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
    app::testing::press(w, button);
}

const app::testing::ActingRowCases controlPanelCases({
    {"ControlPanel_court_renamed_after_the_case_files_reopened_the_courts", seedCourts, openCourts,
     renameLaboral3, openCaseFilesOfAClient,
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 3"));
         pressAnsweringYes(w, "XPButton3"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(courts(firm).toStdString(),
                   "De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 3 Sec. "
                   "Unica:0|Juzgado Laboral Nº 5:0");
     }},
    {"ControlPanel_court_deleted_after_the_case_files_reopened_the_courts", seedCourts, openCourts,
     [](ProgramFirm&, QWidget& w) { pick(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 5")); },
     openCaseFilesOfAClient,
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 5"));
         pressAnsweringYes(w, "XPButton7"); // "Elimina juzgado"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(courts(firm).toStdString(),
                   "De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 3:0");
     }},
    // A court just made names nothing; while the question of its rename waits, another copy stores a
    // cédula of it, which the rename takes along.
    {"ControlPanel_court_renamed_takes_a_notice_another_copy_stored_while_asked", seedCourts, openCourts,
     renameLaboral3,
     [](ProgramFirm& firm) {
         app::testing::anotherCopyWhileAsked(
             firm,
             QStringLiteral("insert into cedula (cedulaid, jusgado) values (7, 'Juzgado Laboral Nº 3')"));
     },
     [](ProgramFirm&, QWidget& w) { pressAnsweringYes(w, "XPButton3"); }, // "Guardar los Datos"
     [](ProgramFirm& firm) {
         EXPECT_EQ(courts(firm).toStdString(),
                   "De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 3 Sec. "
                   "Unica:0|Juzgado Laboral Nº 5:0");
         EXPECT_EQ(firm.value(QStringLiteral("select group_concat(jusgado, '|') from cedula"))
                       .toString()
                       .toStdString(),
                   "Juzgado Laboral Nº 3 Sec. Unica")
             << "the cédula stored while the user answered was left under a name no court has";
     }},
    // A department with one court and nothing of its round is asked about; while the question waits,
    // another copy stores a cédula of its court: the delete asks again, naming it, and "No" keeps all.
    {"ControlPanel_department_deleted_asks_again_for_a_notice_another_copy_stored_while_asked",
     [](ProgramFirm& firm) {
         seedCourts(firm);
         firm.exec(QStringLiteral("update jusgado set deptoid = (select autodeptojudi from deptojudi where "
                                  "departamento = 'La Plata') where juzgado = 'Juzgado Laboral Nº 5'"));
     },
     openCourts, pickLaPlata,
     [](ProgramFirm& firm) {
         app::testing::anotherCopyWhileAsked(
             firm,
             QStringLiteral("insert into cedula (cedulaid, jusgado, iddepto) values (7, 'Juzgado Laboral "
                            "Nº 5', (select autodeptojudi from deptojudi where departamento = 'La "
                            "Plata'))"));
     },
     [](ProgramFirm&, QWidget& w) { pressAnsweringYesThenNo(w, "XPButton8"); }, // "Elimina Departamento"
     [](ProgramFirm& firm) {
         app::testing::expectAskedAgainNaming(
             QStringLiteral("con 1 cédula, mandamiento u oficio de su recorrido"));
         EXPECT_EQ(departments(firm).toStdString(), "Azul|La Plata");
         EXPECT_EQ(firm.value(QStringLiteral("select count(*) from cedula where iddepto > 0")).toInt(), 1);
         EXPECT_NE(courts(firm).toStdString().find("Juzgado Laboral Nº 5:2"), std::string::npos)
             << courts(firm).toStdString();
     }},
    {"ControlPanel_court_renamed_after_another_copy_deleted_it", seedCourts, openCourts, renameLaboral3,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("delete from jusgado where juzgado = 'Juzgado Laboral Nº 3'"));
     },
     [](ProgramFirm&, QWidget& w) { pressAnsweringYes(w, "XPButton3"); },
     [](ProgramFirm& firm) {
         EXPECT_TRUE(toldThatItIsGone()) << ProgramFirm::shownTexts().join('|').toStdString();
         EXPECT_EQ(courts(firm).toStdString(),
                   "De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 5:0");
     }},
    {"ControlPanel_court_linked_after_the_case_files_reopened_the_courts", seedCourts, openCourts,
     [](ProgramFirm&, QWidget& w) {
         pick(w, "DataGrid2", QStringLiteral("La Plata"));
         pick(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 3"));
     },
     openCaseFilesOfAClient,
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid1", QStringLiteral("Juzgado Laboral Nº 3"));
         pressAnsweringYes(w, "XPButton11"); // "Relacionar Juzgado con el  Departamento"
     },
     [](ProgramFirm& firm) {
         const QString laPlata =
             firm.value(QStringLiteral("select autodeptojudi from deptojudi where departamento = 'La Plata'"))
                 .toString();
         EXPECT_EQ(courts(firm).toStdString(),
                   ("De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 3:" + laPlata +
                    "|Juzgado Laboral Nº 5:0")
                       .toStdString());
     }},
    {"ControlPanel_department_renamed_after_another_copy_deleted_it", seedCourts, openCourts, renameLaPlata,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("delete from deptojudi where departamento = 'La Plata'"));
     },
     [](ProgramFirm&, QWidget& w) {
         pressAnsweringYes(w, "XPButton9"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_TRUE(toldThatItIsGone()) << ProgramFirm::shownTexts().join('|').toStdString();
         EXPECT_EQ(departments(firm).toStdString(), "Azul");
     }},
    {"ControlPanel_department_renamed_after_the_case_folder_printed_a_department_round", seedCourts,
     openCourts, renameLaPlata, printTheRoundOfAzul,
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid2", QStringLiteral("La Plata"));
         pressAnsweringYes(w, "XPButton9"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(ProgramFirm::shownTexts().join('|').toStdString(),
                   "Esta por modificar el departamento \"La Plata\": pasa a llamarse \"La Plata "
                   "Norte\".¿Continua?");
         EXPECT_EQ(departments(firm).toStdString(), "Azul|La Plata Norte");
     }},
    {"ControlPanel_department_deleted_after_the_case_folder_printed_a_department_round", seedCourts,
     openCourts, pickLaPlata, printTheRoundOfAzul,
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid2", QStringLiteral("La Plata"));
         pressAnsweringYes(w, "XPButton8"); // "Elimina Departamento"
     },
     [](ProgramFirm& firm) { EXPECT_EQ(departments(firm).toStdString(), "Azul"); }},
    {"ControlPanel_user_permissions_saved_after_the_login_reopened_the_users", seedUsers, openUsers,
     giveLuisTheCash, [](ProgramFirm&) { std::make_unique<app::LoginWindow>(); },
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid5", QStringLiteral("luis"));
         app::testing::press(w, "XPButton34"); // "Guardar"
     },
     [](ProgramFirm& firm) { EXPECT_EQ(users(firm).toStdString(), "Jefeturaprima:0|ana:0|luis:-1"); }},
    {"ControlPanel_user_deleted_after_the_login_reopened_the_users", seedUsers, openUsers, pickLuis,
     [](ProgramFirm&) { std::make_unique<app::LoginWindow>(); },
     [](ProgramFirm&, QWidget& w) {
         expectHighlighted(w, "DataGrid5", QStringLiteral("luis"));
         pressAnsweringYes(w, "XPButton31"); // "Eliminar Usuario"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(ProgramFirm::shownTexts().join('|').toStdString(),
                   "Esta por eliminar al usuario \"luis\"¿Continua?");
         EXPECT_EQ(users(firm).toStdString(), "Jefeturaprima:0|ana:0");
     }},
    {"ControlPanel_user_deleted_after_another_copy_deleted_it", seedUsers, openUsers, pickLuis,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("delete from usuario where nombre = 'luis'"));
     },
     [](ProgramFirm&, QWidget& w) { pressAnsweringYes(w, "XPButton31"); },
     [](ProgramFirm& firm) {
         EXPECT_TRUE(toldThatItIsGone()) << ProgramFirm::shownTexts().join('|').toStdString();
         EXPECT_EQ(users(firm).toStdString(), "Jefeturaprima:0|ana:0");
     }},
    // Two copies of the program on one folder: another copy stores a change of the same row between
    // this user's pick and save, in a field this user left alone, and it stays.
    {"ControlPanel_user_permissions_keep_what_another_copy_stored", seedUsers, openUsers, giveLuisTheCash,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("update usuario set accesocompras = -1 where nombre = 'luis'"));
     },
     [](ProgramFirm&, QWidget& w) {
         app::testing::press(w, "XPButton34");                          // "Guardar"
         auto* purchases = part<widgets::XpCheckBox>(w, "xpCheckBox4"); // "Acceso a Compras"
         ASSERT_TRUE(purchases);
         EXPECT_EQ(purchases->value(), 1) << "the boxes show the user as stored";
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(firm.value(QStringLiteral("select accesocaja || '/' || accesocompras || '/' || "
                                             "accesocliente from usuario where nombre = 'luis'"))
                       .toString()
                       .toStdString(),
                   "-1/-1/0");
     }},
    {"ControlPanel_court_renamed_keeps_the_link_another_copy_made", seedCourts, openCourts, renameLaboral3,
     [](ProgramFirm& firm) {
         anotherCopy(firm,
                     QStringLiteral("update jusgado set deptoid = 2 where juzgado = 'Juzgado Laboral Nº 3'"));
     },
     [](ProgramFirm&, QWidget& w) {
         pressAnsweringYes(w, "XPButton3"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(courts(firm).toStdString(),
                   "De todos los Juzgados:0|Camara Federal:0|Juzgado Laboral Nº 3 Sec. "
                   "Unica:2|Juzgado Laboral Nº 5:0");
     }},
    {"ControlPanel_firm_record_keeps_what_another_copy_stored", seedTheFirmsName, openFirmRecord,
     typeTheFirmsPhone,
     [](ProgramFirm& firm) {
         anotherCopy(firm,
                     QStringLiteral("update DatosGim set email = 'estudio@perez.com.ar', diasaviso = 9"));
     },
     [](ProgramFirm&, QWidget& w) {
         app::testing::press(w, "XPButton5"); // "Modificar los Datos"
         auto* mail = part<widgets::TextBox>(w, "txtemail");
         ASSERT_TRUE(mail);
         EXPECT_EQ(mail->text().toStdString(), "estudio@perez.com.ar")
             << "the boxes show the record as stored";
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(firm.value(QStringLiteral("select NombGinmasio || '/' || Tel || '/' || email || '/' || "
                                             "diasaviso from DatosGim"))
                       .toString()
                       .toStdString(),
                   "Estudio Pérez/4222-1111/estudio@perez.com.ar/9");
     }},
    // An older file may hold a second firm row; the panel shows the one it read, and another copy
    // adds one before it while the user types. The main window's alerts then read the firm record
    // again, as they do every minute.
    {"ControlPanel_firm_record_stored_after_the_alerts_reopened_it", seedTheFirmsName, openFirmRecord,
     typeTheFirmsPhone,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("insert into DatosGim (rowid, NombGinmasio, diasaviso) values (0, "
                                          "'Otro Estudio', 3)"));
         (void)app::countDue(*firm.env, QDate(2026, 12, 14));
     },
     [](ProgramFirm&, QWidget& w) { app::testing::press(w, "XPButton5"); }, // "Modificar los Datos"
     [](ProgramFirm& firm) {
         EXPECT_EQ(
             firm.value(QStringLiteral("select group_concat(NombGinmasio || ':' || coalesce(Tel, ''), '|') "
                                       "from (select NombGinmasio, Tel from DatosGim order by rowid)"))
                 .toString()
                 .toStdString(),
             "Otro Estudio:|Estudio Pérez:4222-1111");
     }},
});

} // namespace
