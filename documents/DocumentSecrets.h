#pragma once

#include "platform/keychain/Keychain.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// Document secrets: the random texts in the keychain from which the document cipher derives its
// keys. A project's own secret is stored under the project's id and seals its whole file; the
// default secret seals single secure values of every project.
//
// Project ids come from files, so a project secret is only ever reached with an id that is a
// UUID, and the default secret carries a schema of its own that no project item has: no file
// can name its way to the default secret, replace it or remove it.
//
// A secret read or written is kept in memory for the session (for the keychain installed then),
// so a secret is asked for once however many values it seals: a slow or silent Secret Service
// costs one wait, not one per value. What could not be read is asked again next time. The
// functions are safe from any thread; the first read of a secret blocks on the keychain, so the
// main thread asks through defaultSecretInBackground() where it can.
namespace documentsecrets {
inline constexpr int kSecretLength = 20;

// "ulvo-document-key-" followed by the id unchanged: the item's account and its label.
QString itemKey(const QString &id);
// The attributes that identify the secret of the project `projectId`.
KeychainAttributes projectMatch(const QString &projectId);
// The attributes that identify the default secret.
KeychainAttributes defaultMatch();
// Where the default secret was kept before it had a schema of its own: found there, it is
// moved over.
KeychainAttributes legacyDefaultMatch();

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

// The four functions over a project's secret refuse a `projectId` that is not a UUID with
// InvalidArgument, touching nothing.

// The secret stored for the project. Data that is not valid UTF-8 is an error, not a missing
// secret.
DocumentSecretResult documentSecret(const QString &projectId);

// Makes a new 20-character secret and adds it for the project. Refuses with AlreadyExists when
// the project already has a secret: silently replacing it would make everything sealed under the
// old one unreadable.
DocumentSecretResult createDocumentSecret(const QString &projectId, const QString &comment);

// Removes the project's secret; a missing secret is success.
KeychainStatus removeDocumentSecret(const QString &projectId);

// Stores a secret the user typed for the project, replacing the one stored before (the user has
// just proved which secret opens the document).
DocumentSecretResult storeDocumentSecret(const QString &secret, const QString &projectId);

// The default secret, created when (and only when) the keychain says there is none. A failed read
// is returned as it is. Two instances starting at once for the first time may each write one;
// both read back after writing and use the one written first.
DocumentSecretResult defaultSecret();

// The default secret when there is one, never creating it (for opening values sealed with it).
DocumentSecretResult storedDefaultSecret();

// defaultSecret() on a worker thread; `done` then runs once on `context`'s thread, unless
// `context` is gone by then. What it reads is kept, so later calls answer without the keychain.
void defaultSecretInBackground(QObject *context,
                               std::function<void(const DocumentSecretResult &)> done);

} // namespace ulvo
