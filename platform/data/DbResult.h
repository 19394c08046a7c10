#pragma once
// The outcome of a database operation. A failed operation leaves the data as it was and carries
// the message for the user, in Spanish.

#include <QString>

namespace data {

class [[nodiscard]] DbResult {
public:
    DbResult() = default; // success
    static DbResult failure(QString message) {
        DbResult r;
        r.ok_ = false;
        r.message_ = std::move(message);
        return r;
    }

    [[nodiscard]] bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty on success.
    [[nodiscard]] const QString& message() const { return message_; }

private:
    bool ok_ = true;
    QString message_;
};

} // namespace data
