#pragma once

#include "platform/keychain/Keychain.h"

#include <QString>

#include <optional>

namespace ulvo {

// Document secrets: the random texts in the keychain from which the document cipher derives its
// keys. A project's own secret is stored under the project's id and seals its whole file; the
// default secret, under the id "default", seals single secure values of every project.
//
// Every call is a separate access to Keychain::shared(); nothing is cached and nothing here
// holds state, so the functions are safe from any thread.
namespace documentsecrets {
inline constexpr char kDefaultId[] = "default";
inline constexpr int kSecretLength = 20;

// "ulvo-document-key-" followed by the id unchanged: the item's account and its label.
QString itemKey(const QString &id);
// The attributes that identify the item of `id` in the keychain.
KeychainAttributes match(const QString &id);

QString defaultSecretComment();
QString documentSecretComment();
} // namespace documentsecrets

// A secret read from or written to the keychain. Three outcomes the caller must keep apart:
// a secret; no secret (NotFound) and the caller may create one; and a keychain that could not be
// read (Locked, NoService, Failed), after which nothing must be created or replaced, because the
// existing secret may still be there and every value sealed under it would be lost.
struct [[nodiscard]] DocumentSecretResult
{
    std::optional<QString> secret;
    KeychainError error = KeychainError::None;
    QString message;

    bool ok() const { return error == KeychainError::None; }
    explicit operator bool() const { return ok(); }
    bool notFound() const { return error == KeychainError::NotFound; }
};

// The secret stored for `id`. Data that is not valid UTF-8 is an error, not a missing secret.
DocumentSecretResult documentSecret(const QString &id);

// Makes a new 20-character secret and adds it for `id`. Refuses with AlreadyExists when `id`
// already has a secret: silently replacing it would make everything sealed under the old one
// unreadable.
DocumentSecretResult createDocumentSecret(const QString &id, const QString &comment);

// Removes the secret of `id`; a missing secret is success.
KeychainStatus removeDocumentSecret(const QString &id);

// Stores a secret the user typed for `id`, replacing the one stored before (the user has just
// proved which secret opens the document).
DocumentSecretResult storeDocumentSecret(const QString &secret, const QString &id);

// The default secret, created when (and only when) the keychain says there is none. A failed read
// is returned as it is.
DocumentSecretResult defaultSecret();

} // namespace ulvo
