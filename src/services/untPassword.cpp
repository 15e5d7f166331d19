/*
 * Hashes and checks operator passwords with libsodium's Argon2 password-hash string functions,
 * initialising the library on first use. verify compares exact text when the stored value lacks
 * the "$argon2" prefix and uses the library's verify call otherwise.
 */
#include "untPassword.h"

#include <sodium.h>

#include <stdexcept>

namespace password {
namespace {

void ensureSodium() {
    // A function-local static runs sodium_init once. A failure is remembered, so every later call
    // throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hash(const QString &plain) {
    ensureSodium();
    const QByteArray bytes = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hash failed");
    // The hash string is ASCII and null-terminated inside `out`, so Latin-1 conversion keeps it
    // unchanged.
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2"));
}

bool verify(const QString &stored, const QString &typed) {
    if (!isHash(stored))
        return stored == typed;
    ensureSodium();
    const QByteArray h = stored.toLatin1();
    const QByteArray t = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), t.constData(),
                                    static_cast<unsigned long long>(t.size())) == 0;
}

} // namespace password
