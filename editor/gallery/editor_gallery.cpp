// Pictures of the editor on a fresh firm: the frame in each ribbon theme, a document with a table,
// a list and a header, the template browser, the carta documento panel and the print preview. PNG files go to
// the folder given as the only argument (default: the current folder).

#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "editor/SpellCheck.h"
#include "editor/dialogs/FramesDialog.h"
#include "editor/dialogs/LinkDialogs.h"
#include "editor/dialogs/ObjectDialog.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>

namespace {

// Accented letters are written as RTF hex escapes in code page 1252, such as \'f1 for ñ, so the
// literal stays plain ASCII. The text supplies what later pictures need: a header, a second
// paragraph that receives the target and the frame lines, two bulleted items, and a table of two
// rows and two columns for the table dialog.
const char kSample[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                       "{\\header \\pard\\qr\\f0\\fs18 Estudio Jur\\'eddico - La Plata\\par}"
                       "\\pard\\qc\\b\\fs28 OFICIO\\b0\\par\\pard\\fs24 "
                       "Se\\'f1or Juez: vengo a solicitar se libre oficio a las entidades que siguen:\\par"
                       "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\pard\\fi-"
                       "360\\li720 Banco de la "
                       "Provincia\\par"
                       "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\pard\\fi-"
                       "360\\li720 Registro de la "
                       "Propiedad\\par\\pard\\par"
                       "\\trowd\\cellx3000\\cellx6000\\intbl Expediente\\cell Monto\\cell\\row"
                       "\\trowd\\cellx3000\\cellx6000\\intbl 1234/2025\\cell $ 15.000,50\\cell\\row"
                       "\\pard\\par Proveer de conformidad, ser\\'e1 justicia.\\par}";

// Pending events are handled first so that layout and painting are up to date. grab() renders the
// widget itself, so other windows lying over it do not appear, and the .png suffix of the name
// selects the format.
void save(QWidget* w, const QDir& out, const char* name) {
    QApplication::processEvents();
    w->grab().save(out.filePath(QString::fromLatin1(name)));
}

} // namespace

// The steps share one window and one document, and each picture shows the state left by those
// before it. Moving a block therefore changes the later pictures. Exit code 1 means that the
// database could not be opened.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // Declared before env so that it is destroyed after it: the folder is removed only once the
    // data environment is gone.
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    (void)env.execute(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Ñandú', direccion = 'Calle 7 Nº 1', "
                       "cp = '1900', localidad = 'La Plata', provincia = 'Buenos Aires'"));
    // Each entry holds the first three column values, and the statement adds the same modification
    // date to all of them as the fourth.
    for (const char* row :
         {"'Oficio al Banco', 'Oficios', '2025-01-10'", "'Oficio a Registro', 'Oficios', '2025-02-11'",
          "'Oficio AFIP', 'Oficios', '2025-03-12'"})
        (void)env.execute(
            QStringLiteral("insert into Plantilla (nombre, tipoescrito, fechacreacion, fechamodificacion) "
                           "values (%1, '2025-04-01')")
                .arg(QString::fromLatin1(row)));

    editor::EditorWindow frame;
    // A maximized window would not take the fixed size, so the state is cleared before resizing.
    // This keeps the frame pictures at the same dimensions.
    frame.setWindowState(Qt::WindowNoState);
    frame.resize(1200, 860);
    frame.show();
    frame.ActiveForm()->WpTextControl1()->loadFromBytes(QByteArray(kSample), wordproc::WpFormatRtf);
    // The position of each name is the theme number passed to setTheme, so the order matters.
    const char* themes[] = {"editor-black.png", "editor-blue.png", "editor-silver.png"};
    for (int theme = 0; theme < 3; ++theme) {
        frame.RibbonBar1()->setTheme(theme);
        frame.RibbonBar1()->refresh();
        save(&frame, out, themes[theme]);
    }
    // The loop ends on theme 2; the remaining pictures of the frame use theme 1, the one saved as
    // blue.
    frame.RibbonBar1()->setTheme(1);
    frame.RibbonBar1()->refresh();
    frame.ribbonCommand(QStringLiteral("2"));
    save(&frame, out, "editor-templates.png");
    // Hides the panel of the previous picture so that it does not show in the next one. The same
    // is done for xpFrame2 and Frame2 below.
    frame.ActiveForm()->findChild<QWidget*>(QStringLiteral("xpFrame1"))->hide();
    frame.ribbonCommand(QStringLiteral("9"));
    save(&frame, out, "editor-carta.png");
    // The current client and case are set, and the writings recordset reopened, before the command
    // whose picture shows the writings.
    app::context().ContextoCliente = 1;
    app::context().NumExpedienteActual = QStringLiteral("1234/2025");
    app::context().AutosActual = QStringLiteral("Pérez c/ Gómez s/ daños y perjuicios");
    (void)data::ReopenRecordset(env.rsescrito());
    frame.ActiveForm()->findChild<QWidget*>(QStringLiteral("xpFrame2"))->hide();
    frame.ribbonCommand(QStringLiteral("1"));
    save(&frame, out, "editor-writings.png");
    frame.ActiveForm()->findChild<QWidget*>(QStringLiteral("Frame2"))->hide();
    // popup() returns at once, unlike exec(), so the code can go on to grab the open menu. Without
    // that menu the picture is skipped.
    if (QMenu* edit = frame.ActiveForm()->menu(QStringLiteral("mnuEdit"))) {
        edit->popup(frame.mapToGlobal(QPoint(100, 20)));
        QApplication::processEvents();
        save(edit, out, "editor-menu-edit.png");
        edit->hide();
    }
    {
        // The block has its own word folder, dictionary and control, so the sample document is not
        // touched. The dialog is declared last and so is destroyed before the text and the
        // dictionary it was given.
        QTemporaryDir words;
        editor::SpellDictionary dictionary(words.filePath(QStringLiteral("palabras.dic")));
        wordproc::WpTextControl text;
        // "juéz" and "resolvio" are misspelt on purpose to give findNext something to stop at.
        // Without a hit no picture is written.
        text.setText(QStringLiteral("El juéz resolvio la demanda."));
        editor::frmSpellCheck spell(&text, dictionary);
        if (spell.findNext()) {
            spell.show();
            save(&spell, out, "editor-spellcheck.png");
        }
    }
    {
        // Fields and paragraph frames in a document, and the dialogs that set them.
        wordproc::WpTextControl* t = frame.ActiveForm()->WpTextControl1();
        // The caret goes to the second block, and the field and frame calls that follow act at the
        // caret. The later search for block number 1 returns to this same paragraph, since
        // numbering starts at 0.
        QTextCursor top(t->document());
        top.movePosition(QTextCursor::NextBlock);
        t->setTextCursor(top);
        (void)t->addField(QString());
        t->setFieldKind(t->currentFieldId(), wordproc::WpFieldTarget);
        t->setFieldTag(t->currentFieldId(), QStringLiteral("Pedido"));
        t->setFrameParts(wordproc::WpFrameLeft | wordproc::WpFrameRight | wordproc::WpFrameTop |
                         wordproc::WpFrameBottom | wordproc::WpFrameDouble);
        t->setFrameLineThickness(30);
        // The link goes at the end of the document, after the inserted words, so the caret is set
        // again once they are in.
        QTextCursor end(t->document());
        end.movePosition(QTextCursor::End);
        t->setTextCursor(end);
        end.insertText(QStringLiteral(" Véase "));
        t->setTextCursor(end);
        (void)t->addField(QStringLiteral("el pedido"));
        t->setFieldKind(t->currentFieldId(), wordproc::WpFieldLocalLink);
        // The link carries the same tag as the target field above, and this shared name ties the
        // two together.
        t->setFieldTag(t->currentFieldId(), QStringLiteral("Pedido"));
        // Markers stay on through the dialog pictures and are switched off before the text frame
        // is added.
        t->setShowTargetMarkers(true);
        save(&frame, out, "editor-fields-frames.png");
        editor::frmHyperlink link(&frame);
        // This call may fill the boxes from the link or selection at the caret, so the sample text
        // is set after it. The dialog is only shown and hidden, never accepted, so the document
        // keeps its content.
        link.setEditorControl(t);
        link.txtLinkedText()->setText(QStringLiteral("Poder Judicial"));
        link.txtLinkedTarget()->setText(QStringLiteral("https://www.pjn.gov.ar"));
        link.show();
        save(&link, out, "editor-dialog-hyperlink.png");
        link.hide();
        // The frame window is the parent and deletes the box at the latest when it is destroyed
        // itself.
        auto* box = new editor::frmInputBox(&frame);
        box->setEditorControl(t);
        box->ShowInputBox(QStringLiteral("Target Name:"));
        // Set after ShowInputBox, which fills the name from the target at the caret and would
        // overwrite an earlier text.
        box->Text1()->setText(QStringLiteral("Conclusiones"));
        save(box, out, "editor-dialog-target.png");
        box->close();
        top.setPosition(t->document()->findBlockByNumber(1).position());
        t->setTextCursor(top);
        editor::frmFramesDlg frames(&frame);
        frames.setEditorControl(t);
        frames.show();
        save(&frames, out, "editor-dialog-frames.png");
        frames.hide();
        // Puts the caret in the first block that lies inside a table, so that the table dialog has
        // one to load. Blocks outside tables give a null currentTable().
        for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next())
            if (QTextCursor(b).currentTable()) {
                t->setTextCursor(QTextCursor(b));
                break;
            }
        editor::frmTableProperties table(&frame);
        table.setEditorControl(t);
        table.show();
        save(&table, out, "editor-dialog-table.png");
        table.hide();
        t->setShowTargetMarkers(false);
        // A text frame and its object dialog.
        QTextCursor last(t->document());
        // The object dialog loads the selected object, so the frame is inserted before the dialog
        // is filled. Its 2000 by 1000 twips are about 3.53 by 1.76 cm.
        last.movePosition(QTextCursor::End);
        t->setTextCursor(last);
        (void)t->textFrameInsert(-1, 1, 0, 0, 2000, 1000, 3, 100, 100, 100, 100);
        t->setSelectedText(QStringLiteral("Recuadro"));
        editor::ObjectDialog object(&frame);
        (void)object.setEditorControl(t);
        object.show();
        save(&object, out, "editor-dialog-object.png");
        object.hide();
    }
    // Taken last, so the preview is given the document with the fields, frame lines and text frame
    // added above.
    editor::DocumentPreview preview;
    preview.resize(700, 900);
    preview.ShowPreview(frame.ActiveForm()->WpTextControl1());
    preview.show();
    save(&preview, out, "editor-preview.png");
    preview.hide();
    // Marks the changed sample document as unmodified before the window is destroyed at the end of
    // main.
    frame.ActiveForm()->DirtyFlag = false;
    std::printf("editor pictures written to %s\n", qPrintable(out.absolutePath()));
    return 0;
}
