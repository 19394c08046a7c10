#pragma once
// Spell check of a document in Spanish (Argentina) with Hunspell: a dialog that stops at each word
// the dictionary does not know, offers its suggestions, and changes, ignores or adds it to the
// user's own word list. Corrections are made in place, so the document keeps its formatting.

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

#include "wordproc/WpTextControl.h"

class Hunspell;
class QLabel;
class QLineEdit;
class QListWidget;

namespace editor {

class SpellDictionary {
public:
    // Loads es_AR (or the first Spanish dictionary found) from the system's Hunspell folders and
    // the user's own words from userWordsPath; check ok() before use.
    explicit SpellDictionary(const QString& userWordsPath);
    ~SpellDictionary();
    [[nodiscard]] bool ok() const { return static_cast<bool>(hunspell_); }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] bool knows(const QString& word);
    [[nodiscard]] QStringList suggestions(const QString& word);
    // Adds the word for this run and to the user's word list file (not to a list that could not be
    // read whole: it is left as it is).
    void addWord(const QString& word);
    // Why the user's word list, there, could not be read (a pipe, a folder, too large, not
    // allowed): the check goes on without it. Empty when it was read or is not there.
    [[nodiscard]] const QString& userWordsUnread() const { return userWordsUnread_; }

    // Where the user's words are kept (a setting of the program; tests use their own folder).
    static void setUserWordsPath(const QString& path);
    [[nodiscard]] static QString userWordsPath();

private:
    std::unique_ptr<Hunspell> hunspell_;
    QString userWordsPath_;
    QString userWordsUnread_;
    QString error_;
};

class frmSpellCheck : public QDialog {
    Q_OBJECT
public:
    frmSpellCheck(wordproc::WpTextControl* control, SpellDictionary& dictionary, QWidget* parent = nullptr);

    // Moves to the next unknown word from the current position; false when there is none left.
    bool findNext();
    // The word shown and its place in the document.
    [[nodiscard]] QString word() const { return word_; }
    [[nodiscard]] QListWidget* suggestionList() const { return list_; }
    [[nodiscard]] QLineEdit* changeTo() const { return changeTo_; }
    void change();    // "Cambiar": the word becomes the text of the change box
    void ignore();    // "Omitir": this time only
    void ignoreAll(); // "Omitir todas": every time in this check
    void addWord();   // "Agregar": to the user's words
    [[nodiscard]] bool finished() const { return finished_; }

private:
    void advance();
    QPointer<wordproc::WpTextControl> control_;
    SpellDictionary& dictionary_;
    QSet<QString> ignored_;
    QString word_;
    int start_ = 0;
    int position_ = 0;
    bool finished_ = false;
    QLabel* notFound_;
    QLineEdit* changeTo_;
    QListWidget* list_;
};

// Runs the check on the control's document: the dialog, then "Chequeo completado."; without a
// dictionary the failure is told under "Error en el Chequeo" and the document stays as it was.
void SpellCheck(wordproc::WpTextControl* control, QWidget* parent);

// Registers "editor.spellCheck" (argument: the document's control).
void registerSpellCheck();

} // namespace editor
