#include "Passwords.h"

#include <sodium.h>

namespace data::passwords {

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

bool verify(const QVariant& stored, const QString& typed) {
    const QString s = storedText(stored);
    if (s.isEmpty()) return typed.isEmpty();
    const QByteArray utf8 = typed.toUtf8();
    if (isHash(s)) {
        if (!sodiumReady()) return false;
        const QByteArray h = s.toLatin1();
        return crypto_pwhash_str_verify(h.constData(), utf8.constData(), std::size_t(utf8.size())) == 0;
    }
    // A password stored in clear by an older file: compared exactly, in constant time.
    const QByteArray clear = s.toUtf8();
    if (clear.size() != utf8.size()) return false;
    return sodiumReady() && sodium_memcmp(clear.constData(), utf8.constData(), std::size_t(utf8.size())) == 0;
}

bool needsRehash(const QVariant& stored) {
    const QString s = storedText(stored);
    if (s.isEmpty()) return false;
    if (!isHash(s) || !sodiumReady()) return true;
    const QByteArray h = s.toLatin1();
    return crypto_pwhash_str_needs_rehash(h.constData(), kOps, kMem) != 0;
}

} // namespace data::passwords
