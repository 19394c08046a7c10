#pragma once
// The rules of the login: which user a typed name and password admit, the count of failed
// attempts, the messages and when the program must end. Works on the user list (rsusuario) as it
// stands; the window only shows the messages and acts on the outcome.

#include <QString>

namespace data {
class Recordset;
}

namespace app {

class LoginRules {
public:
    enum class Outcome {
        NoUsers,       // the user list is empty: a message, not a failed attempt
        LoggedIn,      // the user's row is current; its entry is stored now, or once the file is free
        WrongPassword, // the name matched, the password did not
        UnknownUser,   // no row has that name
    };

    struct Result {
        Outcome outcome = Outcome::NoUsers;
        QString message; // empty: nothing to show
        QString title;
        bool endProgram = false; // after the message, when there is one
    };

    static constexpr int kMaxFailures = 3;

    // One press of "Aceptar". typedName is compared trimmed of blanks, exactly (case counts);
    // typedPassword exactly, against the stored hash. Only the first row of a name is tried.
    [[nodiscard]] Result attempt(data::Recordset& usuarios, const QString& typedName,
                                 const QString& typedPassword);

    [[nodiscard]] int failures() const { return failures_; }

    // The name as compared: leading and trailing blanks removed (other white space stays).
    [[nodiscard]] static QString trimBlanks(const QString& text);

private:
    int failures_ = 0;
};

} // namespace app
