#pragma once

#include <QString>

// Operator passwords are stored as salted hashes; the user still types and compares plain text.
namespace password {

// A salted hash of the password in libsodium's self-describing string form. Throws
// std::runtime_error when the hash cannot be computed (out of memory).
QString hash(const QString &plain);

// True when the typed password matches the stored value. A stored value that is not a hash (rows
// carried over from an older database) is compared as plain text, exactly.
bool verify(const QString &stored, const QString &typed);

// True when the stored value is a hash made by hash().
bool isHash(const QString &stored);

} // namespace password
