// The editor as a new user meets it, through real clicks and keys: the header and footer button
// of the toolbar, a document saved as PDF and then closed, every shortcut shown in the menus, the
// table dialog's bounds, saving a template with none current, the carta documento without a
// client, the status bar once the last document closes, and the panels on a small screen.

#include "../../app/testsupport/TestFirm.h"
#include "../../app/testsupport/UserHand.h"
#include "host/tests/ChildProgram.h"
#include "host/tests/ProcessorTime.h"

#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"

#include "XPButton.h"
#include "XPText.h"
#include "report/ReportDocument.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/XpPanels.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpPageLines.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include "../../platform/wordproc/tests/CostlyDocs.h"
#include "EditorFrame.h"
#include "OutsideDocs.h"
#include "ScannedCourtFile.h"
#include "TestDocs.h"
#include "UserActions.h"
#include "host/tests/ShownMessages.h"
#include "host/tests/TestTime.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComplex>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <ctime>
#include <functional>

using app::testing::TestFirm;
using editor::DocumentWindow;
using editor::EditorWindow;
using edtest::answerFileDialog;
using edtest::readFile;
using edtest::typeInto;
using edtest::typeKeys;
using edtest::whenModal;
using edtest::writeFile;

namespace {

const QString kNotAvailable =
    QStringLiteral("Este módulo todavía no está disponible en esta versión de Torvane.");

// The editor opened as the program opens it, its commands registered, the frame the active window
// and the caret in the document.
struct Editor : edtest::EditorFrame {
    Editor() : EditorFrame(Options{.registerCommands = true}) {
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        focusText();
    }
    void focusText() {
        if (!frame->isActiveWindow()) {
            frame->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        }
        text()->setFocus();
        QApplication::processEvents();
    }
    // Letters typed into the document, one key after the other.
    void type(const QString& letters) {
        focusText();
        ASSERT_TRUE(QApplication::focusWidget());
        typeKeys(QApplication::focusWidget(), letters);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), k, m);
        QApplication::processEvents();
    }
    template <typename T> T* in(const char* name) const {
        T* w = doc() ? doc()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(w) << name;
        return w;
    }
    // A click on a button of one of the document window's panels.
    void press(const char* button) {
        auto* b = in<QWidget>(button);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QApplication::processEvents();
    }
    // Picks menu items as the user does: the top menu on the menu bar, then each item in turn.
    void menu(std::initializer_list<const char*> path) {
        ASSERT_TRUE(edtest::clickMenu(
            frame->menuBar(), [this](const QString& n) { return doc()->item(n); }, path));
    }
    // "Guardar como..." answered with that path.
    void saveAs(const QString& path) {
        host::FileDialogs::scriptAnswers({path});
        menu({"mnuFile", "mnuFile_SaveAs"});
    }
    // A click on a ribbon button ("1" to "10"), on its tab first when that tab is not shown.
    void ribbon(const char* id) {
        ASSERT_TRUE(edtest::clickRibbon(frame->RibbonBar1(), QString::fromLatin1(id))) << id;
    }
};

// The editor opened for a client's case, whose writings list is open.
void workForACase(TestFirm& firm) {
    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.NumExpedienteActual = QStringLiteral("1234");
    ctx.AutosActual = QStringLiteral("González c/ Metalúrgica SA s/ despido");
    (void)firm.env->rsescrito().open();
}

} // namespace

// ---- the toolbar's header and footer button -----------------------------------------------------

TEST(EditorUser, TheHeaderButtonOpensTheHeaderAndFooterDialog) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Cuerpo"));
    e.menu({"mnuView", "mnuView_HeadersAndFooters"});
    QAction* headerButton = e.frame->toolbarButton(QStringLiteral("HeaderProperties"));
    ASSERT_TRUE(headerButton->isEnabled());
    bool shown = false;
    whenModal<editor::frmHeaderProperties>([&shown](editor::frmHeaderProperties* d) {
        shown = true;
        typeInto(d->txtHeader(), QStringLiteral("20"));
        QTest::mouseClick(d->chkFirstPageDifferent(), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    });
    QTest::mouseClick(e.frame->Toolbar1()->widgetForAction(headerButton), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(TestFirm::shownTexts().contains(kNotAvailable));
    EXPECT_EQ(e.text()->headerFooterOffset(1), 1134); // 20 mm
    EXPECT_EQ(e.text()->headerFooterParts(), 15);
}

// ---- a document saved as PDF ---------------------------------------------------------------------

// A letter as a firm writes it: the firm's header, a list, a table and a picture (the seal).
QByteArray letterWithEverything() {
    QImage seal(24, 24, QImage::Format_RGB32);
    seal.fill(QColor(20, 60, 140));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    seal.save(&buffer, "PNG");
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
           "{\\header \\pard\\qr\\f0\\fs18 Estudio Juridico Perez\\par}"
           "\\pard\\fs24 Intimacion al Sr. Perez\\par"
           "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 "
           "Primer punto\\par"
           "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 "
           "Segundo punto\\par\\pard\\par"
           "\\trowd\\cellx3000\\cellx6000\\intbl Expediente\\cell Monto\\cell\\row"
           "\\pard\\par{\\pict\\pngblip\\picw24\\pich24 " +
           png.toHex() + "}\\par}";
}

// What of the letter a document holds: its header, a list, a table, a picture.
struct LetterParts {
    bool header = false, list = false, table = false, picture = false;
    bool operator==(const LetterParts&) const = default;
};
LetterParts partsOf(wordproc::WpTextControl* t) {
    LetterParts parts;
    parts.header = (t->headerFooterParts() & 1) != 0;
    QTextDocument* doc = t->document();
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        parts.table = parts.table || qobject_cast<QTextTable*>(f);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        parts.list = parts.list || b.textList();
        for (auto it = b.begin(); !it.atEnd(); ++it)
            parts.picture = parts.picture || it.fragment().charFormat().isImageFormat();
    }
    return parts;
}
std::ostream& operator<<(std::ostream& os, const LetterParts& p) {
    return os << "header " << p.header << ", list " << p.list << ", table " << p.table << ", picture "
              << p.picture;
}

// "Guardar como..." through the real dialog. The type picked there decides the format: a name
// whose ending is not one of that type's extensions takes it, also when the name holds dots of its
// own ("Carta 14.12.2026", "Sr. Perez"), and the file opens again with all the letter held; a
// plain-text file is written only for the text type, and leaves the window unsaved, since the
// header, list, table and picture are not in it.
TEST(EditorUser, TheFileTypePickedInTheSaveDialogDecidesTheFormatAndTheExtension) {
    TestFirm firm;
    const LetterParts all{true, true, true, true};
    // The letters go to a folder of their own, so that what the save wrote is all that is there.
    const QDir letters(firm.dir.filePath(QStringLiteral("Cartas")));
    ASSERT_TRUE(QDir().mkpath(letters.path()));
    const struct {
        const char* type;
        const char* typed;
        const char* written;
        QByteArray begins;
        bool keepsAll; // the file holds the whole letter: the window counts as saved
    } cases[] = {
        {"Microsoft Word (*.docx)", "carta", "carta.docx", "PK", true},
        {"Rich Text Format (*.rtf)", "carta", "carta.rtf", "{\\rtf", true},
        {"Editor MDI (*.txm)", "carta", "carta.txm", QByteArray("\x17\0\0\0", 4), true},
        {"Microsoft Word (*.docx)", "Carta 14.12.2026", "Carta 14.12.2026.docx", "PK", true},
        {"Rich Text Format (*.rtf)", "Contestacion Sr. Perez", "Contestacion Sr. Perez.rtf", "{\\rtf", true},
        {"Editor MDI (*.txm)", "Intimacion 14.12.2026", "Intimacion 14.12.2026.txm",
         QByteArray("\x17\0\0\0", 4), true},
        {"Microsoft Word XML (*.xml)", "Dr. Gomez 14.12.2026", "Dr. Gomez 14.12.2026.xml", "<?xml", true},
        {"Hypertext Markup Language (*.htm *.html)", "Sr. Perez", "Sr. Perez.htm", "<", false},
        {"Hypertext Markup Language (*.htm *.html)", "Sr. Perez.html", "Sr. Perez.html", "<", false},
        {"Text Documents (*.txt)", "Nota 14.12.2026", "Nota 14.12.2026.txt", "Ref. Intimacion", false},
        // A name already ending in the picked type's extension keeps it; another type's does not.
        {"Microsoft Word (*.docx)", "Carta 14.12.2026.DOCX", "Carta 14.12.2026.DOCX", "PK", true},
        {"Rich Text Format (*.rtf)", "Carta 14.12.2026.txt", "Carta 14.12.2026.txt.rtf", "{\\rtf", true},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromLatin1(c.typed),
                      written = letters.filePath(QString::fromLatin1(c.written));
        Editor e;
        ASSERT_TRUE(e.text()->loadFromBytes(letterWithEverything(), wordproc::WpFormatRtf));
        ASSERT_EQ(partsOf(e.text()), all);
        e.type(QStringLiteral("Ref. "));
        ASSERT_TRUE(e.doc()->DirtyFlag);
        host::MessageBoxes::setScripted(false);
        bool answered = false;
        answerFileDialog(QString::fromLatin1(c.type), letters.path(), typed, &answered);
        {
            const testtime::ModalGuard guard;
            e.menu({"mnuFile", "mnuFile_SaveAs"});
        }
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << c.type;
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly))
            << c.type << " \"" << c.typed << "\": no " << c.written << " but "
            << letters.entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(file.readAll().startsWith(c.begins)) << c.written;
        file.close();
        // Nothing else was written: not the name as typed, not another format's file.
        EXPECT_EQ(letters.entryList(QDir::Files), QStringList{QFileInfo(written).fileName()}) << c.written;
        EXPECT_EQ(QFileInfo(e.doc()->filePath()).fileName(), QFileInfo(written).fileName());
        EXPECT_EQ(e.doc()->DirtyFlag, !c.keepsAll) << c.written;
        if (c.keepsAll) {
            DocumentWindow* again = e.frame->FileOpen(written);
            ASSERT_TRUE(again) << c.written;
            EXPECT_EQ(partsOf(again->WpTextControl1()), all) << c.written;
            EXPECT_TRUE(again->WpTextControl1()->text().contains(QStringLiteral("Segundo punto")))
                << c.written;
        }
        e.doc()->DirtyFlag = false;
        QFile::remove(written);
    }
    // A letter of plain words is all in a text file or a web page: the window counts as saved.
    for (const char* type : {"Text Documents (*.txt)", "Hypertext Markup Language (*.htm *.html)"}) {
        Editor e;
        e.type(QStringLiteral("Intimo a usted por el plazo de 48 horas."));
        host::MessageBoxes::setScripted(false);
        bool answered = false;
        answerFileDialog(QString::fromLatin1(type), letters.path(), QStringLiteral("Nota 14.12.2026"),
                         &answered);
        {
            const testtime::ModalGuard guard;
            e.menu({"mnuFile", "mnuFile_SaveAs"});
        }
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << type;
        ASSERT_EQ(letters.entryList(QDir::Files).size(), 1) << type;
        EXPECT_FALSE(e.doc()->DirtyFlag) << type;
        QFile::remove(letters.filePath(letters.entryList(QDir::Files).value(0)));
    }
}

// "Guardar como..." as a letter is often saved: the name typed first, the type picked from the list
// after it, with the mouse. The name stays as typed (the dialog had cut it at its last point,
// "Carta 14.12.2026" writing "Carta 14.12.docx"), whatever types the user tried on the way. The
// dialog speaks Spanish and opens in the firm's Documentos folder, or in the client's folder there
// when the editor was opened for a client.
TEST(EditorUser, SaveAsKeepsTheNameTypedBeforeTheTypeAndOpensInTheFirmsDocuments) {
    TestFirm firm;
    const QDir documents(firm.dir.filePath(QStringLiteral("Documentos")));
    for (const qint64 client : {qint64(0), qint64(7)}) {
        app::context().ContextoCliente = client != 0 ? 1 : 0;
        app::context().ClienteActual = client != 0 ? QString::number(client) : QString();
        const QDir folder(client != 0 ? documents.filePath(QString::number(client)) : documents.path());
        Editor e;
        e.type(QStringLiteral("Intimo a usted"));
        host::MessageBoxes::setScripted(false);
        QString title, openedIn, nameAfterTypes;
        bool answered = false;
        whenModal<QFileDialog>([&](QFileDialog* d) {
            title = d->windowTitle();
            openedIn = d->directory().absolutePath();
            auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!types || !box) return d->reject();
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("Carta 14.12.2026"));
            // The list opened with a click, the type reached with the arrows and taken with Return.
            const auto pick = [types](const QString& type) {
                QTest::mouseClick(types, Qt::LeftButton);
                QAbstractItemView* list = types->view();
                if (!QTest::qWaitFor([list] { return list->isVisible(); })) return;
                const int row = types->findText(type);
                for (int i = 0; i < types->count() && list->currentIndex().row() != row; ++i)
                    QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
                QTest::keyClick(list, Qt::Key_Return);
                (void)QTest::qWaitFor([list] { return !list->isVisible(); });
            };
            pick(QStringLiteral("Rich Text Format (*.rtf)"));
            pick(QStringLiteral("Microsoft Word (*.docx)"));
            nameAfterTypes = box->text();
            answered = types->currentText() == QStringLiteral("Microsoft Word (*.docx)");
            box->setFocus();
            // A question about a file of that name would wait for an answer inside the key: the
            // step was guarded before the menu opened the dialog.
            QTest::keyClick(box, Qt::Key_Return);
        });
        {
            // The dialog, and any question over it or after it, closed once the server time passed.
            const testtime::ModalGuard guard;
            e.menu({"mnuFile", "mnuFile_SaveAs"});
        }
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << client;
        EXPECT_EQ(title, QStringLiteral("Guardar como"));
        EXPECT_EQ(openedIn, folder.absolutePath());
        EXPECT_EQ(nameAfterTypes, QStringLiteral("Carta 14.12.2026"));
        EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("Carta 14.12.2026.docx")});
        EXPECT_EQ(e.doc()->filePath(), folder.absoluteFilePath(QStringLiteral("Carta 14.12.2026.docx")));
    }
}

// The preview the toolbar's "Print Preview" opens speaks Spanish, as every window of the program.
TEST(EditorUser, ThePrintPreviewWindowHasASpanishTitle) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    QString title;
    whenModal<editor::DocumentPreview>([&](editor::DocumentPreview* d) {
        title = d->windowTitle();
        d->reject();
    });
    QAction* button = e.frame->toolbarButton(QStringLiteral("PrintPreview"));
    ASSERT_TRUE(button);
    QTest::mouseClick(e.frame->Toolbar1()->widgetForAction(button), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Vista previa de impresión"));
}

// "Guardar como" with a name typed with its extension and the type left at the editor's own: the
// extension picks the type ("Contestacion Sr. Perez.docx" is written as a Word document, not as
// "….docx.txm"); a name typed, then the type already shown picked again from the list, keeps the name.
TEST(EditorUser, ATypedExtensionPicksItsTypeAndRepickingTheTypeKeepsTheName) {
    TestFirm firm;
    const QDir documents(firm.dir.filePath(QStringLiteral("Documentos")));
    const struct {
        const char* typed;
        bool repickShownType;
        const char* written;
        QByteArray starts; // the format's first bytes
    } cases[] = {
        {"Contestacion Sr. Perez.docx", false, "Contestacion Sr. Perez.docx", "PK"},
        {"Contestacion Sr. Perez.rtf", false, "Contestacion Sr. Perez.rtf", "{\\rtf"},
        {"Carta 14.12.2026", true, "Carta 14.12.2026.txm", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Editor e;
        e.type(QStringLiteral("Intimo a usted"));
        host::MessageBoxes::setScripted(false);
        QString shownType, nameAfterRepick;
        bool answered = false;
        whenModal<QFileDialog>([&](QFileDialog* d) {
            auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!types || !box) return d->reject();
            shownType = types->currentText();
            box->setFocus();
            QTest::keyClicks(box, QString::fromUtf8(c.typed));
            if (c.repickShownType) {
                // The list opened with a click, the type it shows taken again with Return.
                QTest::mouseClick(types, Qt::LeftButton);
                QAbstractItemView* list = types->view();
                if (QTest::qWaitFor([list] { return list->isVisible(); })) {
                    QTest::keyClick(list, Qt::Key_Return);
                    (void)QTest::qWaitFor([list] { return !list->isVisible(); });
                }
                nameAfterRepick = box->text();
            }
            answered = true;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QTimer::singleShot(3000, d, [d] {
                if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    question->reject();
                d->reject();
            });
        });
        e.menu({"mnuFile", "mnuFile_SaveAs"});
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered);
        EXPECT_EQ(shownType, QStringLiteral("Editor MDI (*.txm)"));
        if (c.repickShownType) {
            EXPECT_EQ(nameAfterRepick, QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(documents.entryList(QDir::Files), QStringList{QString::fromUtf8(c.written)});
        QFile written(documents.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith(c.starts));
        written.close();
        QFile::remove(written.fileName());
    }
}

// The dialog asked about replacing the name as typed; a name that took the type's extension is
// asked about again when a file of the new name is there, and "No" leaves that file as it was.
TEST(EditorUser, ANameThatTookItsExtensionAsksBeforeReplacingAFile) {
    TestFirm firm;
    const QDir letters(firm.dir.filePath(QStringLiteral("Cartas")));
    ASSERT_TRUE(QDir().mkpath(letters.path()));
    QFile earlier(letters.filePath(QStringLiteral("Carta 14.12.2026.docx")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("la carta de ayer");
    earlier.close();
    for (const char* answer : {"No", "Sí"}) {
        Editor e;
        e.type(QStringLiteral("Intimo a usted"));
        host::MessageBoxes::setScripted(false);
        host::MessageBoxes::clearShown();
        bool answered = false;
        answerFileDialog(QStringLiteral("Microsoft Word (*.docx)"), letters.path(),
                         QStringLiteral("Carta 14.12.2026"), &answered);
        whenModal<QMessageBox>([answer](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(answer)) QTest::mouseClick(b, Qt::LeftButton);
        });
        {
            const testtime::ModalGuard guard;
            e.menu({"mnuFile", "mnuFile_SaveAs"});
        }
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << answer;
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Carta 14.12.2026.docx ya existe")));
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        const QByteArray now = earlier.readAll();
        earlier.close();
        if (qstrcmp(answer, "No") == 0) {
            EXPECT_EQ(now, QByteArray("la carta de ayer"));
            EXPECT_TRUE(e.doc()->DirtyFlag);
            EXPECT_TRUE(e.doc()->filePath().isEmpty());
        } else {
            EXPECT_TRUE(now.startsWith("PK"));
            EXPECT_FALSE(e.doc()->DirtyFlag);
        }
        EXPECT_EQ(letters.entryList(QDir::Files), QStringList{QStringLiteral("Carta 14.12.2026.docx")});
    }
}

// Alt+A then the underlined letter of an item runs that item: no two items of a menu share their
// letter ("&Abrir" and "Gu&ardar como..." did, and the A only moved between them).
TEST(EditorUser, EachMenuItemsUnderlinedLetterIsItsOwn) {
    TestFirm firm;
    Editor e;
    for (QMenu* menu : e.doc()->menus()) {
        QMap<QChar, QString> letters;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString text = a->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size()) continue;
            const QChar letter = text.at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << (menu->title() + QStringLiteral(": ") + text +
                                                       QStringLiteral(" and ") + letters.value(letter))
                                                          .toStdString();
            letters.insert(letter, text);
        }
    }
    // "Guardar como..." from the keyboard: the dialog comes up (and is cancelled).
    bool asked = false;
    host::FileDialogs::scriptAnswers({});
    QMenu* file = e.doc()->menu(QStringLiteral("mnuFile"));
    ASSERT_TRUE(file);
    QAction* saveAs = e.doc()->item(QStringLiteral("mnuFile_SaveAs"));
    QObject::connect(saveAs, &QAction::triggered, [&asked] { asked = true; });
    e.focusText();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    const QString caption = saveAs->text();
    QTest::keyClick(QApplication::activePopupWidget(),
                    caption.at(caption.indexOf(QLatin1Char('&')) + 1).toLatin1());
    QTRY_VERIFY(asked);
}

// "Exportar..." through the real dialog: a dotted name exported as PDF is a PDF with the PDF's
// extension, and the window is left as it was.
TEST(EditorUser, AnExportWithADottedNameWritesThePickedType) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    host::MessageBoxes::setScripted(false);
    bool answered = false;
    answerFileDialog(QStringLiteral("Portable Document Format (*.pdf)"), firm.dir.path(),
                     QStringLiteral("Intimacion 14.12.2026"), &answered);
    e.menu({"mnuFile", "mnuFile_Export"});
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(answered);
    QFile pdf(firm.dir.filePath(QStringLiteral("Intimacion 14.12.2026.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly))
        << QDir(firm.dir.path()).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_FALSE(QFileInfo::exists(firm.dir.filePath(QStringLiteral("Intimacion 14.12.2026"))));
    EXPECT_TRUE(e.doc()->DirtyFlag);
    EXPECT_TRUE(e.doc()->filePath().isEmpty());
}

// Watches for the progress window of a long export or open: counts it, keeps what it says, and
// presses its "Cancelar" as soon as it comes up when asked to.
struct OnProgress : QObject {
    bool cancel = true;
    int shown = 0;
    QString said;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || watched->objectName() != QLatin1String("frmExportando"))
            return false;
        ++shown;
        // The file dialog is answered: any message from here on is recorded, not shown.
        host::MessageBoxes::setScripted(true);
        if (auto* label = watched->findChild<QLabel*>(QStringLiteral("lblQueHace"))) said = label->text();
        auto* button = watched->findChild<QPushButton*>(QStringLiteral("cmdCancelar"));
        if (cancel && button) QTest::mouseClick(button, Qt::LeftButton);
        return false;
    }
};

// "Cancelar" on the progress of a long export: no file, no message (the user asked for it), the
// letter as it was; exported again, the PDF is written whole.
TEST(EditorUser, CancelarOnAnExportsProgressWritesNothingAndSaysNothing) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    const QString letter = e.text()->document()->toPlainText();
    // Every export shows its progress, however short.
    wordproc::WpExportProgress::setDelays(0, 0);
    // The user presses "Cancelar" as soon as the progress comes up.
    OnProgress onProgress;
    qApp->installEventFilter(&onProgress);
    host::MessageBoxes::clearShown();
    const QString pdf = firm.dir.filePath(QStringLiteral("Intimacion.pdf"));
    for (const bool cancel : {true, false}) {
        onProgress.cancel = cancel;
        host::MessageBoxes::setScripted(false);
        bool answered = false;
        answerFileDialog(QStringLiteral("Portable Document Format (*.pdf)"), firm.dir.path(),
                         QStringLiteral("Intimacion"), &answered);
        e.menu({"mnuFile", "mnuFile_Export"});
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << cancel;
        EXPECT_EQ(QFileInfo::exists(pdf), !cancel);
        EXPECT_EQ(QDir(firm.dir.path())
                      .entryList({QStringLiteral("Intimacion*")}, QDir::Files | QDir::Hidden)
                      .size(),
                  cancel ? 0 : 1);
    }
    qApp->removeEventFilter(&onProgress);
    wordproc::WpExportProgress::setDelays(500, 2000);
    EXPECT_EQ(onProgress.shown, 2);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << host::MessageBoxes::shown().value(0).text.toStdString();
    EXPECT_EQ(e.text()->document()->toPlainText(), letter);
    EXPECT_TRUE(e.doc()->DirtyFlag);
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5).startsWith("%PDF"));
}

// An open that takes over half a second (a court's listing saved as a web page) shows its
// progress with "Cancelar" over the editor, before the page is read; Cancelar stops it: no new
// document, no message, the letter open before as it was. Opened again, the listing is there whole.
TEST(EditorUser, CancelarOnALongOpensProgressOpensNothingAndSaysNothing) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    const QString letter = e.text()->document()->toPlainText();
    {
        QFile page(firm.dir.filePath(QStringLiteral("Listado.htm")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(wptest::courtListing(1500, wptest::CourtRows::Ids));
    }
    // The user presses "Cancelar" as soon as the progress comes up.
    OnProgress onProgress;
    qApp->installEventFilter(&onProgress);
    host::MessageBoxes::clearShown();
    for (const bool cancel : {true, false}) {
        onProgress.cancel = cancel;
        onProgress.said.clear();
        host::MessageBoxes::setScripted(false);
        bool answered = false;
        answerFileDialog(QStringLiteral("Hypertext Markup Language (*.htm *.html)"), firm.dir.path(),
                         QStringLiteral("Listado.htm"), &answered);
        e.menu({"mnuFile", "mnuFile_Open"});
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << cancel;
        EXPECT_EQ(onProgress.said, QStringLiteral("Abriendo el documento...")) << cancel;
        QTRY_COMPARE(e.frame->documents().size(), cancel ? 1 : 2);
    }
    qApp->removeEventFilter(&onProgress);
    EXPECT_EQ(onProgress.shown, 2);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << host::MessageBoxes::shown().value(0).text.toStdString();
    const QList<DocumentWindow*> open = e.frame->documents();
    ASSERT_EQ(open.size(), 2);
    QStringList texts;
    for (DocumentWindow* d : open)
        texts << d->WpTextControl1()->document()->toPlainText();
    EXPECT_TRUE(texts.contains(letter));
    EXPECT_TRUE(texts.filter(QStringLiteral("Fin del listado.")).size() == 1);
    for (DocumentWindow* d : open)
        d->DirtyFlag = false;
}

// A long judgment received as Word writes it opens through "Abrir" with its progress up before the
// file is read, and "Cancelar" acts at once whatever step the open is in: pressed a moment after
// the progress came up, the open stops having spent a small part of what the whole open spends
// (the processor's time of the program, measured beside it), opens nothing and says nothing.
// Opened to its end, the judgment is there whole.
TEST(EditorUser, CancelarOnALongDocxOpenActsAtOnceWhateverTheStep) {
    TestFirm firm;
    Editor e;
    const QString path = firm.dir.filePath(QStringLiteral("Sentencia.docx"));
    {
        // What a cancelled open spends is about the same however long the judgment is (0.13 to
        // 0.2 s of the processor as shipped); the whole open grows with it. Of 30,000 paragraphs
        // the whole open took 1 s as shipped and the cancelled one a fifth of that, so that either
        // of the two run on a core half as slow again as the others could take it past a quarter:
        // the build as shipped reads 60,000 (2 s whole, under a tenth of it cancelled); the checked
        // builds take 7 s over 30,000, a thirteenth of it cancelled.
        const int paragraphs = testtime::kChecked ? 30000 : 60000;
        QByteArray body;
        for (int i = 1; i <= paragraphs; ++i)
            body += "<w:p><w:r><w:t>Considerando " + QByteArray::number(i) +
                    ": que la demandada no acredito el pago de las sumas reclamadas.</w:t></w:r></w:p>";
        body += "<w:p><w:r><w:t>Fin de la sentencia.</w:t></w:r></w:p>";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wptest::docxOfBody(body));
    }
    // Every open shows its progress, however short; "Cancelar" is pressed a moment after it shows.
    wordproc::WpExportProgress::setDelays(0, 0);
    struct CancelLater : QObject {
        bool cancel = true;
        int shown = 0;
        std::clock_t shownAt = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show || watched->objectName() != QLatin1String("frmExportando"))
                return false;
            ++shown;
            shownAt = std::clock();
            host::MessageBoxes::setScripted(true);
            QPointer<QPushButton> button = watched->findChild<QPushButton*>(QStringLiteral("cmdCancelar"));
            if (cancel && button)
                QTimer::singleShot(50, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            return false;
        }
    } onProgress;
    qApp->installEventFilter(&onProgress);
    host::MessageBoxes::clearShown();
    std::clock_t spent[2] = {0, 0}, beforeShown[2] = {0, 0};
    for (const bool cancel : {true, false}) {
        onProgress.cancel = cancel;
        onProgress.shownAt = 0;
        host::MessageBoxes::setScripted(false);
        bool answered = false;
        answerFileDialog(QStringLiteral("Microsoft Word (*.docx)"), firm.dir.path(),
                         QStringLiteral("Sentencia.docx"), &answered);
        const std::clock_t start = std::clock();
        e.menu({"mnuFile", "mnuFile_Open"});
        spent[cancel] = std::clock() - start;
        beforeShown[cancel] = onProgress.shownAt - start;
        host::MessageBoxes::setScripted(true);
        ASSERT_TRUE(answered) << cancel;
        QTRY_COMPARE(e.frame->documents().size(), cancel ? 1 : 2);
    }
    qApp->removeEventFilter(&onProgress);
    wordproc::WpExportProgress::setDelays(500, 2000);
    EXPECT_EQ(onProgress.shown, 2);
    EXPECT_LT(beforeShown[false], spent[false] / 5) << "the progress came up after the reading";
    EXPECT_LT(spent[true], spent[false] / 4)
        << "cancelled after " << spent[true] * 1000 / CLOCKS_PER_SEC
        << " ms of the processor, the whole open " << spent[false] * 1000 / CLOCKS_PER_SEC << " ms";
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << host::MessageBoxes::shown().value(0).text.toStdString();
    QStringList texts;
    for (DocumentWindow* d : e.frame->documents())
        texts << d->WpTextControl1()->document()->toPlainText();
    EXPECT_EQ(texts.filter(QStringLiteral("Fin de la sentencia.")).size(), 1);
    // Closed, the judgment (the letter in front) takes with it all its open left behind.
    for (DocumentWindow* d : e.frame->documents())
        d->DirtyFlag = false;
    ASSERT_TRUE(e.text()->document()->toPlainText().contains(QStringLiteral("Fin de la sentencia.")));
    e.menu({"mnuFile", "mnuFile_Close"});
    QTRY_COMPARE(e.frame->documents().size(), 1);
    QTRY_COMPARE(wordproc::openThreadsAlive(), 0);
}

// Drawings of many text boxes, as a firm receives them (a group of boxes, and boxes four to a box
// eight deep), open through "Abrir", export as PDF through "Exportar" and are saved as RTF through
// "Guardar como" in time proportional to their boxes: eight times the boxes (sixteen nested), some
// eight times the processor (sixteen). Each page drawn went over every paragraph of all the boxes,
// the square of the boxes: 100,000 boxes took minutes to export.
TEST(EditorUser, TextBoxesOpenAndExportInProportionToTheirCount) {
    TestFirm firm;
    Editor e;
#if defined(TORVANE_TESTS_SANITIZED)
    // The checked builds run the same steps on fewer boxes, with no bound on their time.
    const int flat[] = {500, 4000};
    const int deep[] = {3, 5};
#else
    const int flat[] = {12500, 100000};
    const int deep[] = {6, 8};
#endif
    const struct {
        const char* name;
        QByteArray few, many;
        double times; // as many boxes in the many as in the few
    } shapes[] = {
        {"Cuadros", wptest::docxTextBoxesInOneDrawing(flat[0]), wptest::docxTextBoxesInOneDrawing(flat[1]),
         double(flat[1]) / flat[0]},
        {"Anidados", wptest::docxNestedTextBoxes(4, deep[0]), wptest::docxNestedTextBoxes(4, deep[1]),
         double(1 << (2 * (deep[1] - deep[0])))},
    };
    const auto cpuSince = [](std::clock_t start) { return double(std::clock() - start) / CLOCKS_PER_SEC; };
    for (const auto& shape : shapes) {
        // The processor's seconds of each step, for the few boxes and the many.
        double open[2] = {0, 0}, pdf[2] = {0, 0}, rtf[2] = {0, 0};
        for (const int many : {0, 1}) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(shape.name)).arg(many);
            {
                QFile file(firm.dir.filePath(name + QStringLiteral(".docx")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(many ? shape.many : shape.few);
            }
            host::MessageBoxes::clearShown();
            host::MessageBoxes::setScripted(false);
            bool answered = false;
            answerFileDialog(QStringLiteral("Microsoft Word (*.docx)"), firm.dir.path(),
                             name + QStringLiteral(".docx"), &answered);
            std::clock_t start = std::clock();
            e.menu({"mnuFile", "mnuFile_Open"});
            QTRY_COMPARE(e.frame->documents().size(), 2);
            open[many] = cpuSince(start);
            host::MessageBoxes::setScripted(true);
            ASSERT_TRUE(answered);
            ASSERT_TRUE(host::MessageBoxes::shown().isEmpty())
                << shape.name << ": " << host::MessageBoxes::shown().value(0).text.toStdString();
            wordproc::WpTextControl* boxes = e.doc()->WpTextControl1();
            ASSERT_TRUE(boxes->document()->toPlainText().contains(QStringLiteral("Texto que sigue")));
            const int pages = boxes->pageCount();

            host::MessageBoxes::setScripted(false);
            answerFileDialog(QStringLiteral("Portable Document Format (*.pdf)"), firm.dir.path(), name,
                             &answered);
            start = std::clock();
            e.menu({"mnuFile", "mnuFile_Export"});
            pdf[many] = cpuSince(start);
            host::MessageBoxes::setScripted(true);
            ASSERT_TRUE(answered);
            EXPECT_EQ(wptest::pdfPages(firm.dir.filePath(name + QStringLiteral(".pdf"))).size(),
                      size_t(pages))
                << shape.name;

            host::MessageBoxes::setScripted(false);
            answerFileDialog(QStringLiteral("Rich Text Format (*.rtf)"), firm.dir.path(), name, &answered);
            start = std::clock();
            e.menu({"mnuFile", "mnuFile_SaveAs"});
            rtf[many] = cpuSince(start);
            host::MessageBoxes::setScripted(true);
            ASSERT_TRUE(answered);
            QFile saved(firm.dir.filePath(name + QStringLiteral(".rtf")));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_TRUE(saved.readAll().contains("Texto que sigue")) << shape.name;

            e.doc()->DirtyFlag = false;
            e.menu({"mnuFile", "mnuFile_Close"});
            QTRY_COMPARE(e.frame->documents().size(), 1);
        }
        std::printf("%s: open %.2f / %.2f s, PDF %.2f / %.2f s, RTF %.2f / %.2f s of the processor\n",
                    shape.name, open[0], open[1], pdf[0], pdf[1], rtf[0], rtf[1]);
#if !defined(TORVANE_TESTS_SANITIZED)
        // In proportion, with room for a busy machine; the square is `times` times that again.
        const auto within = [&](double few, double many) {
            return many < 3 * shape.times * std::max(few, 0.1);
        };
        EXPECT_TRUE(within(open[0], open[1]))
            << shape.name << ": opened in " << open[0] << " s and " << open[1] << " s of the processor";
        EXPECT_TRUE(within(pdf[0], pdf[1]))
            << shape.name << ": exported in " << pdf[0] << " s and " << pdf[1] << " s of the processor";
        EXPECT_TRUE(within(rtf[0], rtf[1]))
            << shape.name << ": saved as RTF in " << rtf[0] << " s and " << rtf[1] << " s of the processor";
#endif
    }
}

// A court's listing of 5,000 rows (a table with its cells styled inline, an id a row), as a firm
// receives it, opens through "Abrir" in a few seconds of the processor, little more than reading
// and laying it out takes: the caret's page and line on the status bar are read from the page the
// caret is on, once, and the window maximised over the frame does not lay the listing out again.
// The open reads and lays out on a thread of its own; the screen's thread only shows the listing
// (and its progress, more often the busier the machine: a fifth of the reading at load 40), and
// its own processor time is a small part of what the reading alone takes (laying the listing out
// again there takes most of what the reading takes). The whole open is held to twice the reading
// alone: the two run on different threads, and on one core of a shared machine the same reading
// was seen to take half as long again as on the others, whatever else it ran. Counted in blocks
// of the document, the status bar's look at the caret's page reads a page or so, never the whole
// listing (it walked every cell several times an open).
TEST(EditorUser, AFiveThousandRowListingOpensThroughAbrirInAFewSeconds) {
    TestFirm firm;
    Editor e;
    const QString path = firm.dir.filePath(QStringLiteral("Listado.htm"));
    {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(wptest::courtListing(5000, wptest::CourtRows::Ids));
    }
    // The reading alone, timed before and after the open: the processor's time of the same work
    // varies with what else the machine runs, and the open is held to the slower of the two.
    qint64 readingMs = 0;
    const auto timeTheReadingAlone = [&] {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        wordproc::WpTextControl alone;
        const testtime::ProcessorClock reading(testtime::ProcessorClock::TheProcess);
        ASSERT_TRUE(alone.loadFromBytes(page.readAll(), wordproc::WpFormatHtml));
        readingMs = std::max(readingMs, qint64(reading.elapsedMs()));
    };
    timeTheReadingAlone();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::setScripted(false);
    bool answered = false;
    answerFileDialog(QStringLiteral("Hypertext Markup Language (*.htm *.html)"), firm.dir.path(),
                     QStringLiteral("Listado.htm"), &answered);
    const long long lookedBefore = wordproc::blocksLookedAtForPageLines();
    const testtime::ProcessorClock opening(testtime::ProcessorClock::TheProcess);
    const testtime::ProcessorClock showing(testtime::ProcessorClock::ThisThread);
    e.menu({"mnuFile", "mnuFile_Open"});
    QApplication::processEvents();
    const auto spentMs = qint64(opening.elapsedMs());
    const auto showingMs = qint64(showing.elapsedMs());
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(answered);
    ASSERT_EQ(e.frame->documents().size(), 2);
    wordproc::WpTextControl* listing = e.doc()->WpTextControl1();
    EXPECT_TRUE(listing->text().contains(QStringLiteral("Fin del listado.")));
    timeTheReadingAlone();
    std::printf("opened in %lld ms of the processor, %lld of them the screen's thread's; the reading "
                "alone in %lld ms\n",
                spentMs, showingMs, readingMs);
    // The checked builds stretch the window's own work (its layout and paint) more than the reading.
    EXPECT_LT(showingMs, readingMs / (testtime::kChecked ? 2 : 3) + 300)
        << "the reading alone: " << readingMs << " ms";
    EXPECT_LT(spentMs, readingMs * (testtime::kChecked ? 3 : 2) + 500)
        << "the reading alone: " << readingMs << " ms";
    EXPECT_LT(spentMs, wptest::kOpenedInSecondsMs);
    const QStringList bar = e.frame->WpStatusBar1()->texts();
    EXPECT_EQ(bar.value(0), QStringLiteral("Página 1 de %1").arg(listing->pageCount()))
        << bar.join(u'|').toStdString();
    EXPECT_EQ(bar.value(1), QStringLiteral("Línea 1"));
    EXPECT_GT(listing->pageCount(), 100);
    const int blocks = listing->document()->blockCount();
    const long long looked = wordproc::blocksLookedAtForPageLines() - lookedBefore;
    EXPECT_LT(looked, blocks / 10) << "the status bar looked at " << looked << " blocks of " << blocks;
    // Far into the listing, the bar tells the caret's own page and line.
    const long long lookedFarBefore = wordproc::blocksLookedAtForPageLines();
    listing->setCaretLocation({90, 7, 2});
    EXPECT_EQ(listing->caretLocation(), (std::array<int, 3>{90, 7, 2}));
    EXPECT_EQ(e.frame->WpStatusBar1()->texts().value(0),
              QStringLiteral("Página 90 de %1").arg(listing->pageCount()));
    EXPECT_EQ(e.frame->WpStatusBar1()->texts().value(1), QStringLiteral("Línea 7"));
    EXPECT_LT(wordproc::blocksLookedAtForPageLines() - lookedFarBefore, blocks / 10);
    e.doc()->DirtyFlag = false;
}

// The close question's "Sí" goes through the same dialog: the dotted name is a Word document, and
// the window closes only once the letter is in it.
TEST(EditorUser, TheCloseQuestionsSaveWritesTheTypePickedForADottedName) {
    TestFirm firm;
    Editor e;
    ASSERT_TRUE(e.text()->loadFromBytes(letterWithEverything(), wordproc::WpFormatRtf));
    e.type(QStringLiteral("Ref. "));
    host::MessageBoxes::setScripted(false);
    bool answered = false;
    answerFileDialog(QStringLiteral("Microsoft Word (*.docx)"), firm.dir.path(),
                     QStringLiteral("Carta 14.12.2026"), &answered);
    // "Sí" on the question, then the dialog.
    whenModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Sí")) QTest::mouseClick(b, Qt::LeftButton);
    });
    e.menu({"mnuFile", "mnuFile_Close"});
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(answered);
    QFile word(firm.dir.filePath(QStringLiteral("Carta 14.12.2026.docx")));
    ASSERT_TRUE(word.open(QIODevice::ReadOnly))
        << QDir(firm.dir.path()).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(word.read(2) == "PK");
    QTRY_VERIFY(e.frame->documents().isEmpty());
    DocumentWindow* again = e.frame->FileOpen(word.fileName());
    ASSERT_TRUE(again);
    EXPECT_EQ(partsOf(again->WpTextControl1()), (LetterParts{true, true, true, true}));
}

TEST(EditorUser, APdfSaveLeavesTheDocumentUnsavedUntilItIsSavedInAnEditableFormat) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    const QString pdf = firm.dir.filePath(QStringLiteral("carta.pdf"));
    host::FileDialogs::scriptAnswers({pdf});
    {
        const testtime::ModalGuard guard;
        e.menu({"mnuFile", "mnuFile_SaveAs"});
    }
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(4).startsWith("%PDF"));
    EXPECT_EQ(e.doc()->windowTitle(), pdf.toUpper()); // the window takes the PDF's name

    // Closing asks; a second PDF leaves the text only in the window, so it asks again; an RTF
    // keeps it, and the window closes.
    const QString rtf = firm.dir.filePath(QStringLiteral("carta.rtf"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes, host::vbYes});
    host::FileDialogs::scriptAnswers({firm.dir.filePath(QStringLiteral("otra.pdf")), rtf});
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(pdf.toUpper()));
    EXPECT_TRUE(shownmessages::at(1).text.contains(QStringLiteral("OTRA.PDF")));
    EXPECT_TRUE(e.frame->documents().isEmpty());
    DocumentWindow* again = e.frame->FileOpen(rtf);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->WpTextControl1()->text(), QStringLiteral("Intimo a usted"));
    EXPECT_FALSE(again->DirtyFlag);

    // An unchanged document saved as PDF has lost nothing: its file still holds it.
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({firm.dir.filePath(QStringLiteral("copia.pdf"))});
    {
        const testtime::ModalGuard guard;
        e.menu({"mnuFile", "mnuFile_SaveAs"});
    }
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(e.frame->documents().isEmpty());
}

// ---- shortcuts -------------------------------------------------------------------------------------

TEST(EditorUser, EveryShortcutShownInTheMenusWorksWhileTheTextHasTheFocus) {
    TestFirm firm;
    Editor e;
    const QString letter = firm.dir.filePath(QStringLiteral("carta.rtf"));
    {
        wordproc::WpTextControl source;
        source.setText(QStringLiteral("Carta guardada"));
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source.saveToBytes(wordproc::WpFormatRtf));
    }
    auto findDialogUp = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("wordproc::WpFindDialog") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    struct Row {
        const char* item;
        std::function<void()> before;
        std::function<void()> check;
    };
    const QString saved = firm.dir.filePath(QStringLiteral("guardado.txm"));
    int documents = 0;
    const std::vector<Row> rows = {
        {"mnuFile_New", [&] { documents = int(e.frame->documents().size()); },
         [&] {
             EXPECT_EQ(int(e.frame->documents().size()), documents + 1);
             e.doc()->parentWidget()->close();
         }},
        {"mnuFile_Open", [&] { host::FileDialogs::scriptAnswers({letter}); },
         [&] {
             EXPECT_EQ(e.doc()->windowTitle(), letter.toUpper());
             e.doc()->parentWidget()->close();
         }},
        {"mnuFileSave", [&] { host::FileDialogs::scriptAnswers({saved}); },
         [&] {
             EXPECT_TRUE(QFile::exists(saved));
             EXPECT_EQ(e.doc()->windowTitle(), saved.toUpper());
         }},
        {"mnuFile_Print", [] { editor::scriptPrinterAnswers({std::nullopt}); }, [] {}},
        {"mnuEdit_SelectAll", [&] { e.key(Qt::Key_End, Qt::ControlModifier); },
         [&] { EXPECT_EQ(e.text()->selectedText(), e.text()->text()); }},
        {"mnuEdit_Copy", [&] { QApplication::clipboard()->clear(); },
         [&] { EXPECT_EQ(QApplication::clipboard()->text(), e.text()->text()); }},
        {"mnuEdit_Cut", [] {}, [&] { EXPECT_EQ(e.text()->text(), QString()); }},
        {"mnuEdit_Undo", [] {}, [&] { EXPECT_EQ(e.text()->text(), QStringLiteral("Hola")); }},
        {"mnuEdit_Redo", [] {}, [&] { EXPECT_EQ(e.text()->text(), QString()); }},
        {"mnuEdit_Paste", [] {}, [&] { EXPECT_EQ(e.text()->text(), QStringLiteral("Hola")); }},
        {"mnuEdit_Find", [] {},
         [&] {
             QWidget* d = findDialogUp();
             ASSERT_TRUE(d);
             d->close();
         }},
        {"mnuEdit_Replace", [] {},
         [&] {
             QWidget* d = findDialogUp();
             ASSERT_TRUE(d);
             d->close();
         }},
    };
    e.type(QStringLiteral("Hola"));

    // Every item of every menu of the document window that shows a shortcut is in the table.
    QStringList shown;
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) collect(a->menu());
            if (!a->shortcut().isEmpty()) shown << a->objectName();
        }
    };
    for (QMenu* m : e.doc()->menus())
        collect(m);
    QStringList covered;
    for (const Row& r : rows)
        covered << QString::fromLatin1(r.item);
    shown.sort();
    covered.sort();
    EXPECT_EQ(shown, covered);

    const QStringList throughTheMenu{QStringLiteral("mnuFile_New"),  QStringLiteral("mnuFile_Open"),
                                     QStringLiteral("mnuFileSave"),  QStringLiteral("mnuFile_Print"),
                                     QStringLiteral("mnuEdit_Find"), QStringLiteral("mnuEdit_Replace")};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        e.focusText();
        QAction* a = e.doc()->item(QString::fromLatin1(r.item));
        ASSERT_TRUE(a);
        r.before();
        e.focusText();
        const QKeyCombination k = a->shortcut()[0];
        DocumentWindow* before = e.doc();
        const QString keyLetter = QString(QChar(k.key())).toLower();
        const qsizetype typedBefore = e.text()->text().count(keyLetter);
        QSignalSpy reached(a, &QAction::triggered);
        e.key(k.key(), k.keyboardModifiers());
        // The key never types its letter into the document.
        if (e.doc() == before) {
            EXPECT_LE(e.text()->text().count(keyLetter), typedBefore) << qPrintable(e.text()->text());
        }
        // The key reached its item (the clipboard, undo and select-all keys may be done by the
        // text control itself, which does what the item does: the check says so).
        if (throughTheMenu.contains(QString::fromLatin1(r.item))) {
            EXPECT_EQ(reached.count(), 1);
        }
        r.check();
        QApplication::processEvents();
    }
    // The frame's own menu, shown once no document is open, shows no shortcut of its own.
    for (DocumentWindow* d : e.frame->documents()) {
        d->DirtyFlag = false;
        d->parentWidget()->close();
    }
    QApplication::processEvents();
    for (QAction* top : e.frame->menuBar()->actions()) {
        if (!top->menu()) continue;
        for (QAction* a : top->menu()->actions()) {
            EXPECT_TRUE(a->shortcut().isEmpty() || !a->isVisible()) << qPrintable(a->objectName());
        }
    }
}

// ---- the table dialog's bounds --------------------------------------------------------------------

TEST(EditorUser, TheTableDialogRefusesSizesBeyondItsBoundsAndInsertsNothing) {
    TestFirm firm;
    Editor e;
    struct Case {
        const char* rows;
        const char* columns;
        bool inserted;
    } cases[] = {{"100000", "2", false},
                 {"1001", "2", false},
                 {"2", "64", false},
                 {"0", "3", false},
                 {"-4", "3", false},
                 {"3", "letras", false},
                 {"99999999999999999999", "2", false},
                 {"150", "3", true},
                 {"1000", "2", true},
                 {"2", "63", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " x " + c.columns);
        e.text()->setText(QString());
        host::MessageBoxes::clearShown();
        bool refusedAndCancelled = false;
        whenModal<editor::frmTableDlg>([&](editor::frmTableDlg* d) {
            typeInto(d->cboRows(), QString::fromLatin1(c.rows));
            typeInto(d->cboColumns(), QString::fromLatin1(c.columns));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
            if (d->isVisible()) {
                // Refused: the dialog stays for a correction; Cancel leaves the document as it was.
                refusedAndCancelled = true;
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            }
        });
        e.focusText();
        e.menu({"mnuTable", "mnuTable_Insert", "mnuTable_Insert_Table"});
        QTextTable* table = nullptr;
        for (QTextBlock b = e.text()->editingDocument()->begin(); b.isValid() && !table; b = b.next())
            table = QTextCursor(b).currentTable();
        if (c.inserted) {
            ASSERT_TRUE(table);
            EXPECT_EQ(table->rows(), QString::fromLatin1(c.rows).toInt());
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
        } else {
            EXPECT_FALSE(table);
            EXPECT_TRUE(refusedAndCancelled);
            EXPECT_EQ(
                TestFirm::shownTexts(),
                QStringList{QStringLiteral("La tabla debe tener de 1 a 1000 filas y de 1 a 63 columnas.")});
        }
    }
    e.doc()->DirtyFlag = false;
}

// ---- tables ------------------------------------------------------------------------------------------

TEST(EditorUser, TabMovesThroughTheCellsOfATableAndAddsARowAtTheEnd) {
    TestFirm firm;
    Editor e;
    whenModal<editor::frmTableDlg>([](editor::frmTableDlg* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton); // 2 x 2
    });
    e.menu({"mnuTable", "mnuTable_Insert", "mnuTable_Insert_Table"});
    e.focusText();
    for (const char* cell : {"Concepto", "Importe", "Preaviso", "350000", "Total"}) {
        e.type(QString::fromLatin1(cell));
        e.key(Qt::Key_Tab);
    }
    QTextTable* table = e.text()->textCursor().currentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3); // a Tab in the last cell added a row
    const char* expected[] = {"Concepto", "Importe", "Preaviso", "350000", "Total", ""};
    for (int i = 0; i < 6; ++i) {
        const QTextTableCell cell = table->cellAt(i / 2, i % 2);
        QTextCursor c = cell.firstCursorPosition();
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        EXPECT_EQ(c.selectedText(), QString::fromLatin1(expected[i])) << i;
    }
    EXPECT_FALSE(e.text()->text().contains(QLatin1Char('\t')));
    // Shift+Tab goes back a cell, its text selected: typing replaces it.
    e.key(Qt::Key_Backtab, Qt::ShiftModifier);
    e.type(QStringLiteral("Suma"));
    const QTextTableCell total = table->cellAt(2, 0);
    QTextCursor c = total.firstCursorPosition();
    c.setPosition(total.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_EQ(c.selectedText(), QStringLiteral("Suma"));
    e.doc()->DirtyFlag = false;
}

// ---- a letter stored as a template ---------------------------------------------------------------------

// A letter typed and stored as a new template ("G.P.", "Nuevo Plantilla", "Guardar Plantilla") is still
// a letter no file or writing holds: closing it asks about it; "Cancelar" keeps it, "No" lets it go,
// and the template keeps the text.
TEST(EditorUser, ALetterStoredAsATemplateIsStillAskedAboutAsItCloses) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted por el plazo de 48 horas"));
    const QString caption = e.doc()->windowTitle();
    e.ribbon("10");
    ASSERT_TRUE(e.in<QWidget>("Frame1")->isVisible());
    e.press("XPButton6"); // "Nuevo Plantilla"
    host::MessageBoxes::clearShown();
    e.press("XPButton4"); // "Guardar Plantilla"
    ASSERT_EQ(firm.value(QStringLiteral("select count(*) from Plantilla")).toInt(), 1)
        << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_TRUE(firm.value(QStringLiteral("select detalle from Plantilla"))
                    .toString()
                    .contains(QStringLiteral("48 horas")));
    e.press("XPButton5"); // "Salir"

    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1)
        << "closing asked nothing about a letter stored only as a template";
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(caption));
    ASSERT_EQ(e.frame->documents().size(), 1) << "\"Cancelar\" let the letter go";

    host::MessageBoxes::scriptAnswers({host::vbNo});
    e.menu({"mnuFile", "mnuFile_Close"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.frame->documents().isEmpty(); })) << "\"No\" kept the letter";
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Plantilla")).toInt(), 1);
}

// ---- a template saved with none current ------------------------------------------------------------

TEST(EditorUser, SavingOverATemplateWhenNoneIsCurrentIsSaidAndWritesNothing) {
    TestFirm firm;
    firm.exec(QStringLiteral("insert into Plantilla (nombre, tipoescrito, fechacreacion, fechamodificacion) "
                             "values ('Intimación', 'Carta Documento', '2024-01-02', '2024-01-02')"));
    Editor e;
    e.type(QStringLiteral("Modelo de cédula"));
    e.ribbon("10");
    ASSERT_TRUE(e.in<QWidget>("Frame1")->isVisible());
    // The type "Cedula" has no templates: the list is empty and no template is current.
    auto* type = e.in<QComboBox>("Combo2");
    QTest::mouseClick(type, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([type] { return type->view()->isVisible(); }));
    QTest::qWait(QApplication::doubleClickInterval() + 50); // a release right after opening is not a pick
    const QModelIndex cedula = type->model()->index(type->findText(QStringLiteral("Cedula")), 0);
    // On a loaded machine the list may still be settling when the first click comes: the user
    // clicks again, as a person would.
    for (int attempt = 0; attempt < 3 && type->view()->isVisible(); ++attempt) {
        QTest::mouseClick(type->view()->viewport(), Qt::LeftButton, {},
                          type->view()->visualRect(cedula).center());
        (void)QTest::qWaitFor([type] { return !type->view()->isVisible(); }, 2000);
    }
    ASSERT_FALSE(type->view()->isVisible());
    ASSERT_EQ(type->currentText(), QStringLiteral("Cedula"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    e.press("XPButton4"); // "Guardar Plantilla"
    // Told at once: there is nothing to ask about modifying.
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("No hay plantilla para modificar: seleccione una en la lista o haga clic en "
                             "Nuevo Plantilla"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Plantilla")).toInt(), 1);
    EXPECT_TRUE(firm.value(QStringLiteral("select detalle from Plantilla")).isNull());
    e.doc()->DirtyFlag = false;
}

// ---- stored documents taken into a window ---------------------------------------------------------------

// A template "Notificación" that reads "Modelo de cédula", and a stored writing of client 7's case 1
// that reads "Cédula a Gómez".
namespace {
// A text as the program stores a template's or a writing's.
QString rtfOf(const QString& text) {
    wordproc::WpTextControl control;
    control.setText(text);
    return editor::widenRtf(control.saveToBytes(wordproc::WpFormatRtf));
}

void seedTemplateAndWriting(TestFirm& firm) {
    firm.exec(QStringLiteral("insert into Plantilla (nombre, tipoescrito, detalle, fechacreacion, "
                             "fechamodificacion) values ('Notificación', 'Cedula', ?, '2024-01-02', "
                             "'2024-01-02')"),
              {rtfOf(QStringLiteral("Modelo de cédula"))});
    firm.exec(QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, autos) "
                             "values ('Cedula', '7', '1', '2026-03-02', ?, 'Peña c/ Gómez')"),
              {rtfOf(QStringLiteral("Cédula a Gómez"))});
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
}
} // namespace

// A template or a stored writing taken into a window that showed a file makes the window that
// document: unchanged, so that closing it asks nothing; under the writing's title, or as a new
// document for a template; and a Save asks for a name instead of writing over the file the window
// showed before.
TEST(EditorUser, AStoredDocumentTakenIntoAWindowIsUnchangedAndLeavesTheFileItShowed) {
    auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char* ribbon; // the command that shows the list
        const char* grid;
        const char* caption;
        const char* shows;
    };
    const Case cases[] = {{"3", "DataGrid3", "Sin Titulo", "Modelo de cédula"},
                          {"8", "DataGrid1", "Cedula 02/03/2026 - Peña c/ Gómez", "Cédula a Gómez"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        TestFirm firm;
        ASSERT_NO_FATAL_FAILURE(seedTemplateAndWriting(firm));
        app::context().ContextoCliente = 1; // the editor works for a client's case
        Editor e;
        e.type(QStringLiteral("Borrador propio"));
        const QString path = firm.dir.filePath(QStringLiteral("borrador.rtf"));
        e.saveAs(path);
        ASSERT_EQ(e.doc()->windowTitle(), path.toUpper());
        const QByteArray saved = contents(path);
        ASSERT_FALSE(saved.isEmpty());

        e.ribbon(c.ribbon);
        auto* grid = e.in<widgets::DataGrid>(c.grid);
        ASSERT_TRUE(grid->isVisible());
        app::testing::clickRow(grid, 0);
        EXPECT_TRUE(e.text()->text().contains(QString::fromUtf8(c.shows))) << qPrintable(e.text()->text());
        EXPECT_EQ(e.doc()->windowTitle(), QString::fromUtf8(c.caption));
        host::FileDialogs::scriptAnswers({}); // the name asked for is not given
        e.focusText();
        e.key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(contents(path), saved);
        host::MessageBoxes::clearShown();
        e.menu({"mnuFile", "mnuFile_Close"});
        QApplication::processEvents();
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_TRUE(e.frame->documents().isEmpty());
    }
}

// A template or a writing taken into a window over text the user typed and did not save is asked
// about, "No" ready: Enter keeps the typing. "Sí" puts the stored text in its place, and Undo
// (Ctrl+Z) brings the typing back, unsaved, in the window as it was.
TEST(EditorUser, AStoredTextOverUnsavedTypingAsksWithNoReadyAndUndoBringsTheTypingBack) {
    struct Case {
        const char* ribbon; // the command that shows the list
        const char* grid;
        const char* shows;
    };
    const Case cases[] = {{"3", "DataGrid3", "Modelo de cédula"}, {"8", "DataGrid1", "Cédula a Gómez"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        TestFirm firm;
        ASSERT_NO_FATAL_FAILURE(seedTemplateAndWriting(firm));
        app::context().ContextoCliente = 1;
        Editor e;
        e.type(QStringLiteral("Borrador propio"));
        const QString title = e.doc()->windowTitle();
        e.ribbon(c.ribbon);
        auto* grid = e.in<widgets::DataGrid>(c.grid);
        ASSERT_TRUE(grid->isVisible());
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({}); // Enter: the ready button
        app::testing::clickRow(grid, 0);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("a cambiado y no fue guardado")));
        EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2)
            << "\"Sí\" is ready";
        EXPECT_EQ(e.text()->text(), QStringLiteral("Borrador propio"));

        host::MessageBoxes::scriptAnswers({host::vbYes});
        if (!grid->isVisible()) e.ribbon(c.ribbon);
        app::testing::clickRow(grid, 0);
        ASSERT_TRUE(e.text()->text().contains(QString::fromUtf8(c.shows))) << qPrintable(e.text()->text());
        e.focusText();
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.text()->text(), QStringLiteral("Borrador propio"));
        EXPECT_EQ(e.doc()->windowTitle(), title);
        EXPECT_TRUE(e.doc()->DirtyFlag) << "the typing back is no stored text";
        e.doc()->DirtyFlag = false;
    }
}

// The editor's lists of templates and of a case's writings walked with the arrows: each step picks
// its row and leaves the list in sight with the keys in it, so that Home and Down reach the second
// row (the first Down opened the first template and hid the list); Enter then takes that row.
TEST(EditorUser, TheArrowsWalkTheTemplatesAndWritingsAndEnterTakesTheRowReached) {
    struct Case {
        const char* ribbon;
        const char* grid;
        const char* panel;
    };
    const Case cases[] = {{"3", "DataGrid3", "xpFrame1"}, {"8", "DataGrid1", "Frame2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        TestFirm firm;
        const QStringList names = {QStringLiteral("Primero"), QStringLiteral("Segundo"),
                                   QStringLiteral("Tercero")};
        for (int i = 0; i < names.size(); ++i) {
            const QString day = QStringLiteral("2026-03-0%1").arg(i + 1);
            firm.exec(QStringLiteral("insert into Plantilla (nombre, tipoescrito, detalle, fechacreacion, "
                                     "fechamodificacion) values (?, 'Cedula', ?, ?, ?)"),
                      {names[i], rtfOf(QStringLiteral("Modelo ") + names[i]), day, day});
            firm.exec(
                QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, autos) "
                               "values ('Cedula', '7', '1', ?, ?, 'Peña c/ Gómez')"),
                {day, rtfOf(QStringLiteral("Escrito ") + names[i])});
        }
        ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
        app::context().ContextoCliente = 1;
        Editor e;
        e.ribbon(c.ribbon);
        auto* grid = e.in<widgets::DataGrid>(c.grid);
        ASSERT_TRUE(grid && grid->isVisible());
        ASSERT_GE(grid->model()->rowCount(), 3);
        QStringList listed;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < grid->model()->columnCount(); ++col)
                if (!grid->isColumnHidden(col)) cells << grid->model()->index(row, col).data().toString();
            listed << cells.join(QStringLiteral(" | "));
        }
        grid->setFocus();
        QApplication::processEvents();
        host::MessageBoxes::clearShown();
        for (Qt::Key k : {Qt::Key_Home, Qt::Key_Down}) {
            e.key(k);
            ASSERT_TRUE(grid->isVisible() && e.in<QWidget>(c.panel)->isVisible())
                << "the list went at the key " << qPrintable(QKeySequence(k).toString())
                << " before the row meant was reached";
            ASSERT_EQ(QApplication::focusWidget(), grid)
                << "the keys left the list at the key " << qPrintable(QKeySequence(k).toString());
        }
        EXPECT_EQ(grid->gridModel()->currentRow(), 1)
            << "Home, Down stand on another row than the second «" << qPrintable(listed.value(1)) << "»";
        EXPECT_EQ(e.text()->text().trimmed(), QString()) << "a row was taken while the keys walked the list";
        e.key(Qt::Key_Return);
        EXPECT_TRUE(e.text()->text().contains(QStringLiteral("Segundo"))) << qPrintable(e.text()->text());
        EXPECT_FALSE(e.in<QWidget>(c.panel)->isVisible()) << "the row taken, the list stays";
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        e.doc()->DirtyFlag = false;
    }
}

// ---- closing the editor with several changed documents ------------------------------------------------

// "Salir" with two changed documents asks about each in turn, and the document asked about is the
// one on show, also when another was the active one: a Cancel leaves the user looking at the text
// that the question named.
TEST(EditorUser, EachCloseQuestionShowsTheDocumentItNames) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Primer escrito"));
    const QString first = firm.dir.filePath(QStringLiteral("primero.rtf"));
    e.saveAs(first);
    e.type(QStringLiteral(", corregido"));
    e.menu({"mnuFile", "mnuFile_New"});
    e.type(QStringLiteral("Segundo escrito"));
    ASSERT_EQ(e.frame->documents().size(), 2);
    ASSERT_EQ(e.doc()->windowTitle(), QStringLiteral("Sin Titulo"));

    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    e.menu({"mnuFile", "mnuFile_Exit"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    ASSERT_TRUE(e.frame->isVisible());
    EXPECT_EQ(e.frame->documents().size(), 2);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(first.toUpper()));
    EXPECT_EQ(e.doc()->windowTitle(), first.toUpper());
    EXPECT_EQ(e.frame->mdiArea()->activeSubWindow(), e.doc()->parentWidget());

    // Then both are asked about, each shown while it is.
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbNo});
    e.menu({"mnuFile", "mnuFile_Exit"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(first.toUpper()));
    EXPECT_EQ(shownmessages::at(1).text, editor::closeQuestion(QStringLiteral("Sin Titulo")));
}

// A "Cancelar" after a "No" keeps both letters: the one answered "No" is not thrown away by an exit
// that did not happen, and both are still unsaved.
TEST(EditorUser, CancelOnTheSecondLetterKeepsTheFirstOpenToo) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Primer escrito"));
    e.menu({"mnuFile", "mnuFile_New"});
    e.type(QStringLiteral("Segundo escrito"));
    ASSERT_EQ(e.frame->documents().size(), 2);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbCancel});
    e.menu({"mnuFile", "mnuFile_Exit"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    ASSERT_TRUE(e.frame->isVisible());
    ASSERT_EQ(e.frame->documents().size(), 2);
    QStringList texts;
    for (DocumentWindow* d : e.frame->documents()) {
        EXPECT_TRUE(d->DirtyFlag);
        EXPECT_TRUE(d->isVisible());
        texts << d->WpTextControl1()->text();
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Primer escrito"), QStringLiteral("Segundo escrito")}));
    // The next close asks about both again.
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbNo});
    e.menu({"mnuFile", "mnuFile_Exit"});
    QApplication::processEvents();
    EXPECT_EQ(host::MessageBoxes::shown().size(), 2);
}

// The program's end, whoever asks for it, asks about the unsaved letter first: "Cancelar" stops it
// with the letter in its window; "No" lets it end.
TEST(EditorUser, CancelOnTheExitQuestionStopsTheProgramsEnd) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    host::AppExit::quit(0);
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(QStringLiteral("Sin Titulo")));
    EXPECT_FALSE(host::AppExit::requested());
    ASSERT_TRUE(e.frame);
    EXPECT_TRUE(e.frame->isVisible());
    ASSERT_EQ(e.frame->documents().size(), 1);
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), QStringLiteral("Intimo a usted"));
    EXPECT_TRUE(e.doc()->DirtyFlag);

    host::MessageBoxes::scriptAnswers({host::vbNo});
    host::AppExit::quit(0);
    EXPECT_TRUE(host::AppExit::requested());
}

// ---- the carta documento without a client -----------------------------------------------------------

TEST(EditorUser, TheCartaDocumentoFromTheMainWindowPrintsWhatWasTypedAndNoClientsData) {
    TestFirm firm;
    // Client 10 exists; the letter must not go out with its data.
    firm.exec(QStringLiteral("insert into clientes (autoinscrip, inscrip, apellido, nombre) values "
                             "(10, 'C-10', 'Diez', 'Cliente')"));
    firm.exec(QStringLiteral("update DatosGim set provincia = 'Buenos Aires'"));
    app::context().ContextoCliente = 0;
    Editor e;
    e.type(QStringLiteral("Intimo a usted a pagar"));
    e.ribbon("9");
    ASSERT_TRUE(e.in<QWidget>("xpFrame2")->isVisible());
    // The firm's province, longer than its box, shows from its start.
    EXPECT_EQ(e.in<qkxp::XPText>("XPText9")->innerEdit()->cursorPosition(), 0);
    typeInto(e.in<QWidget>("XPText3"), QStringLiteral("Juan Pérez"));
    typeInto(e.in<QWidget>("XPText5"), QStringLiteral("Calle 7 nº 1234"));
    host::MessageBoxes::clearShown();
    e.press("XPButton7"); // "Imprimir"
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty())
        << qPrintable(TestFirm::shownTexts().join(QLatin1Char('\n')));
    report::ReportPreview* preview = report::Reports::openPreview(QStringLiteral("cartadocumento"));
    ASSERT_TRUE(preview);
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("cartadocumento"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta2"))->caption,
              QStringLiteral("Juan Pérez"));
    EXPECT_EQ(layout->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta21"))->caption,
              QStringLiteral("Calle 7 nº 1234"));
    // One letter, with no client's fields.
    auto& rs = firm.env->rsdeudacartadoc();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_TRUE(rs.value(QStringLiteral("apellido")).isNull());
    EXPECT_TRUE(rs.value(QStringLiteral("inscrip")).isNull());
    report::ReportDocument* document = preview->document();
    ASSERT_TRUE(document);
    ASSERT_GE(document->pageCount(), 1);
    int detail = -1;
    for (size_t i = 0; i < layout->sections.size(); ++i)
        if (layout->sections[i].name == QLatin1String("deudacartadoc_Detail")) detail = int(i);
    int letters = 0;
    for (int p = 0; p < document->pageCount(); ++p)
        for (const auto& band : document->page(p)->bands)
            letters += band.section == detail && band.sliceTop == 0;
    EXPECT_EQ(letters, 1);
    preview->close();
    e.doc()->DirtyFlag = false;
}

// ---- the status bar -----------------------------------------------------------------------------------

TEST(EditorUser, TheStatusBarFollowsTheOpenDocumentAndIsEmptiedWhenTheLastCloses) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Uno"));
    e.key(Qt::Key_Return);
    e.type(QStringLiteral("Dos"));
    wordproc::WpStatusBar* bar = e.frame->WpStatusBar1();
    EXPECT_EQ(bar->texts().value(0), QStringLiteral("Página 1 de 1"));
    EXPECT_EQ(bar->texts().value(1), QStringLiteral("Línea 2"));
    DocumentWindow* first = e.doc();
    // A second document, loaded last, then closed: the bar serves the one left open.
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbNo});
    e.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(e.doc(), first);
    e.menu({"mnuFile", "mnuFile_Close"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.doc() == first; }));
    QApplication::processEvents();
    EXPECT_EQ(bar->control(), first->WpTextControl1());
    EXPECT_EQ(bar->texts().value(1), QStringLiteral("Línea 2"));
    // The last one closed: nothing of it stays on the bar.
    e.menu({"mnuFile", "mnuFile_Close"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.frame->documents().isEmpty(); }));
    QApplication::processEvents();
    for (const QString& t : bar->texts())
        EXPECT_EQ(t, QString());
    EXPECT_FALSE(e.frame->WpButtonBar1()->isEnabled());
    // Nor do the toolbar's document buttons act on it.
    for (const char* key :
         {"Save", "Cut", "Copy", "Paste", "Delete", "Print", "PrintPreview", "Find", "Undo", "Redo"})
        EXPECT_FALSE(e.frame->toolbarButton(QString::fromLatin1(key))->isEnabled()) << key;
}

// Two letters open, the caret on another line and column in each: a letter brought to the front
// through "Ventana" has the status bar tell its own place, never the place of the letter that was
// in front before, and the bar goes on following the caret there; the formatting bar acts on it.
TEST(EditorUser, TheStatusBarTellsThePlaceOfTheLetterBroughtToTheFrontThroughTheWindowMenu) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Señor Juez:"));
    e.key(Qt::Key_Return);
    e.type(QStringLiteral("Vengo a"));
    e.key(Qt::Key_Return);
    e.type(QStringLiteral("contestar"));
    DocumentWindow* first = e.doc();
    e.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(e.doc(), first);
    DocumentWindow* second = e.doc();
    e.type(QStringLiteral("Sr. Pérez García"));
    wordproc::WpStatusBar* bar = e.frame->WpStatusBar1();
    ASSERT_EQ(bar->texts().mid(1, 2), QStringList({QStringLiteral("Línea 1"), QStringLiteral("Col 17")}));

    struct Step {
        const char* item;
        DocumentWindow* front;
        const char* line;
        const char* column;
    };
    for (const Step& s : {Step{"mnuWindow_List(1)", first, "Línea 3", "Col 10"},
                          Step{"mnuWindow_List(2)", second, "Línea 1", "Col 17"},
                          Step{"mnuWindow_List(1)", first, "Línea 3", "Col 10"}}) {
        SCOPED_TRACE(s.item);
        e.menu({"mnuWindow", s.item});
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.doc() == s.front; }));
        QApplication::processEvents();
        EXPECT_EQ(bar->texts().mid(1, 2),
                  QStringList({QString::fromUtf8(s.line), QString::fromUtf8(s.column)}));
    }
    // The caret moved in the letter in front: the bar follows it.
    e.key(Qt::Key_Up);
    e.key(Qt::Key_Home);
    EXPECT_EQ(bar->texts().mid(1, 2), QStringList({QStringLiteral("Línea 2"), QStringLiteral("Col 1")}));
    // The formatting bar, shared as the status bar is, changes the letter in front too.
    e.key(Qt::Key_A, Qt::ControlModifier);
    auto* bold = e.frame->WpButtonBar1()->findChild<QToolButton*>(QStringLiteral("bold"));
    ASSERT_TRUE(bold);
    edtest::clickAt(bold);
    auto boldAt = [](DocumentWindow* d, int position) {
        QTextCursor c(d->WpTextControl1()->document());
        c.setPosition(position);
        return c.charFormat().fontWeight() >= QFont::DemiBold;
    };
    EXPECT_TRUE(boldAt(first, 3)) << "the letter in front";
    EXPECT_FALSE(boldAt(second, 3)) << "the letter behind";
    for (DocumentWindow* d : e.frame->documents())
        d->DirtyFlag = false;
}

// ---- the panels on a small screen ------------------------------------------------------------------

TEST(EditorUser, EveryButtonOfThePanelsCanBeReachedAndPressedOnASmallScreen) {
    TestFirm firm;
    workForACase(firm);
    Editor e;
    struct Panel {
        const char* ribbonButton;
        const char* panel;
        std::vector<const char*> buttons; // the last one closes the panel
    } panels[] = {
        {"1", "Frame2", {"XPButton3", "XPButton1", "XPButton2"}},
        {"6", "xpFrame1", {"XPButton9", "XPButton11", "XPButton12", "XPButton10", "XPButton13", "XPButton8"}},
        {"10", "Frame1", {"XPButton6", "XPButton4", "XPButton5"}},
        {"9", "xpFrame2", {"XPButton14"}}};
    for (const QSize screen : {QSize(1280, 800), QSize(1200, 860), QSize(1024, 700)}) {
        e.frame->showNormal();
        e.frame->setGeometry(QRect(QPoint(0, 0), screen));
        QApplication::processEvents();
        for (const Panel& p : panels) {
            SCOPED_TRACE(std::string(p.panel) + " at " + std::to_string(screen.width()) + "x" +
                         std::to_string(screen.height()));
            e.ribbon(p.ribbonButton);
            QWidget* panel = e.in<QWidget>(p.panel);
            ASSERT_TRUE(panel->isVisible());
            const QRect area = e.text()->viewport()->geometry();
            for (const char* name : p.buttons) {
                auto* button = e.in<QWidget>(name);
                auto inView = [&] {
                    const QRect r(button->mapTo(e.text(), QPoint(0, 0)), button->size());
                    const QRect inPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
                    return area.contains(r) && panel->rect().contains(inPanel);
                };
                // Out of sight: the panel's scroll bar brings it in, page by page.
                auto* scroll = panel->findChild<QScrollBar*>();
                for (int page = 0; page < 10 && !inView() && scroll && scroll->isVisible(); ++page)
                    QTest::mouseClick(scroll, Qt::LeftButton, {},
                                      QPoint(scroll->width() / 2, scroll->height() - 25));
                EXPECT_TRUE(inView())
                    << name << " text " << e.text()->width() << "x" << e.text()->height() << " view "
                    << area.y() << "+" << area.height() << " panel " << panel->y() << "+" << panel->height()
                    << " bar " << (scroll ? scroll->isVisible() : -1) << " frame " << e.frame->width() << "x"
                    << e.frame->height();
                if (!inView()) continue;
                QSignalSpy clicked(qobject_cast<qkxp::XPButton*>(button), &qkxp::XPButton::Click);
                e.press(name);
                EXPECT_EQ(clicked.count(), 1) << name;
            }
            EXPECT_FALSE(panel->isVisible()); // its "Salir" closed it
        }
    }
    e.doc()->DirtyFlag = false;
}

// ---- document windows out of their maximised state ------------------------------------------------

// The click on a restore button of the maximised document's controls at the right of the menu bar.
static void clickRestoreButton(QMenuBar* bar) {
    QWidget* controls = bar->cornerWidget(Qt::TopRightCorner);
    ASSERT_TRUE(controls && controls->isVisible());
    QStyleOptionComplex opt;
    opt.initFrom(controls);
    opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const QRect restore =
        controls->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiNormalButton, controls);
    edtest::clickAt(controls, restore.center());
}

// A document opens maximised; restored, it is a window the user can work in, within the frame's
// area, and the Window menu's cascade gives each document such a size too.
TEST(EditorUser, ARestoredDocumentWindowIsOneToWorkIn) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Texto del escrito"));
    auto* sub = qobject_cast<QMdiSubWindow*>(e.doc()->parentWidget());
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->isMaximized());
    // Its icon, shown at the menu bar's left while maximised, is a document's, not the toolkit's.
    EXPECT_FALSE(sub->windowIcon().isNull());
    clickRestoreButton(e.frame->menuBar());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sub->isMaximized(); }));
    QApplication::processEvents();
    const QRect area(QPoint(0, 0), e.frame->mdiArea()->viewport()->size());
    auto workable = [&](QMdiSubWindow* w) {
        return area.contains(w->geometry()) && w->width() >= area.width() / 2 &&
               w->height() >= area.height() / 2;
    };
    EXPECT_TRUE(workable(sub)) << sub->width() << "x" << sub->height() << " in " << area.width() << "x"
                               << area.height();
    EXPECT_GE(e.text()->height(), area.height() / 3);
    EXPECT_EQ(e.text()->text(), QStringLiteral("Texto del escrito"));

    e.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(e.frame->documents().size(), 2);
    e.menu({"mnuWindow", "mnuWindow_Cascade"});
    for (QMdiSubWindow* w : e.frame->mdiArea()->subWindowList()) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_TRUE(workable(w)) << w->width() << "x" << w->height();
    }
}

// The Window menu lists the open documents under their titles, the active one marked; a click on
// one brings it to the front.
TEST(EditorUser, TheWindowMenuListsTheOpenDocumentsAndBringsOneToTheFront) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Primero"));
    const QString path = firm.dir.filePath(QStringLiteral("primero.rtf"));
    e.saveAs(path);
    DocumentWindow* first = e.doc();
    e.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(e.doc(), first);
    QMenu* window = e.doc()->menu(QStringLiteral("mnuWindow"));
    ASSERT_TRUE(window);
    QStringList listed;
    auto readList = [&] {
        listed.clear();
        for (QAction* a : window->actions())
            if (a->objectName().startsWith(QLatin1String("mnuWindow_List(")) && !a->isSeparator() &&
                a->isVisible())
                listed << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    };
    // Opened and closed again with Escape: what the user reads.
    e.menu({"mnuWindow"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }));
    readList();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(listed,
              QStringList({QStringLiteral("&1 ") + path.toUpper(), QStringLiteral("&2 Sin Titulo *")}));
    e.menu({"mnuWindow", "mnuWindow_List(1)"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.doc() == first; }));
    EXPECT_EQ(e.text()->text(), QStringLiteral("Primero"));
    EXPECT_EQ(e.frame->documents().size(), 2);
}

// ---- replacing every occurrence ----------------------------------------------------------------------

// "Reemplazar todo" says how many it replaced, in the singular for one, and the replacement can be
// undone from the toolbar's button: it is enabled as soon as there is something to undo, also
// when the caret did not move.
TEST(EditorUser, ReplacingEveryOccurrenceSaysHowManyAndCanBeUndoneFromTheToolbar) {
    TestFirm firm;
    const QString path = firm.dir.filePath(QStringLiteral("demanda.rtf"));
    const QString original = QStringLiteral("El actor reclama. El actor pide.");
    {
        wordproc::WpTextControl source;
        source.setText(original);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source.saveToBytes(wordproc::WpFormatRtf));
    }
    Editor e;
    host::FileDialogs::scriptAnswers({path});
    e.menu({"mnuFile", "mnuFile_Open"});
    ASSERT_EQ(e.text()->text(), original);
    QAction* undo = e.frame->toolbarButton(QStringLiteral("Undo"));
    ASSERT_FALSE(undo->isEnabled()); // a document just opened has nothing to undo
    e.menu({"mnuEdit", "mnuEdit_Replace"});
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("wordproc::WpFindDialog") && w->isVisible()) dialog = w;
    ASSERT_TRUE(dialog);
    auto* what = dialog->findChild<QLineEdit*>(QStringLiteral("findWhat"));
    auto* with = dialog->findChild<QLineEdit*>(QStringLiteral("replaceWith"));
    auto* all = dialog->findChild<QPushButton*>(QStringLiteral("replaceAll"));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(what && with && all && message);

    struct Case {
        const char* what;
        const char* with;
        const char* said;
        const char* text;
    };
    const Case cases[] = {
        {"actor", "demandado", "Se reemplazaron 2 apariciones.", "El demandado reclama. El demandado pide."},
        {"reclama", "contesta", "Se reemplazó 1 aparición.", "El demandado contesta. El demandado pide."},
        {"perito", "testigo", "No se encontró \"perito\".", "El demandado contesta. El demandado pide."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeInto(what, QString::fromUtf8(c.what));
        typeInto(with, QString::fromUtf8(c.with));
        edtest::clickAt(all);
        EXPECT_EQ(message->text(), QString::fromUtf8(c.said));
        EXPECT_EQ(e.text()->text(), QString::fromUtf8(c.text));
    }
    // Undone from the toolbar, one replacement at a time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo->isEnabled(); }));
    dialog->hide();
    edtest::clickAt(e.frame->Toolbar1()->widgetForAction(undo));
    EXPECT_EQ(e.text()->text(), QStringLiteral("El demandado reclama. El demandado pide."));
    edtest::clickAt(e.frame->Toolbar1()->widgetForAction(undo));
    EXPECT_EQ(e.text()->text(), original);
    e.doc()->DirtyFlag = false;
}

// ---- the menu bar -------------------------------------------------------------------------------------

// Every document window shows its menus on the frame's menu bar with the same item widths: the
// one opened with the editor, a new one, and each again when it is brought back to the front.
TEST(EditorUser, TheMenuBarLooksTheSameForEveryDocumentWindow) {
    TestFirm firm;
    Editor e;
    QMenuBar* bar = e.frame->menuBar();
    auto widths = [bar] {
        QList<int> w;
        for (QAction* a : bar->actions())
            w << bar->actionGeometry(a).width();
        return w;
    };
    QApplication::processEvents();
    const QList<int> first = widths();
    ASSERT_EQ(first.size(), 9);
    e.key(Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(widths(), first) << "a new document";
    e.menu({"mnuWindow", "mnuWindow_List(1)"});
    QApplication::processEvents();
    EXPECT_EQ(widths(), first) << "the first document again";
    e.menu({"mnuWindow", "mnuWindow_List(2)"});
    QApplication::processEvents();
    EXPECT_EQ(widths(), first) << "the second document again";
}

// ---- an empty document ---------------------------------------------------------------------------------

// The menus that look at a field at the caret open on an empty document, and at the end of one,
// without a complaint of the text engine in the log.
TEST(EditorUser, TheMenusOpenOnAnEmptyDocumentWithoutWarnings) {
    TestFirm firm;
    Editor e;
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
        });
    auto openAndClose = [&](const char* name) {
        e.menu({name});
        QMenu* m = e.doc()->menu(QString::fromLatin1(name));
        ASSERT_TRUE(QTest::qWaitFor([m] { return m->isVisible(); })) << name;
        QTest::keyClick(m, Qt::Key_Escape);
        QApplication::processEvents();
    };
    openAndClose("mnuInsert");
    openAndClose("mnuEdit");
    e.type(QStringLiteral("Fin"));
    openAndClose("mnuInsert");
    openAndClose("mnuEdit");
    qInstallMessageHandler(previous);
    QStringList rangeWarnings;
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("out of range"))) rangeWarnings << w;
    EXPECT_TRUE(rangeWarnings.isEmpty()) << qPrintable(rangeWarnings.join(QLatin1Char('\n')));
    e.doc()->DirtyFlag = false;
}

// ---- recent documents ---------------------------------------------------------------------------------

// A recent document that is already open is brought to the front, changes and all, instead of a
// second copy of its file that would not have them.
TEST(EditorUser, ARecentDocumentAlreadyOpenComesToTheFront) {
    TestFirm firm;
    Editor e;
    e.type(QStringLiteral("Contesta demanda"));
    const QString path = firm.dir.filePath(QStringLiteral("contesta.rtf"));
    e.saveAs(path);
    e.type(QStringLiteral(", con reserva"));
    DocumentWindow* open = e.doc();
    e.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(e.doc(), open);
    // Archivo, then its first recent document.
    ASSERT_TRUE(edtest::clickMenu(e.frame->menuBar(),
                                  [&e](const QString& n) -> QAction* {
                                      if (QAction* a = e.doc()->item(n)) return a;
                                      for (QAction* a : e.doc()->menu(QStringLiteral("mnuFile"))->actions())
                                          if (a->objectName() == n) return a;
                                      return nullptr;
                                  },
                                  {"mnuFile", "mnuRecentFile(1)"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.doc() == open; }));
    EXPECT_EQ(e.frame->documents().size(), 2);
    EXPECT_EQ(e.text()->text(), QStringLiteral("Contesta demanda, con reserva"));
    for (DocumentWindow* d : e.frame->documents())
        d->DirtyFlag = false;
}

// ---- the panels' caption bars -------------------------------------------------------------------------

// On a low screen a panel's controls scroll under its caption bar, which stays as it was: a
// control scrolled up is cut off at the bar instead of being painted over the caption.
TEST(EditorUser, AScrolledPanelKeepsItsCaptionBar) {
    TestFirm firm;
    workForACase(firm);
    Editor e;
    e.frame->showNormal();
    e.frame->setGeometry(QRect(0, 0, 1024, 600));
    QApplication::processEvents();
    for (const auto& [button, name] : {std::pair{"1", "Frame2"}, {"6", "xpFrame1"}, {"10", "Frame1"}}) {
        SCOPED_TRACE(name);
        e.ribbon(button);
        auto* panel = e.in<widgets::XpFrame>(name);
        ASSERT_TRUE(panel && panel->isVisible());
        auto* scroll = panel->findChild<QScrollBar*>();
        ASSERT_TRUE(scroll && scroll->isVisible()) << "the panel does not scroll at 1024x600";
        const QRect caption(0, 0, scroll->x(), panel->clientArea().top());
        const QImage before = panel->grab(caption).toImage();
        for (int page = 0; page < 20 && scroll->value() < scroll->maximum(); ++page)
            QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(scroll->width() / 2, scroll->height() - 25));
        ASSERT_EQ(scroll->value(), scroll->maximum());
        EXPECT_EQ(panel->grab(caption).toImage(), before);
        // Scrolled back, the controls are where they were.
        for (int page = 0; page < 20 && scroll->value() > 0; ++page)
            QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(scroll->width() / 2, 25));
        EXPECT_EQ(scroll->value(), 0);
        e.press(qstrcmp(name, "Frame2") == 0     ? "XPButton2"
                : qstrcmp(name, "xpFrame1") == 0 ? "XPButton8"
                                                 : "XPButton5");
    }
    e.doc()->DirtyFlag = false;
}

// ---- writings and the close question -------------------------------------------------------------------

// A text just stored as a writing of the case closes without a question: it is kept where the
// user put it. Changed afterwards, the question says that its "Sí" saves to a file and that the
// writing in the case folder stays as it was; stored again, it closes without a question.
TEST(EditorUser, TheCloseQuestionAgreesWithWhereTheWritingIsStored) {
    TestFirm firm;
    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.ClienteActual = QStringLiteral("7");
    ctx.ExpedienteActual = 12;
    ctx.NumExpedienteActual = QStringLiteral("1234");
    ctx.AutosActual = QStringLiteral("Peña c/ Gómez");
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
    Editor e;
    e.type(QStringLiteral("Contesta traslado"));
    e.ribbon("1");
    e.press("XPButton3"); // "Nuevo Escrito"
    host::MessageBoxes::clearShown();
    e.press("XPButton1"); // "Guardar"
    ASSERT_EQ(firm.value(QStringLiteral("select detalle2 from Escritos")).toString(),
              QStringLiteral("Contesta traslado"));
    e.press("XPButton2"); // "Salir"
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.frame->documents().isEmpty(); }));

    // The writing opened again from the case's list, in a new document of the frame's own menu,
    // and changed.
    ASSERT_TRUE(edtest::clickMenu(e.frame->menuBar(),
                                  [&e](const QString& n) -> QAction* {
                                      for (QAction* top : e.frame->menuBar()->actions()) {
                                          if (top->menu() && top->menu()->objectName() == n) return top;
                                          if (top->menu())
                                              for (QAction* a : top->menu()->actions())
                                                  if (a->objectName() == n) return a;
                                      }
                                      return nullptr;
                                  },
                                  {"mnuFile", "mnuFile_New"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.doc() != nullptr; }));
    e.ribbon("8");
    app::testing::clickRow(e.in<widgets::DataGrid>("DataGrid1"), 0);
    ASSERT_EQ(e.text()->text(), QStringLiteral("Contesta traslado"));
    e.focusText();
    e.key(Qt::Key_End, Qt::ControlModifier);
    e.type(QStringLiteral(" en término"));
    const QString caption = e.doc()->windowTitle();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    const QString asked = shownmessages::at(0).text;
    EXPECT_EQ(asked, editor::closeQuestion(caption, editor::StoredAs::Writing));
    EXPECT_TRUE(asked.contains(QStringLiteral("en un archivo"))) << qPrintable(asked);
    EXPECT_TRUE(asked.contains(QStringLiteral("carpeta del cliente queda como estaba"))) << qPrintable(asked);
    ASSERT_EQ(e.frame->documents().size(), 1); // Cancel kept it

    // Stored over the writing: closing asks nothing, and the case has the change.
    e.ribbon("1");
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes}); // "Esta por modificar el escrito ¿Continua?"
    e.press("XPButton1");
    EXPECT_EQ(firm.value(QStringLiteral("select detalle2 from Escritos")).toString(),
              QStringLiteral("Contesta traslado en término"));
    e.press("XPButton2");
    host::MessageBoxes::clearShown();
    e.menu({"mnuFile", "mnuFile_Close"});
    QApplication::processEvents();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.frame->documents().isEmpty(); }));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Escritos")).toInt(), 1);
}

// Two copies of the program on one data folder, each with the same writing of a case open. While
// this user works on it, the other copy stores a change of it, or another window of this copy lists
// another client's writings. This user's "Guardar" changes the writing the editor shows, and stores
// what this user changed (the text, or the note beside it): what the other copy stored in the rest
// stays, and the editor then shows the writing as stored.
TEST(EditorUser, ASavedWritingKeepsWhatAnotherCopyStoredAndIsTheWritingShown) {
    struct Case {
        const char* name;
        bool typeText; // this user types into the text (else into the note beside it)
        const char* elsewhere;
        const char* stored; // the second writing's text and note, and the other client's
        const char* shown;  // the editor's text and note afterwards
        const char* rich;   // what the second writing's rich text holds
    };
    const char* const theirText =
        "update Escritos set detalle = '{\\rtf1\\ansi Texto de la otra copia\\par}', "
        "detalle2 = 'Texto de la otra copia' where detalle2 = 'Contesta demanda'";
    const char* const theirNote =
        "update Escritos set notasalmargen = 'nota de la otra copia' where detalle2 = "
        "'Contesta demanda'";
    const Case cases[] = {
        {"text here, note there", true, theirNote, "Contesta demanda en término|nota de la otra copia;Ajena|",
         "Contesta demanda en término|nota de la otra copia", "Contesta demanda en t"},
        {"note here, text there", false, theirText, "Texto de la otra copia|vence el 5;Ajena|",
         "Texto de la otra copia|vence el 5", "Texto de la otra copia"},
        {"another client's writings listed", true, nullptr, "Contesta demanda en término|;Ajena|",
         "Contesta demanda en término|", "Contesta demanda en t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFirm firm;
        for (const auto& [client, text] :
             {std::pair{"7", "Primera"}, {"7", "Contesta demanda"}, {"8", "Ajena"}})
            firm.exec(QStringLiteral(
                          "insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2) "
                          "values ('Escritos', ?, '12', '2025-05-02', ?, ?)"),
                      {QString::fromLatin1(client),
                       QStringLiteral("{\\rtf1\\ansi %1\\par}").arg(QString::fromLatin1(text)),
                       QString::fromLatin1(text)});
        auto& ctx = app::context();
        ctx.ContextoCliente = 1;
        ASSERT_TRUE(data::ReopenRecordset(
                        firm.env->rsescrito(),
                        QStringLiteral("select * from Escritos where idcuenta = '7' order by fecha"))
                        .ok());
        Editor e;
        e.ribbon("8");
        app::testing::clickRow(e.in<widgets::DataGrid>("DataGrid1"), 1);
        ASSERT_EQ(e.text()->text().toStdString(), "Contesta demanda");
        if (c.typeText) {
            e.focusText();
            e.key(Qt::Key_End, Qt::ControlModifier);
            e.type(QStringLiteral(" en término"));
        } else {
            auto* note = e.in<QPlainTextEdit>("Text3");
            ASSERT_TRUE(note);
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("vence el 5"));
        }
        if (c.elsewhere) {
            data::DataEnvironment other;
            ASSERT_TRUE(
                other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly)
                    .ok());
            ASSERT_TRUE(other.execute(QString::fromUtf8(c.elsewhere)).ok());
        } else {
            ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito(),
                                              QStringLiteral("select * from Escritos where idcuenta = '8'"))
                            .ok());
        }
        e.ribbon("1");
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes}); // "Esta por modificar el escrito ¿Continua?"
        e.press("XPButton1");
        EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "Esta por modificar el escrito ¿Continua?");
        EXPECT_EQ(
            firm.value(QStringLiteral("select group_concat(detalle2 || '|' || coalesce(notasalmargen, ''), "
                                      "';') from (select * from Escritos where detalle2 <> 'Primera' "
                                      "order by idcuenta)"))
                .toString()
                .toStdString(),
            c.stored);
        EXPECT_EQ(firm.value(QStringLiteral("select instr(detalle, ?) > 0 from Escritos where idcuenta = '7' "
                                            "and detalle2 <> 'Primera'"),
                             {QString::fromUtf8(c.rich)})
                      .toInt(),
                  1)
            << "the rich text holds \"" << c.rich << "\"";
        auto* note = e.in<QPlainTextEdit>("Text3");
        ASSERT_TRUE(note);
        EXPECT_EQ((e.text()->text() + QLatin1Char('|') + note->toPlainText()).toStdString(), c.shown);
    }
}

// Two copies of the program on one data folder, each with the same writing of a case open, and each
// user adds a paragraph (or writes in the note beside it). The other copy stores first; this user's
// "Guardar" then says that the writing was changed meanwhile, and this user keeps their own text,
// takes the other copy's, or stores nothing; the editor then shows what is stored (on Cancelar, the
// user's own text, still to be stored). Neither paragraph is lost without the user knowing.
TEST(EditorUser, AWritingBothCopiesChangedIsNeverOverwrittenSilently) {
    struct Case {
        const char* name;
        bool text; // both changed the text (else the note beside it)
        host::MsgResult answer;
        const char* stored; // the writing's plain text and note afterwards
        const char* shown;  // the editor's text and note afterwards
    };
    const Case cases[] = {
        {"keep mine", true, host::vbYes, "Contesta demanda\nPárrafo de esta copia|",
         "Contesta demanda\nPárrafo de esta copia|"},
        {"take the other", true, host::vbNo, "Contesta demanda\nPárrafo de la otra copia|",
         "Contesta demanda\nPárrafo de la otra copia|"},
        {"cancel", true, host::vbCancel, "Contesta demanda\nPárrafo de la otra copia|",
         "Contesta demanda\nPárrafo de esta copia|"},
        {"the note: keep mine", false, host::vbYes, "Contesta demanda|vence el 5",
         "Contesta demanda|vence el 5"},
        {"the note: take the other", false, host::vbNo, "Contesta demanda|vence el 9",
         "Contesta demanda|vence el 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFirm firm;
        firm.exec(
            QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2) "
                           "values ('Escritos', '7', '12', '2025-05-02', ?, 'Contesta demanda')"),
            {QStringLiteral("{\\rtf1\\ansi Contesta demanda\\par}")});
        app::context().ContextoCliente = 1;
        ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito(),
                                          QStringLiteral("select * from Escritos where idcuenta = '7'"))
                        .ok());
        Editor e;
        e.ribbon("8");
        app::testing::clickRow(e.in<widgets::DataGrid>("DataGrid1"), 0);
        ASSERT_EQ(e.text()->text().toStdString(), "Contesta demanda");
        if (c.text) {
            e.focusText();
            e.key(Qt::Key_End, Qt::ControlModifier);
            e.key(Qt::Key_Return);
            e.type(QStringLiteral("Párrafo de esta copia"));
        } else {
            auto* note = e.in<QPlainTextEdit>("Text3");
            ASSERT_TRUE(note);
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("vence el 5"));
        }
        {
            // The other copy stores its own change of the same writing, as its editor writes it.
            data::DataEnvironment other;
            ASSERT_TRUE(
                other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly)
                    .ok());
            wordproc::WpTextControl theirs;
            theirs.setText(QStringLiteral("Contesta demanda\nPárrafo de la otra copia"));
            ASSERT_TRUE(
                other
                    .execute(c.text ? QStringLiteral("update Escritos set detalle = ?, detalle2 = ?")
                                    : QStringLiteral("update Escritos set notasalmargen = 'vence el 9'"),
                             c.text
                                 ? QVariantList{editor::widenRtf(theirs.saveToBytes(wordproc::WpFormatRtf)),
                                                theirs.text()}
                                 : QVariantList{})
                    .ok());
        }
        e.ribbon("1");
        host::MessageBoxes::clearShown();
        // "Esta por modificar el escrito ¿Continua?", then what to do with the other copy's change.
        host::MessageBoxes::scriptAnswers({host::vbYes, c.answer});
        e.press("XPButton1");
        const QStringList asked = TestFirm::shownTexts();
        ASSERT_EQ(asked.size(), 2) << asked.join('|').toStdString();
        EXPECT_TRUE(asked[1].contains(c.text ? QStringLiteral("en el texto del escrito")
                                             : QStringLiteral("en la nota del escrito")))
            << asked[1].toStdString();
        EXPECT_EQ(firm.value(QStringLiteral("select replace(detalle2, char(13), '') || '|' || "
                                            "coalesce(notasalmargen, '') from Escritos"))
                      .toString()
                      .toStdString(),
                  c.stored);
        auto* note = e.in<QPlainTextEdit>("Text3");
        ASSERT_TRUE(note);
        EXPECT_EQ((e.text()
                       ->text()
                       .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                       .remove(QLatin1Char('\r')) +
                   QLatin1Char('|') + note->toPlainText())
                      .toStdString(),
                  c.shown);
    }
}

// A writing brought over from the old system with its plain copy only (no rich text, or an empty
// one) opens showing that text, unchanged: the user sees what the writing says, and a "Guardar"
// cannot store an empty page over it unawares.
TEST(EditorUser, AWritingWithOnlyItsPlainCopyOpensShowingIt) {
    for (const char* rich : {"null", "''"}) {
        SCOPED_TRACE(rich);
        TestFirm firm;
        firm.exec(
            QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2, "
                           "autos) values ('Escritos', '7', '12', '2019-05-02', %1, ?, 'Peña c/ Gómez')")
                .arg(QString::fromLatin1(rich)),
            {QStringLiteral("Solicita se fije audiencia.\r\nProveer de conformidad.")});
        auto& ctx = app::context();
        ctx.ContextoCliente = 1;
        ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
        Editor e;
        e.ribbon("8");
        app::testing::clickRow(e.in<widgets::DataGrid>("DataGrid1"), 0);
        EXPECT_EQ(e.text()->text(), QStringLiteral("Solicita se fije audiencia.\r\nProveer de conformidad."));
        // Put in place as a loaded writing: nothing to undo, and Ctrl+Z does not take it out.
        QApplication::processEvents();
        EXPECT_FALSE(e.frame->toolbarButton(QStringLiteral("Undo"))->isEnabled());
        e.focusText();
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.text()->text(), QStringLiteral("Solicita se fije audiencia.\r\nProveer de conformidad."));
        host::MessageBoxes::clearShown();
        e.menu({"mnuFile", "mnuFile_Close"});
        QApplication::processEvents();
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    }
}

// ---- letters: paragraphs within the margins, pictures typed over, Word 97-2003 ---------------------

namespace {

const char* const kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The closing words of each paragraph of the writing below, which a page cut at the margin lost.
QStringList writingEndings() {
    QStringList endings;
    for (int i = 1; i <= 12; ++i)
        endings << QStringLiteral("intereses y costas de este proceso %1").arg(i);
    return endings;
}

// A writing as Word saves it: a heading in Word's "heading 1" style, which keeps its lines together
// (and with the next paragraph), and long paragraphs that keep their lines together of their own.
QByteArray writingWithKeptLines() {
    QByteArray body = "<w:p><w:pPr><w:pStyle w:val=\"Ttulo1\"/></w:pPr><w:r><w:t>PROMUEVE DEMANDA POR COBRO "
                      "DE PESOS CONTRA JUAN PEREZ Y SOLICITA EMBARGO PREVENTIVO SOBRE SUS BIENES</w:t></w:r>"
                      "</w:p>";
    for (const QString& ending : writingEndings())
        body += "<w:p><w:pPr><w:keepLines/><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>Que en legal tiempo y "
                "forma vengo a promover demanda por cobro de pesos contra el senor Juan Perez, por la suma "
                "de pesos cien mil, conforme a los hechos y al derecho que a continuacion expongo, con mas "
                "sus " +
                ending.toUtf8() + "</w:t></w:r></w:p>";
    const QByteArray styles =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles ") + kWordNs +
        "><w:style w:type=\"paragraph\" w:styleId=\"Ttulo1\"><w:name w:val=\"heading "
        "1\"/><w:pPr><w:keepNext/>"
        "<w:keepLines/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
    const QByteArray document =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kWordNs + "><w:body>" + body +
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
        "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";
    return wordproc::writeZip({{QStringLiteral("word/document.xml"), document, true},
                               {QStringLiteral("word/styles.xml"), styles, true}});
}

// The words of a PDF as poppler reads them: each with the right end of its box, in points, and
// the right margin of its page.
struct PdfWords {
    QStringList words;
    QList<double> rightEnds;
    double pageWidth = 0;
};
PdfWords wordsOfPdf(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    PdfWords out;
    if (!testtime::ended(p)) return out;
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
    out.pageWidth = page.match(xml).captured(1).toDouble();
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out.rightEnds << m.captured(1).toDouble();
        out.words << m.captured(2);
    }
    return out;
}

// Whether the PDF holds every word of the writing within the one-inch margins of its pages.
void expectWholeWithinMargins(const QString& pdf, const char* what) {
    const PdfWords found = wordsOfPdf(pdf);
    ASSERT_GT(found.pageWidth, 0) << what << ": pdftotext read nothing";
    const double margin = found.pageWidth - 72.0 + 1.0; // a point for the rounding of the boxes
    for (int i = 0; i < found.words.size(); ++i) {
        EXPECT_LE(found.rightEnds[i], margin) << what << ": \"" << found.words[i].toStdString() << "\"";
    }
    const QString text = found.words.join(QLatin1Char(' '));
    for (const QString& ending : writingEndings())
        EXPECT_TRUE(text.contains(ending)) << what << ": no \"" << ending.toStdString() << "\"";
}

// Dark pixels of the editor's view between the right margin and the paper's edge (the last letter
// of a justified line may reach a pixel or two past it; the sheet's grey edges are lighter than
// letters), with the dark pixels of the text between the margins (some, or the view showed no
// text at all).
std::pair<int, int> darkOnScreen(wordproc::WpTextControl* t) {
    QApplication::processEvents();
    const QImage shot = t->viewport()->grab().toImage();
    const auto viewX = [t](double layoutX) {
        return t->viewport()->mapFromGlobal(QPoint(int(std::lround(t->viewXOfLayout(layoutX))), 0)).x();
    };
    const wordproc::WpPageSetup& p = t->pageSetup();
    const int left = viewX(wordproc::twipsToLayout(p.marginL));
    const int margin = viewX(wordproc::twipsToLayout(p.width - p.marginR)) + 4;
    const int edge = std::min(shot.width(), viewX(wordproc::twipsToLayout(p.width)) - 4);
    std::pair<int, int> dark{0, 0};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = std::max(0, left); x < edge; ++x)
            if (qGray(shot.pixel(x, y)) < 80) ++(x >= margin ? dark.first : dark.second);
    return dark;
}

// Every paragraph of the writing wraps, and keeps its lines together where the format can say so.
void expectWrappedParagraphs(wordproc::WpTextControl* t, bool keptLines, const char* what) {
    int paragraphs = 0;
    for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next()) {
        if (!b.text().contains(QStringLiteral("costas de este proceso"))) continue;
        ++paragraphs;
        EXPECT_GT(b.layout()->lineCount(), 1) << what << ": " << b.text().toStdString();
        EXPECT_FALSE(b.blockFormat().nonBreakableLines()) << what;
        EXPECT_EQ(b.blockFormat().boolProperty(wordproc::kKeepLinesProperty), keptLines) << what;
    }
    EXPECT_EQ(paragraphs, writingEndings().size()) << what;
}

} // namespace

// A lawyer opens a writing from Word whose heading style and paragraphs keep their lines together:
// on the screen, in the PDF it exports and on the printed pages every paragraph wraps at the margin
// and ends with its last words (the page cut them off); saved again in each format that has
// keep-lines-together, the file says so and the writing opens again wrapped; as a web page it is
// plain paragraphs, no preformatted text.
TEST(EditorUser, AWritingThatKeepsItsLinesTogetherWrapsOnTheScreenInThePdfAndInPrint) {
    TestFirm firm;
    const QString word = firm.dir.filePath(QStringLiteral("Demanda.docx"));
    writeFile(word, writingWithKeptLines());
    Editor e;
    host::FileDialogs::scriptAnswers({word});
    e.menu({"mnuFile", "mnuFile_Open"});
    ASSERT_TRUE(e.doc());
    ASSERT_EQ(QFileInfo(e.doc()->filePath()).fileName(), QStringLiteral("Demanda.docx"));
    DocumentWindow* writing = e.doc();
    wordproc::WpTextControl* t = e.text();
    expectWrappedParagraphs(t, true, "opened");
    const auto [beyondMargin, text] = darkOnScreen(t);
    EXPECT_EQ(beyondMargin, 0);
    EXPECT_GT(text, 0);

    const QString pdf = firm.dir.filePath(QStringLiteral("Demanda.pdf"));
    host::FileDialogs::scriptAnswers({pdf});
    e.menu({"mnuFile", "mnuFile_Export"});
    expectWholeWithinMargins(pdf, "exported");

    const QString printed = firm.dir.filePath(QStringLiteral("impreso.pdf"));
    wordproc::WpTextControl::setPrintToFile(printed);
    editor::scriptPrinterAnswers({editor::PrintChoice{}});
    e.menu({"mnuFile", "mnuFile_Print"});
    wordproc::WpTextControl::setPrintToFile(QString());
    editor::scriptPrinterAnswers({});
    expectWholeWithinMargins(printed, "printed");

    const struct {
        const char* name;
        const char* saysKeep; // what the file holds for it, in the part named
        const char* part;
        bool keeps;
    } saves[] = {
        {"Demanda.rtf", "\\keep", nullptr, true},
        {"Demanda copia.docx", "<w:keepLines/>", "word/document.xml", true},
        {"Demanda.xml", "<w:keepLines/>", nullptr, true},
        {"Demanda.txm", nullptr, nullptr, true},
        {"Demanda.htm", nullptr, nullptr, false},
    };
    for (const auto& save : saves) {
        const QString path = firm.dir.filePath(QString::fromLatin1(save.name));
        e.frame->bringToFront(writing);
        e.saveAs(path);
        QByteArray bytes = readFile(path);
        ASSERT_FALSE(bytes.isEmpty()) << save.name;
        if (save.part) bytes = wordproc::readZip(bytes).entries.value(QString::fromLatin1(save.part));
        if (save.saysKeep) {
            // The word itself, not a longer word it begins (RTF's keep-with-next is \keepn).
            const QRegularExpression mark(QRegularExpression::escape(QString::fromLatin1(save.saysKeep)) +
                                          QStringLiteral("(?![a-z])"));
            EXPECT_EQ(QString::fromLatin1(bytes).count(mark), writingEndings().size() + 1) << save.name;
        }
        EXPECT_FALSE(bytes.contains("<pre")) << save.name;
        EXPECT_FALSE(bytes.contains("white-space:pre")) << save.name;
        DocumentWindow* again = e.frame->FileOpen(path);
        ASSERT_TRUE(again) << save.name;
        expectWrappedParagraphs(again->WpTextControl1(), save.keeps, save.name);
        again->parentWidget()->close();
        QApplication::processEvents();
    }
}

namespace {

// A JPEG of a scanned stamp: noisy enough that its bytes are its own.
QByteArray scannedStamp() {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) * 5 % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return jpeg;
}

// How many times a file holds the picture's bytes: as they are (our format, DOCX, PDF), in hex
// (RTF) or in base 64 (Word XML, a web page), whatever spaces and line breaks stand between.
int timesHeld(QByteArray file, const QByteArray& picture) {
    int times = int(file.count(picture));
    file.replace(' ', "").replace('\n', "").replace('\r', "");
    times += int(file.toLower().count(picture.toHex()));
    times += int(file.count(picture.toBase64()));
    return times;
}

// Clicks the first picture of the writing, as the user does to select it.
void clickPicture(wordproc::WpTextControl* t) {
    QTextDocument* doc = t->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (!run.charFormat().isImageFormat()) continue;
            const QTextImageFormat picture = run.charFormat().toImageFormat();
            const QTextLine line = b.layout()->lineForTextPosition(run.position() - b.position());
            const QPointF origin = doc->documentLayout()->blockBoundingRect(b).topLeft();
            const QPointF middle(origin.x() + line.cursorToX(run.position() - b.position()) +
                                     picture.width() / 2,
                                 origin.y() + line.y() + line.ascent() - picture.height() / 2);
            t->centerOn(middle);
            QApplication::processEvents();
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->mapFromScene(middle));
            return;
        }
    ADD_FAILURE() << "no picture to click";
}

} // namespace

// A letter with a scan: the user clicks the scan and types over it, or clicks it and begins a new
// paragraph after it. Saved in every format, the file holds the scan's bytes as often as the letter
// shows the scan: never once it was typed over (the typed text took over the picture's format, its
// bytes included, and our own format kept them out of sight).
TEST(EditorUser, TextTypedOverOrAfterAPictureCarriesNoneOfItsBytes) {
    TestFirm firm;
    const QByteArray stamp = scannedStamp();
    const QString letter = firm.dir.filePath(QStringLiteral("Carta.rtf"));
    writeFile(letter,
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Sello del juzgado: {\\pict\\jpegblip\\picw160"
              "\\pich120\\picwgoal2400\\pichgoal1800 " +
                  stamp.toHex() + "} recibido.\\par Saludo a usted atentamente.\\par}");
    const struct {
        const char* what;
        std::vector<Qt::Key> keysBefore; // after the click, before the typing
        int pictures;                    // what the letter shows afterwards
    } cases[] = {
        {"typed over the scan", {}, 0},
        {"typed in a paragraph begun after the scan", {Qt::Key_Right, Qt::Key_Return}, 1},
    };
    for (const auto& c : cases) {
        Editor e;
        host::FileDialogs::scriptAnswers({letter});
        e.menu({"mnuFile", "mnuFile_Open"});
        ASSERT_TRUE(e.doc()) << c.what;
        e.focusText();
        clickPicture(e.text());
        ASSERT_NE(e.text()->selectedObject(wordproc::WpObjectImage), 0) << c.what;
        for (Qt::Key k : c.keysBefore)
            e.key(k);
        e.type(QStringLiteral("Texto"));
        ASSERT_TRUE(e.text()->text().contains(QStringLiteral("Texto"))) << c.what;
        for (const char* name : {"Carta.txm", "Carta copia.rtf", "Carta.docx", "Carta.xml", "Carta.htm"}) {
            const QString path = firm.dir.filePath(QString::fromLatin1(name));
            e.saveAs(path);
            EXPECT_EQ(timesHeld(readFile(path), stamp), c.pictures) << c.what << ": " << name;
        }
        const QString pdf = firm.dir.filePath(QStringLiteral("Carta.pdf"));
        host::FileDialogs::scriptAnswers({pdf});
        e.menu({"mnuFile", "mnuFile_Export"});
        EXPECT_EQ(timesHeld(readFile(pdf), stamp), c.pictures) << c.what << ": Carta.pdf";
        // Opened again, the letter is what the user left.
        DocumentWindow* again = e.frame->FileOpen(firm.dir.filePath(QStringLiteral("Carta.txm")));
        ASSERT_TRUE(again) << c.what;
        EXPECT_TRUE(again->WpTextControl1()->text().contains(QStringLiteral("Texto"))) << c.what;
        EXPECT_EQ(partsOf(again->WpTextControl1()).picture, c.pictures > 0) << c.what;
    }
}

// "Guardar como..." Word 97-2003 on a machine without the office suite that converts it: one box
// says why the letter was not saved (the control's own box came first, saying it again), and the
// letter stays unsaved.
TEST(EditorUser, AWordNinetySevenSaveWithoutItsConverterIsRefusedInOneBox) {
    TestFirm firm;
    wordproc::setOfficeConverter(QString(QLatin1String(""))); // none on this machine
    Editor e;
    e.type(QStringLiteral("Intimo a usted"));
    host::MessageBoxes::setScripted(false);
    host::MessageBoxes::clearShown();
    bool answered = false;
    answerFileDialog(QStringLiteral("Microsoft Word 97-2003 (*.doc)"), firm.dir.path(),
                     QStringLiteral("Carta"), &answered);
    // Every box that comes up is answered, each of them counted below.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    boxes.start(50);
    {
        const testtime::ModalGuard guard;
        e.menu({"mnuFile", "mnuFile_SaveAs"});
    }
    boxes.stop();
    host::MessageBoxes::setScripted(true);
    wordproc::setOfficeConverter(QString());
    ASSERT_TRUE(answered);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("Carta.doc")));
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("LibreOffice")));
    EXPECT_FALSE(QFileInfo::exists(firm.dir.filePath(QStringLiteral("Carta.doc"))));
    EXPECT_TRUE(e.doc()->DirtyFlag);
}

// A writing from outside with a sound stamp and three damaged pictures: a PNG whose data changed
// after it was written, one whose compressed data is broken under a checksum made over the damage,
// and a JPEG cut after its header. The open tells them by count; "Exportar" and "Imprimir" ask
// first, and "Cancelar" writes and prints nothing, while "Aceptar" goes on without them.
TEST(EditorUser, DamagedPicturesAreToldAtTheOpenAndAskedAboutBeforeExportAndPrint) {
    TestFirm firm;
    const QString word = firm.dir.filePath(QStringLiteral("Pericia.docx"));
    writeFile(word, wptest::docxWithPictureFiles({{wptest::stampPng(), QStringLiteral("png")},
                                                  {wptest::pngWithChangedByte(), QStringLiteral("png")},
                                                  {wptest::pngWithBrokenData(), QStringLiteral("png")},
                                                  {wptest::jpegCutAfterItsHeader(), QStringLiteral("jpg")}}));
    Editor e;
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({word});
    e.menu({"mnuFile", "mnuFile_Open"});
    ASSERT_TRUE(e.doc());
    ASSERT_EQ(QFileInfo(e.doc()->filePath()).fileName(), QStringLiteral("Pericia.docx"));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_TRUE(host::MessageBoxes::shown()[0].text.startsWith(
        QStringLiteral("3 imágenes del documento están dañadas")))
        << host::MessageBoxes::shown()[0].text.toStdString();
    EXPECT_EQ(host::MessageBoxes::shown()[0].style & host::vbExclamation, host::vbExclamation);

    const QString question =
        QStringLiteral("3 imágenes del documento están dañadas o en un formato que no se "
                       "puede leer, y no saldrán %1. ¿%2 el documento sin ellas?");
    for (const int answer : {host::vbCancel, host::vbOK}) {
        const QString pdf = firm.dir.filePath(QStringLiteral("Pericia %1.pdf").arg(answer));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::MsgResult(answer)});
        host::FileDialogs::scriptAnswers({pdf});
        e.menu({"mnuFile", "mnuFile_Export"});
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << answer;
        EXPECT_EQ(host::MessageBoxes::shown()[0].text,
                  question.arg(QStringLiteral("en el PDF"), QStringLiteral("Exportar")));
        EXPECT_EQ(QFileInfo::exists(pdf), answer == host::vbOK) << answer;

        const QString printed = firm.dir.filePath(QStringLiteral("impreso %1.pdf").arg(answer));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::MsgResult(answer)});
        wordproc::WpTextControl::setPrintToFile(printed);
        editor::scriptPrinterAnswers({editor::PrintChoice{}});
        e.menu({"mnuFile", "mnuFile_Print"});
        wordproc::WpTextControl::setPrintToFile(QString());
        editor::scriptPrinterAnswers({});
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << answer;
        EXPECT_EQ(host::MessageBoxes::shown()[0].text,
                  question.arg(QStringLiteral("impresas"), QStringLiteral("Imprimir")));
        EXPECT_EQ(QFileInfo::exists(printed), answer == host::vbOK) << answer;
    }
}

// A writing that cannot be opened (text boxes nested past what the editor reads) is refused with
// its reason, and the letter that was in front stays there, taking the typing: not the letter
// opened first nor the last one.
TEST(EditorUser, ARefusedOpenLeavesTheLetterThatWasInFront) {
    TestFirm firm;
    const QString word = firm.dir.filePath(QStringLiteral("Anidado.docx"));
    writeFile(word, wptest::docxWithBoxesNested(50));
    Editor e;
    QList<DocumentWindow*> letters{e.doc()};
    e.type(QStringLiteral("Primera carta"));
    for (const QString& text : {QStringLiteral("Segunda carta"), QStringLiteral("Tercera carta")}) {
        letters.append(e.frame->FileNew());
        ASSERT_EQ(e.doc(), letters.last());
        e.type(text);
    }
    for (DocumentWindow* front : letters) {
        e.frame->bringToFront(front);
        QApplication::processEvents();
        ASSERT_EQ(e.doc(), front);
        host::MessageBoxes::clearShown();
        host::FileDialogs::scriptAnswers({word});
        e.menu({"mnuFile", "mnuFile_Open"});
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(host::MessageBoxes::shown()[0].text.contains(QStringLiteral("cuadros de texto anidados")))
            << host::MessageBoxes::shown()[0].text.toStdString();
        EXPECT_EQ(e.frame->documents(), letters);
        EXPECT_EQ(e.doc(), front) << "in front before: " << letters.indexOf(front)
                                  << ", after: " << letters.indexOf(e.doc());
        const QString before = front->WpTextControl1()->text();
        e.type(QStringLiteral("!"));
        EXPECT_EQ(front->WpTextControl1()->text().size(), before.size() + 1) << letters.indexOf(front);
    }
}

// A writing from Word that shows one scanned seal of some 270 KB in 120 places, stored once: saved
// as RTF, which writes every copy again, it would be some 240 times its file. "Guardar como" says
// so before writing: "Cancelar" writes nothing and the window keeps its file, "Aceptar" writes it.
TEST(EditorUser, ASaveHundredsOfTimesItsFileIsAskedAboutFirst) {
    TestFirm firm;
    QImage seal(300, 300, QImage::Format_RGB32);
    quint32 r = 12345;
    for (int y = 0; y < seal.height(); ++y)
        for (int x = 0; x < seal.width(); ++x) {
            r = r * 1664525u + 1013904223u;
            seal.setPixel(x, y, r >> 8);
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(seal.save(&buffer, "PNG"));
    const QString word = firm.dir.filePath(QStringLiteral("Sellos.docx"));
    writeFile(word, wptest::docxWithPictureShown(png, QStringLiteral("png"), 120));
    Editor e;
    host::FileDialogs::scriptAnswers({word});
    e.menu({"mnuFile", "mnuFile_Open"});
    ASSERT_TRUE(e.doc());
    const qint64 fileBytes = QFileInfo(word).size();
    for (const int answer : {host::vbCancel, host::vbOK}) {
        const QString rtf = firm.dir.filePath(QStringLiteral("Sellos %1.rtf").arg(answer));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::MsgResult(answer)});
        e.saveAs(rtf);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << answer;
        EXPECT_TRUE(host::MessageBoxes::shown()[0].text.startsWith(
            QStringLiteral("El archivo \"Sellos %1.rtf\" ocuparía ").arg(answer)))
            << host::MessageBoxes::shown()[0].text.toStdString();
        EXPECT_TRUE(host::MessageBoxes::shown()[0].text.endsWith(QStringLiteral("¿Guardarlo igual?")));
        EXPECT_EQ(QFileInfo::exists(rtf), answer == host::vbOK) << answer;
        // The window takes the name of the file written, and only of one written.
        EXPECT_EQ(QFileInfo(e.doc()->filePath()).fileName(),
                  answer == host::vbOK ? QFileInfo(rtf).fileName() : QStringLiteral("Sellos.docx"));
        if (answer == host::vbOK) {
            EXPECT_GT(QFileInfo(rtf).size(), 100 * fileBytes);
        }
    }
}

// A court file of 140 scanned pages opened through "Abrir" and saved through "Guardar como" as RTF,
// which writes each page's bytes twice over: past what an RTF file may have to be opened here, which
// the question says before a page is read. "Cancelar" writes nothing, and the window keeps its file;
// "Cancelar" is ready, so Enter on the question on the screen writes nothing either.
TEST(EditorUser, ASaveThatCouldNotBeOpenedAgainIsAskedAboutFirst) {
    TestFirm firm;
    const QString word = firm.dir.filePath(QStringLiteral("Expediente.docx"));
    wptest::ScannedCourtFile shape;
    shape.pages = 140;
    shape.padded = true;
    ASSERT_TRUE(wptest::writeScannedCourtFile(word, shape));
    Editor e;
    host::FileDialogs::scriptAnswers({word});
    e.menu({"mnuFile", "mnuFile_Open"});
    ASSERT_TRUE(e.doc());
    ASSERT_EQ(e.doc()->WpTextControl1()->pageCount(), 140);
    // The pages are given to be judged while idle as the file shows: the first comes judged.
    wordproc::WpHeldPicture first;
    for (QTextBlock b = e.doc()->WpTextControl1()->refs().body->begin(); b.isValid() && first.isNull();
         b = b.next())
        for (auto it = b.begin(); !it.atEnd() && first.isNull(); ++it)
            first = wordproc::heldPictureOf(it.fragment().charFormat());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wordproc::pictureVerdict(first) != wordproc::WpPageVerdict::Unknown; },
                        testtime::kServerTime))
        << "the file's pages were not given to be judged";
    first = {};
    const QString rtf = firm.dir.filePath(QStringLiteral("Expediente.rtf"));
    const qint64 reads = wordproc::heldPictureReads();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    e.saveAs(rtf);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    const QString question = host::MessageBoxes::shown()[0].text;
    EXPECT_TRUE(question.startsWith(
        QStringLiteral("El archivo \"Expediente.rtf\" no podría abrirse de nuevo aquí: ocuparía ")))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral("¿Guardarlo igual?"))) << question.toStdString();
    EXPECT_FALSE(QFileInfo::exists(rtf));
    EXPECT_EQ(wordproc::heldPictureReads(), reads) << "pages read before the question";
    EXPECT_EQ(QFileInfo(e.doc()->filePath()).fileName(), QStringLiteral("Expediente.docx"));

    // Through the dialogs on the screen: the name typed in "Guardar como...", and the question
    // answered with Enter. "Cancelar" is ready, and nothing is written.
    host::MessageBoxes::setScripted(false);
    bool named = false;
    edtest::answerFileDialog(QStringLiteral("Rich Text Format (*.rtf)"), firm.dir.path(),
                             QStringLiteral("Expediente.rtf"), &named);
    QString asked;
    QString ready;
    edtest::whenModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        if (box->defaultButton()) ready = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    e.menu({"mnuFile", "mnuFile_SaveAs"});
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(named) << "the save dialog never came up";
    ASSERT_TRUE(asked.startsWith(QStringLiteral("El archivo \"Expediente.rtf\" no podría abrirse de nuevo")))
        << "no question on the screen: \"" << asked.toStdString() << "\"";
    EXPECT_EQ(ready, QStringLiteral("Cancelar"));
    EXPECT_FALSE(QFileInfo::exists(rtf)) << "Enter on the question wrote the file it warned of";
    EXPECT_EQ(QFileInfo(e.doc()->filePath()).fileName(), QStringLiteral("Expediente.docx"));
}

// A scanned court file open in the editor; another program writes 500,000 bytes of zeros over its
// second page's data in place, the file's size unchanged, with or without its time of change put
// back, its pages stored in the package as they are or deflated. "Guardar como" Word asks first,
// as of a page cut from the file, and saves without it: no page goes into the file with the zeros
// under a checksum made anew. "Exportar" as PDF right after asks once too, and leaves it out.
TEST(EditorUser, APageWrittenOverInPlaceAfterTheOpenIsAskedAboutAndNeverSaved) {
    struct Case {
        const char* what;
        bool deflated;
        bool putTimeBack;
    };
    TestFirm firm;
    int n = 0;
    for (const Case& c : {Case{"stored, its time of change as the write left it", false, false},
                          Case{"stored, its time of change put back", false, true},
                          Case{"deflated, its time of change put back", true, true}}) {
        SCOPED_TRACE(c.what);
        ++n;
        const QString word = firm.dir.filePath(QStringLiteral("Expediente %1.docx").arg(n));
        wptest::ScannedCourtFile shape;
        shape.pages = 4;
        shape.pageBytes = 1 << 20;
        shape.deflated = c.deflated;
        ASSERT_TRUE(wptest::writeScannedCourtFile(word, shape));
        const QList<QByteArray> scans = wptest::pagesIn(word);
        ASSERT_EQ(scans.size(), 4);
        Editor e;
        host::FileDialogs::scriptAnswers({word});
        e.menu({"mnuFile", "mnuFile_Open"});
        ASSERT_TRUE(e.doc());
        ASSERT_EQ(e.text()->pageCount(), 4);
        const QFileInfo before(word);
        ASSERT_TRUE(wptest::writeOverPageInPlace(word, 2, 200000, 500000, c.putTimeBack));
        const QFileInfo after(word);
        ASSERT_EQ(after.size(), before.size());
        if (c.putTimeBack) {
            ASSERT_EQ(after.lastModified(), before.lastModified()) << "the time of change was not put back";
        }

        const QString docx = firm.dir.filePath(QStringLiteral("Copia %1.docx").arg(n));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        e.saveAs(docx);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "the save told nothing of the page written over";
        const QString question = shownmessages::at(0).text;
        EXPECT_TRUE(question.startsWith(QStringLiteral(
            "Una imagen del documento ya no se puede leer entera del archivo del que se abrió")))
            << question.toStdString();
        const QList<QByteArray> saved = wptest::pagesIn(docx);
        EXPECT_EQ(saved.size(), 3) << "pages saved";
        for (int page = 1; page <= 4; ++page)
            EXPECT_EQ(saved.contains(scans[page - 1]), page != 2) << "page " << page << " as the file had it";

        const QString pdf = firm.dir.filePath(QStringLiteral("Copia %1.pdf").arg(n));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbOK});
        host::FileDialogs::scriptAnswers({pdf});
        e.menu({"mnuFile", "mnuFile_Export"});
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "the export did not ask once";
        EXPECT_TRUE(
            shownmessages::at(0).text.startsWith(QStringLiteral("Una imagen del documento está dañada")))
            << shownmessages::at(0).text.toStdString();
        const QByteArray exported = edtest::readFile(pdf);
        EXPECT_EQ(exported.count("/DCTDecode"), 3);
        for (int page = 1; page <= 4; ++page)
            EXPECT_EQ(exported.contains(scans[page - 1]), page != 2) << "page " << page << " in the PDF";
        e.doc()->DirtyFlag = false;
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // The tests run beside others: the judging while idle would wait for idle time.
    wordproc::setIdleJudgesTakeTheirTurn(true);
    return RUN_ALL_TESTS();
}
