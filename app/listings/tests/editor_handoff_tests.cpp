// The writing picked in the case folder opened in the real editor from the menu editorlegal, and a
// circular sent from the editor with its document as body.
#include "../../testsupport/TestFirm.h"

#include "forms/Modules.h"
#include "listings/ListingsMenu.h"

#include <QApplication>
#include <QTest>
#include <QUrl>

namespace app {
// Declared by hand, so the signature must stay equal to the definition's or the link fails.
void registerEditor();
}

using app::testing::TestFirm;

// Follows one writing from the recordset into the editor and on to the circular. The second half
// depends on the first, because the editor must still hold the document when the circular is sent.
TEST(ListingsWithTheEditor, TheWritingOpensInTheEditorAndBecomesTheCircularsBody) {
    TestFirm firm;
    host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    firm.exec("update DatosGim set NombGinmasio = 'Estudio Quarnel', email = 'estudio@quarnel.com.ar'");
    firm.exec("insert into clientes (inscrip, apellido, EMAIL) values ('1', 'A', 'a@x.ar')");
    // The two writings have different texts, so the checks below can tell which one was opened.
    firm.exec("insert into Escritos (tipo, idcuenta, fecha, detalle, detalle2, autos) values ('Demanda', "
              "'1', ?, ?, "
              "'Primer escrito', 'A c/ B')",
              {QDate(2026, 3, 1), QStringLiteral("{\\rtf1\\ansi Primer escrito de la causa\\par}")});
    firm.exec(
        "insert into Escritos (tipo, idcuenta, fecha, detalle, detalle2, autos) values ('Oficio', '1', ?, ?, "
        "'Segundo escrito', 'A c/ B')",
        {QDate(2026, 3, 2), QStringLiteral("{\\rtf1\\ansi Segundo escrito para los clientes\\par}")});
    app::registerEditor();
    // Sorting by date puts the writing of 1 March first and that of 2 March second, which is the
    // one row 1 stands for.
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito(), "select * from Escritos order by fecha").ok());
    ASSERT_TRUE(firm.env->rsescrito().moveToRow(1)); // the writing picked in the folder

    app::ListingsMenu form;
    form.itemClick("escritoeditor");
    QWidget* editor = app::Modules::openWindow("frmMDIParent");
    ASSERT_NE(editor, nullptr);
    // Lets pending events run before the text is read.
    QTest::qWait(50);
    const QVariant text = app::Modules::run("editor.activeText");
    ASSERT_TRUE(text.isValid());
    EXPECT_TRUE(text.toString().contains("Segundo escrito para los clientes")) << qPrintable(text.toString());
    EXPECT_EQ(app::context().CargarEscritoActual, 0); // the document took it

    // Set before the click so that the circular takes its body from the editor.
    app::context().MailDesdeEditor = 1;
    form.itemClick("comuni");
    ASSERT_EQ(host::Launcher::started().size(), 1);
    // value(0) yields an empty string if there are no arguments, so the check below fails instead
    // of reading out of range.
    const QString url = host::Launcher::started().first().arguments.value(0);
    // Spaces are percent-encoded in the URL, so the phrase matches only after decoding.
    EXPECT_TRUE(QUrl::fromPercentEncoding(url.toUtf8()).contains("Segundo escrito para los clientes"));
    editor->close();
    app::Modules::clear();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests create widgets, which need a QApplication alive until they have all run.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
