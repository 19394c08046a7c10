#include "Passwords.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <sodium.h>

namespace data::passwords {

// The time of each check, for the benchmarks that tell a login's own part from the check's
// (QT_LOGGING_RULES="torvane.passwords.debug=true").
Q_LOGGING_CATEGORY(lcPasswords, "torvane.passwords", QtInfoMsg)

namespace {

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Interactive strength: about a tenth of a second per login on an ordinary desktop.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

QString storedText(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull()) return {};
    return stored.toString();
}

} // namespace

bool isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString hashForStorage(const QString& password) {
    if (password.isEmpty() || !sodiumReady()) return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), std::size_t(utf8.size()), kOps, kMem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool looksLikeHash(const QString& stored) {
    // The modular crypt form every password hash of the usual tools is stored in: "$name$...".
    static const QRegularExpression form(QStringLiteral(R"(^\$[A-Za-z0-9-]{1,32}\$)"));
    return form.match(stored).hasMatch();
}

bool verify(const QVariant& stored, const QString& typed) {
    const QString s = storedText(stored);
    if (s.isEmpty()) return typed.isEmpty();
    if (!sodiumReady()) return false;
    const QByteArray utf8 = typed.toUtf8();
    if (s.startsWith(QLatin1String("$argon2id$")) || s.startsWith(QLatin1String("$argon2i$"))) {
        const QByteArray h = s.toLatin1();
        QElapsedTimer took;
        took.start();
        const bool same =
            crypto_pwhash_str_verify(h.constData(), utf8.constData(), std::size_t(utf8.size())) == 0;
        qCDebug(lcPasswords, "%lld us: a password checked", took.nsecsElapsed() / 1000);
        return same;
    }
    // Another hash form this program cannot check: never compared as text, or the hash itself
    // would be accepted as the password.
    if (looksLikeHash(s)) return false;
    // A password stored in clear by an older file: compared through digests of equal length, so
    // that neither the comparison's time nor an early exit tells the stored length.
    auto digest = [](const QByteArray& bytes) {
        QByteArray out(crypto_generichash_BYTES, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                           reinterpret_cast<const unsigned char*>(bytes.constData()),
                           std::size_t(bytes.size()), nullptr, 0);
        return out;
    };
    const QByteArray a = digest(s.toUtf8());
    const QByteArray b = digest(utf8);
    return sodium_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

bool needsRehash(const QVariant& stored) {
    const QString s = storedText(stored);
    if (s.isEmpty()) return false;
    if (!isHash(s) || !sodiumReady()) return true;
    const QByteArray h = s.toLatin1();
    return crypto_pwhash_str_needs_rehash(h.constData(), kOps, kMem) != 0;
}

} // namespace data::passwords
