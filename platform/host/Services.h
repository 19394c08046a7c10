#pragma once
// Small services that windows use instead of reaching the platform directly, so that tests can
// script the user's answers and read what was shown or started:
//   message boxes, file dialogs, starting outside programs and URLs, today and now, the
//   operating-system user name, and ending the program.

#include "host/HostExport.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <initializer_list>
#include <optional>

class QObject;

class QWidget;

namespace host {

// Message-box styles and answers with the classic numbering, so handlers read as the old ones did.
enum MsgStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
enum MsgResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct ShownMessage {
    QString text;
    QString title;
    int style = 0;
    QString question; // the name of the declared question it was (Question), or nothing
};

class TORVANE_HOST_EXPORT MessageBoxes {
public:
    // Shows a modal message box; the title is "Torvane" when none is given.
    static MsgResult show(const QString& text, int style = vbOKOnly, const QString& title = {},
                          QWidget* parent = nullptr);

    // Tells `text` in a note beside `anchor` (a box that refused what was typed in it) that takes
    // neither the focus nor a key: what the user types on while it stands goes on into the box, in
    // sight, instead of answering a box that came up under the fingers. Recorded in shown() as a
    // box is. The note stands until hideBeside(anchor), until the anchor or its window hides or
    // its window loses the focus, or, when `hideAfterMs` is above 0, until that time has passed.
    static void showBeside(QWidget* anchor, const QString& text, int style = vbExclamation,
                           const QString& title = {}, int hideAfterMs = 0);
    static void hideBeside(QWidget* anchor);
    // A value a save refused (a sum that cannot be one, a number no court gives), told beside its
    // box with the reason and nothing stored: the note goes by itself once it has been read, while
    // the user mends the box.
    static void refuseBeside(QWidget* box, const QString& text, const QString& title = {});
    // How many modal boxes were shown in this run (the notes beside boxes are not counted).
    [[nodiscard]] static quint64 boxesShown();
    // The note standing beside `anchor`, or null.
    [[nodiscard]] static QWidget* shownBeside(const QWidget* anchor);

    // Tests: answers are taken from this queue instead of showing a box (an empty queue answers
    // with the box's default button), and every box is recorded.
    static void scriptAnswers(const QList<MsgResult>& answers);
    // Tests: `meanwhile` runs while the next scripted box waits for its answer, as the user reads
    // it (another copy of the program stores something then); once.
    static void scriptMeanwhile(std::function<void()> meanwhile);
    static void setScripted(bool scripted);
    [[nodiscard]] static bool scripted();
    [[nodiscard]] static const QList<ShownMessage>& shown();
    static void clearShown();
    [[nodiscard]] static QString defaultTitle() { return QStringLiteral("Torvane"); }
};

// What an answer to a question throws away or writes over.
enum class Loses {
    Nothing, // the user's work stays as it is (what the answer stores, it stores on purpose)
    Typing,  // what the user typed and no save stored, or a document's unsaved text
    Stored,  // what is stored: a row deleted or written over, a second row of the same, a file
};

// Every question the program asks, declared once where it is asked (at namespace scope, so that
// all() lists it however the program runs): its buttons and icon, the answer that stands ready
// (Enter and a closed box take it), and what each answer throws away or writes over. The ready
// answer is one that loses nothing: a question whose "Sí" drops typing or writes over stored data
// has "No" or "Cancelar" ready. The message boxes with more than one button are these, and none
// other.
class TORVANE_HOST_EXPORT Question {
public:
    enum Buttons { OKCancel = vbOKCancel, YesNoCancel = vbYesNoCancel, YesNo = vbYesNo };
    struct Loss {
        MsgResult answer;
        Loses loses;
    };
    Question(const char* name, Buttons buttons, MsgResult ready, std::initializer_list<Loss> losses,
             int icon = 0);
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

    // Shows the question as MessageBoxes::show() shows a box; the answer, or the ready one.
    MsgResult ask(const QString& text, const QString& title = {}, QWidget* parent = nullptr) const;
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] Buttons buttons() const { return buttons_; }
    [[nodiscard]] MsgResult ready() const { return ready_; }
    // The answers the buttons give, in their order on the box.
    [[nodiscard]] QList<MsgResult> answers() const;
    [[nodiscard]] Loses loses(MsgResult answer) const;
    // The message box style it is shown with: buttons, icon and ready button.
    [[nodiscard]] int style() const;
    // Every question declared in the program.
    [[nodiscard]] static QList<const Question*> all();

private:
    QString name_;
    Buttons buttons_;
    MsgResult ready_;
    QList<Loss> losses_;
    int icon_;
};

// A one-line input box; nullopt when the user cancels.
class TORVANE_HOST_EXPORT InputBoxes {
public:
    static std::optional<QString> ask(const QString& prompt, const QString& title = {},
                                      const QString& defaultText = {}, QWidget* parent = nullptr);
    static void scriptAnswers(const QList<std::optional<QString>>& answers);
};

// Every file dialog of the program. Qt's own dialog, never the platform's, listing by the files'
// names only (host/FileLists.h): nothing it lists is opened. A file the user picks that no reader
// may have (the firm's database files, a folder or device: OutsideFiles::refusal()) is told, and
// the dialog comes back; a save never writes over the firm's database files either.
class TORVANE_HOST_EXPORT FileDialogs {
public:
    // Empty string when cancelled.
    static QString openFile(const QString& caption, const QString& dir, const QString& filter,
                            QWidget* parent = nullptr);
    // `selectedFilter`, when given, receives the file type the user left chosen in the dialog.
    // A name no writer may have (the firm's files) is refused before anything else is asked; a
    // file already there is asked about (mayReplace()) only then.
    static QString saveFile(const QString& caption, const QString& dir, const QString& filter,
                            QWidget* parent = nullptr, QString* selectedFilter = nullptr);
    // "… ya existe. ¿Desea reemplazarlo?", "No" ready; true on "Sí".
    [[nodiscard]] static bool mayReplace(const QString& path, QWidget* parent = nullptr);
    // Tests: answers are taken from this queue instead of showing a dialog (an empty queue answers
    // as cancelled); scripting is then on for every dialog and box, whatever the environment. An
    // answer the dialog would refuse is told as it would be, and the next answer is taken.
    static void scriptAnswers(const QStringList& answers);
};

struct StartedProgram {
    QString program;
    QStringList arguments;
};

// Starting outside programs, always with an argument list (never through a shell).
class TORVANE_HOST_EXPORT Launcher {
public:
    // Starts a program detached; false when it could not be started.
    [[nodiscard]] static bool start(const QString& program, const QStringList& arguments = {},
                                    const QString& workingDir = {});
    // Hands a URL (mailto:, http:, file:) to the desktop's handler (xdg-open), which starts the
    // program set up for that kind of link. The handler's exit status is awaited from the event
    // loop: when it cannot be started, or starts and fails (no program set up for the link), the
    // user is told in Spanish, with `failure` and `title` when the caller gives them, else with a
    // sentence naming the link. Returns false when the failure is known at once (and told then);
    // true means handed over, not yet opened.
    static bool openUrl(const QUrl& url, QWidget* parent = nullptr, const QString& failure = {},
                        const QString& title = {});
    // The sentence that tells the user a link could not be opened.
    [[nodiscard]] static QString openFailure(const QUrl& url);
    // Starts a program and, once it has ended, tells `done` whether it ran and exited with
    // status 0 (false as well when it could not be started). Returns at once: `done` runs from
    // the event loop, so a window stays responsive while a launcher script works.
    static void startWatched(const QString& program, const QStringList& arguments,
                             std::function<void(bool succeeded)> done);

    // Tests: nothing is started, every request is recorded and answered with `result` (a URL
    // answered with false is told to the user as a failed handler would be).
    static void setRecording(bool recording, bool result = true);
    [[nodiscard]] static const QList<StartedProgram>& started();
    [[nodiscard]] static const QList<QUrl>& openedUrls();
    static void clearRecord();
};

// Today and now, with an override for tests.
class TORVANE_HOST_EXPORT Clock {
public:
    [[nodiscard]] static QDate today();
    [[nodiscard]] static QDateTime now();
    static void set(const QDateTime& fixed); // an invalid value returns to the real clock
};

// The name the operating system gives the logged-in user.
[[nodiscard]] TORVANE_HOST_EXPORT QString osUserName();

// Ending the program. In tests the request is recorded instead.
class TORVANE_HOST_EXPORT AppExit {
public:
    // Asks the questions first (mayEnd): nothing ends when one is cancelled.
    static void quit(int code = 0);
    // Work that is still only on the screen (an editor's unsaved text) asks before the program
    // ends: `ask` puts its questions and answers false when the user chose "Cancelar". It stands
    // while its owner lives.
    static void addQuestion(QObject* owner, std::function<bool()> ask);
    // Typing that a window shows and no save of it has stored (a data window's boxes): `pending`
    // names it for the exit's question ("Clientes: Telefono"), or is empty. Every exit names all of
    // it in one question before any other: "Cancelar" stops the exit with everything as it was,
    // and nothing is ever stored on the user's behalf. `letGo` tells the window that the user chose
    // to end without it (true), or that the exit stopped after all and it is pending again (false).
    // It stands while its owner lives.
    static void addUnsavedTyping(QObject* owner, std::function<QString()> pending,
                                 std::function<void(bool)> letGo);
    // The question that names the windows with unsaved typing, one line each.
    [[nodiscard]] static QString unsavedTypingQuestion(const QStringList& windows);
    [[nodiscard]] static QString unsavedTypingTitle() { return QStringLiteral("Datos sin guardar"); }
    // Every exit asks before it closes anything: false as soon as a question is cancelled, and the
    // exit then stops with every window as it was.
    [[nodiscard]] static bool mayEnd();
    // The desktop session's end asks the same questions, and a "Cancelar" cancels the session's end.
    static void followDesktopSession();
    // From now on the program ends only through quit(): no window closing (a preview or a dialog
    // while the window that opened it is hidden, the last one on screen) and no finished task ends
    // it by itself.
    static void endOnlyWhenAsked();
    static void setRecording(bool recording);
    [[nodiscard]] static bool requested();
    [[nodiscard]] static int code();
    static void reset();
};

// Whether the process runs under the test harness (TORVANE_TESTING set).
[[nodiscard]] TORVANE_HOST_EXPORT bool underTest();

} // namespace host
