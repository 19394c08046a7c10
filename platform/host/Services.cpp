#include "Services.h"
#include "BesideNote.h"
#include "BoxPlacement.h"
#include "FileLists.h"
#include "OutsideFiles.h"
#include "PlainLabels.h"
#include "RunProgram.h"
#include "WorkArea.h"
#include "files/FileWrites.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace host {

namespace {

struct MessageState {
    bool scripted = false;
    QList<MsgResult> answers;
    QList<ShownMessage> shown;
    std::function<void()> meanwhile;
    quint64 boxes = 0; // every box shown this run
};
MessageState& messages() {
    static MessageState s = [] {
        MessageState m;
        m.scripted = underTest();
        return m;
    }();
    return s;
}

struct InputState {
    QList<std::optional<QString>> answers;
};
InputState& inputs() {
    static InputState s;
    return s;
}

QStringList& fileAnswers() {
    static QStringList s;
    return s;
}

struct LaunchState {
    bool recording = false;
    bool result = true;
    QList<StartedProgram> started;
    QList<QUrl> urls;
};
LaunchState& launches() {
    static LaunchState s = [] {
        LaunchState l;
        l.recording = underTest();
        return l;
    }();
    return s;
}

QDateTime& fixedNow() {
    static QDateTime t;
    return t;
}

struct ExitQuestion {
    QPointer<QObject> owner;
    std::function<bool()> ask;
};
struct UnsavedTyping {
    QPointer<QObject> owner;
    std::function<QString()> pending;
    std::function<void(bool)> letGo;
};
struct ExitState {
    bool recording = false;
    bool requested = false;
    int code = 0;
    std::vector<ExitQuestion> questions;
    std::vector<UnsavedTyping> typing;
    bool asking = false;
};
ExitState& exits() {
    static ExitState s = [] {
        ExitState e;
        e.recording = underTest();
        return e;
    }();
    return s;
}

MsgResult defaultAnswer(int style) {
    const int buttons = style & 0xF;
    const int defaultIndex = (style & 0xF00) >> 8; // 0, 1, 2
    static const QList<QList<MsgResult>> sets = {
        {vbOK},        {vbOK, vbCancel},   {vbAbort, vbRetry, vbIgnore}, {vbYes, vbNo, vbCancel},
        {vbYes, vbNo}, {vbRetry, vbCancel}};
    const QList<MsgResult>& set = sets.value(buttons, sets[0]);
    return set.value(defaultIndex, set[0]);
}

// Keeps a message box centred on the window that asked. The dialog comes up centred on its
// parent by Qt's own rule; it is placed again once shown (at its final size, and for a box whose
// asker is no parent of it), and once more when the window manager has framed it and given it
// the focus, as some window managers put a new window by their own rule (the screen's top-left
// corner among them) whatever the program asked for, and only then is the frame's height known.
// It is never moved between the creation of its window and its mapping: a window moved then can
// be framed with Qt's record of its place left behind.
class BoxPlacer : public QObject {
public:
    BoxPlacer(QWidget* box, QWidget* asker) : QObject(box), box_(box), asker_(asker) {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != box_) return false;
        if (e->type() == QEvent::Show) {
            framed_ = false;
            wmMovesLeft_ = 3;
            QMetaObject::invokeMethod(this, &BoxPlacer::place, Qt::QueuedConnection);
        } else if (e->type() == QEvent::WindowActivate && !framed_) {
            framed_ = true;
            place();
        } else if (e->type() == QEvent::Move && framed_ && wmMovesLeft_ > 0) {
            // A window manager that places a new window by its own rule may do so after giving it
            // the focus, on a busy desktop well after: the box goes back over its asker (a few
            // times at most, so that no window manager and box ever push each other for long).
            --wmMovesLeft_;
            QMetaObject::invokeMethod(this, &BoxPlacer::place, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The box's inside is centred on the asking window's inside: both wear the same frame, so
    // their frames are centred alike, and neither frame's size need be known yet.
    void place() {
        const QScreen* screen = asker_ && asker_->isVisible() ? asker_->screen() : box_->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QRect asker = asker_ && asker_->isVisible() ? asker_->geometry() : area;
        const QPoint at = centredOn(asker, box_->size(), area);
        if (box_->geometry().topLeft() != at) {
            box_->setGeometry(QRect(at, box_->size()));
        } else if (QWindow* window = box_->windowHandle(); window && window->position() != at) {
            // The program's record and the window system's disagree: the window system is told.
            window->setPosition(at);
        }
    }

    QWidget* box_;
    QPointer<QWidget> asker_;
    bool framed_ = false;
    int wmMovesLeft_ = 3;
};

} // namespace

QPoint centredOn(const QRect& asker, const QSize& box, const QRect& area) {
    const QPoint at(asker.x() + (asker.width() - box.width()) / 2,
                    asker.y() + (asker.height() - box.height()) / 2);
    // Within the work area by the rule every window keeps (a box larger than it at its top left).
    return keptInside(QRect(at, box), area).topLeft();
}

bool underTest() {
    return qEnvironmentVariableIsSet("TORVANE_TESTING");
}

namespace {

// The question being asked through Question::ask(), named in what shown() records.
const Question*& asking() {
    static const Question* current = nullptr;
    return current;
}

QList<const Question*>& declaredQuestions() {
    static QList<const Question*> list;
    return list;
}

} // namespace

Question::Question(const char* name, Buttons buttons, MsgResult ready, std::initializer_list<Loss> losses,
                   int icon)
    : name_(QString::fromUtf8(name)), buttons_(buttons), ready_(ready), losses_(losses), icon_(icon) {
    declaredQuestions().append(this);
}

Question::~Question() {
    declaredQuestions().removeAll(this);
}

QList<MsgResult> Question::answers() const {
    switch (buttons_) {
    case OKCancel:
        return {vbOK, vbCancel};
    case YesNoCancel:
        return {vbYes, vbNo, vbCancel};
    case YesNo:
        break;
    }
    return {vbYes, vbNo};
}

Loses Question::loses(MsgResult answer) const {
    for (const Loss& l : losses_)
        if (l.answer == answer) return l.loses;
    return Loses::Nothing;
}

int Question::style() const {
    const qsizetype at = std::max<qsizetype>(0, answers().indexOf(ready_));
    return int(buttons_) | icon_ | int(at << 8);
}

MsgResult Question::ask(const QString& text, const QString& title, QWidget* parent) const {
    const Question* before = std::exchange(asking(), this);
    const MsgResult answer = MessageBoxes::show(text, style(), title, parent);
    asking() = before;
    return answer;
}

QList<const Question*> Question::all() {
    return declaredQuestions();
}

namespace {

// "Aceptar" ends the program without the typing no save stored.
const Question kLeaveTyping{"Salir sin guardar los datos escritos",
                            Question::OKCancel,
                            vbCancel,
                            {{vbOK, Loses::Typing}},
                            vbExclamation};

} // namespace

MsgResult MessageBoxes::show(const QString& text, int style, const QString& title, QWidget* parent) {
    MessageState& st = messages();
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    st.shown.append({text, shownTitle, style, asking() ? asking()->name() : QString()});
    ++st.boxes;
    if (st.scripted) {
        if (auto meanwhile = std::exchange(st.meanwhile, {})) meanwhile();
        if (!st.answers.isEmpty()) return st.answers.takeFirst();
        return defaultAnswer(style);
    }

    QMessageBox box(parent);
    (void)new BoxPlacer(&box, parent ? parent->window() : QApplication::activeWindow());
    box.setWindowTitle(shownTitle);
    // A box's text is often a value (a name, a path, what a file said): drawn as the characters it
    // is, never guessed to be markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (style & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    struct Btn {
        MsgResult result;
        const char* text;
        QMessageBox::ButtonRole role;
    };
    static const QList<QList<Btn>> sets = {
        {{vbOK, "Aceptar", QMessageBox::AcceptRole}},
        {{vbOK, "Aceptar", QMessageBox::AcceptRole}, {vbCancel, "Cancelar", QMessageBox::RejectRole}},
        {{vbAbort, "Anular", QMessageBox::RejectRole},
         {vbRetry, "Reintentar", QMessageBox::AcceptRole},
         {vbIgnore, "Omitir", QMessageBox::AcceptRole}},
        {{vbYes, "Sí", QMessageBox::YesRole},
         {vbNo, "No", QMessageBox::NoRole},
         {vbCancel, "Cancelar", QMessageBox::RejectRole}},
        {{vbYes, "Sí", QMessageBox::YesRole}, {vbNo, "No", QMessageBox::NoRole}},
        {{vbRetry, "Reintentar", QMessageBox::AcceptRole}, {vbCancel, "Cancelar", QMessageBox::RejectRole}}};
    const QList<Btn>& set = sets.value(style & 0xF, sets[0]);
    const int defaultIndex = (style & 0xF00) >> 8;
    QList<QPair<QAbstractButton*, MsgResult>> made;
    for (int i = 0; i < set.size(); ++i) {
        QPushButton* b = box.addButton(QString::fromUtf8(set[i].text), set[i].role);
        made.append({b, set[i].result});
        if (i == defaultIndex) box.setDefaultButton(b);
    }
    box.exec();
    for (const auto& [b, r] : made) {
        if (box.clickedButton() == b) return r;
    }
    // Closed with Escape or the window's close button.
    for (const auto& [b, r] : made) {
        if (r == vbCancel) return r;
    }
    return set.size() == 1 ? set[0].result : defaultAnswer(style);
}

void MessageBoxes::showBeside(QWidget* anchor, const QString& text, int style, const QString& title,
                              int hideAfterMs) {
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;
    messages().shown.append({text, shownTitle, style});
    // The note is shown whether answers are scripted or not: it asks nothing and holds nothing up.
    if (anchor && anchor->isVisible()) BesideNote::tell(anchor, text, style, shownTitle, hideAfterMs);
    QApplication::beep();
}

quint64 MessageBoxes::boxesShown() {
    return messages().boxes;
}

void MessageBoxes::refuseBeside(QWidget* box, const QString& text, const QString& title) {
    constexpr int kReadInMs = 12000;
    showBeside(box, text, vbExclamation, title, kReadInMs);
}

void MessageBoxes::hideBeside(QWidget* anchor) {
    BesideNote::withdraw(anchor);
}

QWidget* MessageBoxes::shownBeside(const QWidget* anchor) {
    return BesideNote::standingBeside(anchor);
}

void MessageBoxes::scriptAnswers(const QList<MsgResult>& answers) {
    messages().scripted = true;
    messages().answers = answers;
}
void MessageBoxes::scriptMeanwhile(std::function<void()> meanwhile) {
    messages().meanwhile = std::move(meanwhile);
}

void MessageBoxes::setScripted(bool scripted) {
    messages().scripted = scripted;
}
bool MessageBoxes::scripted() {
    return messages().scripted;
}
const QList<ShownMessage>& MessageBoxes::shown() {
    return messages().shown;
}
void MessageBoxes::clearShown() {
    messages().shown.clear();
}

std::optional<QString> InputBoxes::ask(const QString& prompt, const QString& title,
                                       const QString& defaultText, QWidget* parent) {
    if (messages().scripted) {
        if (!inputs().answers.isEmpty()) return inputs().answers.takeFirst();
        return defaultText;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title.isEmpty() ? MessageBoxes::defaultTitle() : title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    // The prompt may name a value: its label is plain text before it holds it.
    dialog.setLabelText(QString());
    for (QLabel* label : dialog.findChildren<QLabel*>())
        keepPlain(label);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void InputBoxes::scriptAnswers(const QList<std::optional<QString>>& answers) {
    messages().scripted = true;
    inputs().answers = answers;
}

namespace {

// A file picked in a dialog that no reader may have: the firm's database files, and what is no
// file to read, are told and the dialog comes back for another pick.
QString refusedPick(const QString& path) {
    return path.isEmpty() ? QString() : OutsideFiles::refusal(path);
}

// A pick the user took back (a file kept that a save would write over): no message, the dialog
// comes back.
const QString kKept = QStringLiteral("-");

// "Sí" writes over a file that is there.
const Question kReplaceFile{
    "Reemplazar un archivo", Question::YesNo, vbNo, {{vbYes, Loses::Stored}}, vbExclamation};

// A name no save may write at: the firm's database files and the names its engine uses, existing or
// not. The name may still take an extension: the write itself checks again where the file lands in
// the end, the data folder's own files included.
QString refusedTarget(const QString& path) {
    return path.isEmpty() ? QString() : files::refusalOfAnyWrite(path);
}

// The next scripted answer that passes `refused`; each refused one is told as the real dialog
// tells it.
QString scriptedFile(const std::function<QString(const QString&)>& refused, QWidget* parent) {
    while (!fileAnswers().isEmpty()) {
        const QString path = fileAnswers().takeFirst();
        const QString why = refused(path);
        if (why.isEmpty()) return path;
        if (why != kKept) MessageBoxes::show(why, vbExclamation, QString(), parent);
    }
    return {};
}

// Qt's own dialog, never the platform's (GTK's reads each file it lists to tell its type), listing
// by name only (FileLists.h).
void ownDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(NameOnlyIconProvider::shared());
}

// The dialog until the user picks what `refused` lets through, or cancels.
QString pickFrom(QFileDialog& dialog, const std::function<QString(const QString&)>& refused) {
    while (dialog.exec() == QDialog::Accepted) {
        const QString path = dialog.selectedFiles().value(0);
        const QString why = refused(path);
        if (why.isEmpty()) return path;
        if (why != kKept) MessageBoxes::show(why, vbExclamation, QString(), &dialog);
    }
    return {};
}

} // namespace

QString FileDialogs::openFile(const QString& caption, const QString& dir, const QString& filter,
                              QWidget* parent) {
    if (messages().scripted) return scriptedFile(refusedPick, parent);
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setObjectName(QStringLiteral("openFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ownDialog(dialog);
    return pickFrom(dialog, refusedPick);
}

namespace {
// Qt's dialog puts the extension of a type picked after the name in place of whatever followed the
// name's last point, so "Carta 14.12.2026" became "Carta 14.12.docx": the name stays as the user
// typed it, and the type picked gives its extension when the file is written.
void keepTypedName(QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!name || !types) return;
    // What the user last typed (or picked from the list of files), whichever type is then picked,
    // the one already shown included: the dialog acts on a type picked again as on another.
    auto typed = std::make_shared<QString>(name->text());
    QObject::connect(name, &QLineEdit::textEdited, &dialog, [typed](const QString& text) { *typed = text; });
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [typed](const QString& path) {
        if (const QFileInfo file(path); file.isFile()) *typed = file.fileName();
    });
    QObject::connect(&dialog, &QFileDialog::filterSelected, name, [name, typed] {
        if (name->text() != *typed) name->setText(*typed);
    });
}
} // namespace

QString FileDialogs::saveFile(const QString& caption, const QString& dir, const QString& filter,
                              QWidget* parent, QString* selectedFilter) {
    // The firm's files are refused first; only a name that may be written is asked about when a
    // file of that name is there (Qt's own question would come before the refusal, inviting a
    // "Sí" that is then refused).
    const auto refusedOrKept = [parent](const QString& path) -> QString {
        if (QString why = refusedTarget(path); !why.isEmpty()) return why;
        if (QFileInfo::exists(path) && !mayReplace(path, parent)) return kKept;
        return {};
    };
    // A scripted answer is a name picked and confirmed.
    if (messages().scripted) return scriptedFile(refusedTarget, parent);
    // Qt's own dialog on every desktop, so that a name is kept the same way everywhere.
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    ownDialog(dialog);
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    keepTypedName(dialog);
    const QString path = pickFrom(dialog, refusedOrKept);
    if (path.isEmpty()) return {};
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    return path;
}

bool FileDialogs::mayReplace(const QString& path, QWidget* parent) {
    return kReplaceFile.ask(
               QStringLiteral("%1 ya existe.\r\n¿Desea reemplazarlo?").arg(QFileInfo(path).fileName()),
               QString(), parent) == vbYes;
}

void FileDialogs::scriptAnswers(const QStringList& answers) {
    // Scripted answers mean no real dialog, whatever the environment says.
    messages().scripted = true;
    fileAnswers() = answers;
}

bool Launcher::start(const QString& program, const QStringList& arguments, const QString& workingDir) {
    LaunchState& st = launches();
    if (st.recording) {
        st.started.append({program, arguments});
        return st.result;
    }
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments, workingDir);
}

void Launcher::startWatched(const QString& program, const QStringList& arguments,
                            std::function<void(bool succeeded)> done) {
    LaunchState& st = launches();
    if (st.recording) {
        st.started.append({program, arguments});
        if (done) done(st.result);
        return;
    }
    if (program.isEmpty()) {
        if (done) done(false);
        return;
    }
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    auto finish = [process, done = std::move(done), reported = false](bool succeeded) mutable {
        if (reported) return;
        reported = true;
        process->deleteLater();
        if (done) done(succeeded);
    };
    auto shared = std::make_shared<decltype(finish)>(std::move(finish));
    QObject::connect(process, &QProcess::finished, process, [shared](int code, QProcess::ExitStatus status) {
        (*shared)(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [shared](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) (*shared)(false);
    });
    process->start();
}

int runProgram(const QString& program, const QStringList& arguments, int timeoutMs,
               const QString& workingDir) {
    LaunchState& st = launches();
    if (st.recording) {
        st.started.append({program, arguments});
        return st.result ? 0 : -1;
    }
    if (program.isEmpty()) return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(timeoutMs)) return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Launcher::openFailure(const QUrl& url) {
    QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                      : url.toDisplayString(QUrl::RemovePassword);
    if (shown.size() > 120) shown = shown.left(120) + QStringLiteral("…");
    return QStringLiteral("No se pudo abrir \"%1\": el escritorio no tiene un programa preparado para "
                          "abrirlo, o el programa falló.")
        .arg(shown);
}

bool Launcher::openUrl(const QUrl& url, QWidget* parent, const QString& failure, const QString& title) {
    const QString text = failure.isEmpty() ? openFailure(url) : failure;
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Aviso del sistema") : title;
    QPointer<QWidget> asker(parent);
    auto tell = [text, shownTitle, asker] {
        (void)MessageBoxes::show(text, vbExclamation, shownTitle, asker.data());
    };
    LaunchState& st = launches();
    if (st.recording) {
        st.urls.append(url);
        if (!st.result) tell();
        return st.result;
    }
    // The desktop's handler script starts even where nothing is set up to open the link; only its
    // exit status tells, so it is awaited rather than started and forgotten.
    const QString handler = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!url.isValid() || url.isEmpty() || handler.isEmpty()) {
        tell();
        return false;
    }
    // A path is handed as a path; anything that could read as an option is handed as a URL.
    const bool asPath = url.isLocalFile() && !url.toLocalFile().startsWith(QLatin1Char('-'));
    const QString argument = asPath ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    startWatched(handler, {argument}, [tell](bool opened) {
        if (!opened) tell();
    });
    return true;
}

void Launcher::setRecording(bool recording, bool result) {
    launches().recording = recording;
    launches().result = result;
}
const QList<StartedProgram>& Launcher::started() {
    return launches().started;
}
const QList<QUrl>& Launcher::openedUrls() {
    return launches().urls;
}
void Launcher::clearRecord() {
    launches().started.clear();
    launches().urls.clear();
}

QDate Clock::today() {
    return now().date();
}
QDateTime Clock::now() {
    return fixedNow().isValid() ? fixedNow() : QDateTime::currentDateTime();
}
void Clock::set(const QDateTime& fixed) {
    fixedNow() = fixed;
}

QString osUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env;
}

void AppExit::addQuestion(QObject* owner, std::function<bool()> ask) {
    if (owner && ask) exits().questions.push_back({owner, std::move(ask)});
}

void AppExit::addUnsavedTyping(QObject* owner, std::function<QString()> pending,
                               std::function<void(bool)> letGo) {
    if (owner && pending && letGo) exits().typing.push_back({owner, std::move(pending), std::move(letGo)});
}

QString AppExit::unsavedTypingQuestion(const QStringList& windows) {
    QString text = QStringLiteral("Hay datos escritos que todavía no se guardaron:\r\n");
    for (const QString& line : windows)
        text += QStringLiteral("\r\n    ") + line;
    text +=
        QStringLiteral("\r\n\r\nSi sale ahora, se pierden. Para guardarlos, elija Cancelar y use el botón "
                       "de guardar de esa ventana.\r\n¿Salir sin guardarlos?");
    return text;
}

namespace {

// The typing still pending in the windows, asked about in one question before anything closes:
// true when there is none or the user chose to end without it (each window is then told); false
// when the user chose "Cancelar".
bool mayLeaveTyping(ExitState& st, std::vector<UnsavedTyping>& letGone) {
    std::erase_if(st.typing, [](const UnsavedTyping& t) { return t.owner.isNull(); });
    QStringList lines;
    std::vector<UnsavedTyping> pending;
    for (const UnsavedTyping& t : st.typing)
        if (const QString line = t.pending(); !line.isEmpty()) {
            lines << line;
            pending.push_back(t);
        }
    if (lines.isEmpty()) return true;
    const MsgResult answer = kLeaveTyping.ask(AppExit::unsavedTypingQuestion(lines),
                                              AppExit::unsavedTypingTitle(), QApplication::activeWindow());
    if (answer != vbOK) return false;
    for (const UnsavedTyping& t : pending)
        if (t.owner) t.letGo(true);
    letGone = std::move(pending);
    return true;
}

} // namespace

bool AppExit::mayEnd() {
    ExitState& st = exits();
    // An exit asked for while the questions are on the screen (the tray's "Salir" pressed again)
    // waits for the answers of the first.
    if (st.asking) return false;
    st.asking = true;
    // The typing comes first: its question stores nothing, so a "Cancelar" there leaves even the
    // editor's documents unasked and as they were.
    std::vector<UnsavedTyping> letGone;
    bool may = mayLeaveTyping(st, letGone);
    // A question may close windows that own questions of their own: the list is read afresh.
    for (std::size_t i = 0; may && i < st.questions.size(); ++i) {
        ExitQuestion question = st.questions[i];
        if (question.owner) may = question.ask();
    }
    std::erase_if(st.questions, [](const ExitQuestion& q) { return q.owner.isNull(); });
    // Stopped by a later question: the typing the user was ready to leave is pending again.
    if (!may)
        for (const UnsavedTyping& t : letGone)
            if (t.owner) t.letGo(false);
    st.asking = false;
    return may;
}

void AppExit::followDesktopSession() {
#if QT_CONFIG(sessionmanager)
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return;
    QObject::connect(application, &QGuiApplication::commitDataRequest, application,
                     [](QSessionManager& manager) {
                         // Without leave to ask, nothing can be asked: the session ends as it must.
                         if (!manager.allowsInteraction()) return;
                         const bool may = mayEnd();
                         manager.release();
                         if (!may) manager.cancel();
                     });
#endif
}

void AppExit::quit(int code) {
    if (!mayEnd()) return;
    ExitState& st = exits();
    st.requested = true;
    st.code = code;
    if (st.recording) return;
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    else
        std::exit(code);
}
void AppExit::endOnlyWhenAsked() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setQuitLockEnabled(false);
}
void AppExit::setRecording(bool recording) {
    exits().recording = recording;
}
bool AppExit::requested() {
    return exits().requested;
}
int AppExit::code() {
    return exits().code;
}
void AppExit::reset() {
    exits().requested = false;
    exits().code = 0;
}

} // namespace host
