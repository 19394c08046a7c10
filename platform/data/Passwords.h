#pragma once
// Users' passwords, stored as Argon2id hashes (libsodium's crypto_pwhash_str), never in clear.
// A null or empty stored value means an empty password, as it always did.

#include <QString>
#include <QVariant>

namespace data::passwords {

// The value to store for a password: an Argon2id hash, or an empty text for an empty password.
// Empty also when hashing failed (out of memory): check the text was not empty before storing.
[[nodiscard]] QString hashForStorage(const QString& password);

// Whether typed matches the stored value (the `pasword` field as read: null, text or hash).
// Argon2id and Argon2i hashes are checked as hashes; any other value in a hash's "$name$" form
// never matches. A value in no hash form (a file written before hashing) is compared as clear
// text, in time that does not depend on its length; such a value needs rehashing.
[[nodiscard]] bool verify(const QVariant& stored, const QString& typed);

// Whether a stored value has the "$name$..." form of a password hash (of any tool).
[[nodiscard]] bool looksLikeHash(const QString& stored);

// True when the stored value is not an Argon2id hash of today's strength (legacy clear text or
// weaker settings): the caller should store hashForStorage(typed) after a good verify().
[[nodiscard]] bool needsRehash(const QVariant& stored);

// True for values produced by hashForStorage() from a non-empty password.
[[nodiscard]] bool isHash(const QString& stored);

} // namespace data::passwords
