/*
 * Walks a document word by word and stops at each one that neither Hunspell nor the user's list
 * accepts. SpellCheck() loads the dictionary and calls findNext() once before the dialog is shown,
 * so a document with no unknown word opens none. After that the button slots put position_ past
 * the word and call advance(), which shows the next one or closes the dialog as accepted. word_
 * and start_ describe the word on show and position_ is where the search resumes, both counted in
 * document positions.
 */
#include "SpellCheck.h"

#include "files/FileWrites.h"

#include "forms/Modules.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"

#include <hunspell/hunspell.hxx>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>

#include <optional>

namespace editor {

namespace {

QString& userWordsFile() {
    static QString path;
    return path;
}

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// Letters, with an inner apostrophe or hyphen kept inside the word.
const QRegularExpression& wordPattern() {
    // "físico-químico" is one word, while a hyphen or apostrophe at either end stays out, as do
    // digits: "ley-" gives "ley".
    static const QRegularExpression re(QStringLiteral("\\p{L}+(?:['\\-]\\p{L}+)*"));
    return re;
}

// The most a user's word list holds: some hundred thousand words.
constexpr qint64 kMostUserWordsBytes = qint64(4) << 20;

// The user's word list through the readers' door, which opens no pipe, folder or device and no file
// larger than a list: empty when the list is not there; nullopt, with why in `unread`, when it is
// there and could not be read.
std::optional<QByteArray> readUserWords(const QString& path, QString* unread) {
    // exists() follows links and is false for one whose target is gone. Such a link goes on to the
    // read instead of passing for a list not yet made, which addWord() would write anew.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return QByteArray();
    const host::OutsideRead read = host::OutsideFiles::read(path, kMostUserWordsBytes);
    if (read.ok()) return read.bytes;
    *unread =
        read.refused
            ? read.refusal
            : QStringLiteral("No se pudo leer %1: %2.").arg(QDir::toNativeSeparators(path), read.refusal);
    return std::nullopt;
}

} // namespace

void SpellDictionary::setUserWordsPath(const QString& path) {
    userWordsFile() = path;
}

QString SpellDictionary::userWordsPath() {
    if (!userWordsFile().isEmpty()) return userWordsFile();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/palabras.dic");
}

SpellDictionary::SpellDictionary(const QString& userWordsPath) : userWordsPath_(userWordsPath) {
    const QStringList folders{QStringLiteral("/usr/share/hunspell"),
                              QStringLiteral("/usr/local/share/hunspell"),
                              QStringLiteral("/usr/share/myspell/dicts")};
    // The name is the outer loop, so es_AR in the last folder wins over es_ES in the first. A
    // dictionary counts only with both its .aff and its .dic file.
    for (const char* name : {"es_AR", "es_ES", "es"}) {
        for (const QString& folder : folders) {
            const QString aff = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".aff");
            const QString dic = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dic");
            if (QFileInfo::exists(aff) && QFileInfo::exists(dic)) {
                hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                                       QFile::encodeName(dic).constData());
                break;
            }
        }
        // The break above leaves only the loop over folders; this one ends the loop over names.
        if (hunspell_) break;
    }
    if (!hunspell_) {
        error_ = QStringLiteral("No se encontró el diccionario de español (Argentina)");
        return;
    }
    // A list that could not be read counts as empty here, and the reason stays in userWordsUnread_
    // for SpellCheck() to tell.
    const std::optional<QByteArray> words = readUserWords(userWordsPath_, &userWordsUnread_);
    for (const QByteArray& line : words.value_or(QByteArray()).split('\n')) {
        const QString w = QString::fromUtf8(line).trimmed();
        if (!w.isEmpty()) hunspell_->add(utf8(w));
    }
}

SpellDictionary::~SpellDictionary() = default;

// Without a dictionary every word counts as known, so a search stops nowhere.
bool SpellDictionary::knows(const QString& word) {
    return !hunspell_ || hunspell_->spell(utf8(word));
}

QStringList SpellDictionary::suggestions(const QString& word) {
    QStringList list;
    if (!hunspell_) return list;
    for (const std::string& s : hunspell_->suggest(utf8(word)))
        list << QString::fromStdString(s);
    return list;
}

void SpellDictionary::addWord(const QString& word) {
    if (!hunspell_ || word.isEmpty()) return;
    // This reaches only the dictionary in memory, which is enough for the rest of the check even
    // when the file cannot be written.
    hunspell_->add(utf8(word));
    QDir().mkpath(QFileInfo(userWordsPath_).absolutePath());
    // The list is written anew with the word at its end, as every file of the program is written:
    // never from a reading that failed, which would leave the word alone in it.
    QString unread;
    // Read again rather than kept from the constructor, so that words written to the file since
    // then are not lost.
    std::optional<QByteArray> words = readUserWords(userWordsPath_, &unread);
    if (!words) return;
    // Without this, a last line lacking its line end would run into the new word: "foro" and
    // "auto" would become "foroauto".
    if (!words->isEmpty() && !words->endsWith('\n')) *words += '\n';
    (void)files::write(userWordsPath_, *words + (word + QLatin1Char('\n')).toUtf8(),
                       files::Kind::ProgramFile);
}

frmSpellCheck::frmSpellCheck(wordproc::WpTextControl* control, SpellDictionary& dictionary, QWidget* parent)
    : QDialog(parent), control_(control), dictionary_(dictionary) {
    setObjectName(QStringLiteral("frmSpellCheck"));
    setWindowTitle(QStringLiteral("Ortografia"));
    notFound_ = new QLabel(this);
    notFound_->setObjectName(QStringLiteral("lblNoEncontrada"));
    changeTo_ = new QLineEdit(this);
    changeTo_->setObjectName(QStringLiteral("txtCambiarPor"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstSugerencias"));
    // Picking a suggestion copies it to the change box, the only place change() reads from.
    connect(list_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);
    auto button = [this](const char* name, const char* caption, void (frmSpellCheck::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("No se encuentra en el diccionario:"), this), 0, 0);
    grid->addWidget(notFound_, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Cambiar por:"), this), 2, 0);
    grid->addWidget(changeTo_, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sugerencias:"), this), 4, 0);
    // The list spans rows 5 to 9, beside the five buttons.
    grid->addWidget(list_, 5, 0, 5, 1);
    grid->addWidget(button("cmdOmitir", "&Omitir", &frmSpellCheck::ignore), 5, 1);
    grid->addWidget(button("cmdOmitirTodas", "Omitir &todas", &frmSpellCheck::ignoreAll), 6, 1);
    grid->addWidget(button("cmdAgregar", "&Agregar", &frmSpellCheck::addWord), 7, 1);
    grid->addWidget(button("cmdCambiar", "&Cambiar", &frmSpellCheck::change), 8, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cmdCancelar"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(cancel, 9, 1);
}

bool frmSpellCheck::findNext() {
    if (!control_) return false;
    QTextDocument* doc = control_->document();
    for (QTextBlock block = doc->findBlock(position_); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Only the first block can be entered midway: with the block at 100 and position_ at 107
        // the match starts at 7. Later blocks start at 0.
        const int from = std::max(0, position_ - block.position());
        auto it = wordPattern().globalMatch(text, from);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString w = m.captured(0);
            if (ignored_.contains(w) || dictionary_.knows(w)) continue;
            word_ = w;
            start_ = block.position() + int(m.capturedStart(0));
            // The position stays at the word, not after it, so calling findNext() again without an
            // answer finds the same word, unless it has become ignored or known.
            position_ = start_;
            notFound_->setText(w);
            list_->clear();
            list_->addItems(dictionary_.suggestions(w));
            // With no suggestion the box holds the word itself, so "Cambiar" without an edit
            // leaves the text as it was.
            changeTo_->setText(list_->count() > 0 ? list_->item(0)->text() : w);
            QTextCursor c(doc);
            c.setPosition(start_);
            c.setPosition(start_ + int(w.size()), QTextCursor::KeepAnchor);
            control_->setTextCursor(c);
            return true;
        }
        // length() counts the paragraph separator, so this is where the next block starts: a block
        // at 100 with 20 characters has length 21 and leads to 121.
        position_ = block.position() + block.length();
    }
    finished_ = true;
    // An empty word makes change() do nothing once the search has ended.
    word_.clear();
    return false;
}

void frmSpellCheck::advance() {
    if (!findNext()) accept();
}

void frmSpellCheck::change() {
    if (!control_ || word_.isEmpty()) return;
    // The range is built from start_ and word_, not from the control's selection, so it holds even
    // if that selection has moved.
    QTextCursor c(control_->document());
    c.setPosition(start_);
    c.setPosition(start_ + int(word_.size()), QTextCursor::KeepAnchor);
    const QString with = changeTo_->text();
    c.insertText(with); // keeps the word's character format
    // The search goes on after the new text, which is not checked itself: "jues" at 40 changed to
    // "jueces" resumes at 46.
    position_ = start_ + int(with.size());
    advance();
}

void frmSpellCheck::ignore() {
    position_ = start_ + int(word_.size());
    advance();
}

void frmSpellCheck::ignoreAll() {
    // Must come before ignore(), which already searches for the next word. The match is exact, so
    // "Foro" and "foro" are ignored separately.
    ignored_.insert(word_);
    ignore();
}

void frmSpellCheck::addWord() {
    // Added before the search goes on, so later occurrences are already known to the dictionary.
    dictionary_.addWord(word_);
    ignore();
}

void SpellCheck(wordproc::WpTextControl* control, QWidget* parent) {
    if (!control) return;
    // Declared before the dialog, which holds a reference to it and so must be destroyed first.
    SpellDictionary dictionary(SpellDictionary::userWordsPath());
    if (!dictionary.ok()) {
        host::MessageBoxes::show(dictionary.error() + QStringLiteral(" - 1"), host::vbOKOnly,
                                 QStringLiteral("Error en el Chequeo"), parent);
        control->setSetting(28, false);
        return;
    }
    if (!dictionary.userWordsUnread().isEmpty())
        host::MessageBoxes::show(dictionary.userWordsUnread() +
                                     QStringLiteral(" La revisión sigue sin la lista de palabras propias, y "
                                                    "las palabras que se agreguen no se guardan en ella."),
                                 host::vbExclamation, QStringLiteral("Ortografia"), parent);
    frmSpellCheck dialog(control, dictionary, parent);
    const bool any = dialog.findNext();
    // Cancelling is the one way to miss the closing message: with no unknown word exec() is never
    // called and the check counts as completed.
    const bool completed = !any || dialog.exec() == QDialog::Accepted;
    control->setFocus();
    if (completed)
        host::MessageBoxes::show(QStringLiteral("Chequeo completado."), host::vbInformation,
                                 QStringLiteral("Informe de Sistema"), parent);
    control->setSetting(28, false);
}

void registerSpellCheck() {
    app::Modules::addCommand(QStringLiteral("editor.spellCheck"), [](const QVariantList& args) -> QVariant {
        // A missing argument or an object of another type gives null, and SpellCheck() then
        // returns at once.
        auto* control =
            args.isEmpty() ? nullptr : qobject_cast<wordproc::WpTextControl*>(args.first().value<QObject*>());
        SpellCheck(control, control ? control->window() : nullptr);
        return {};
    });
}

} // namespace editor
