#pragma once

#include "base/Result.h"
#include "documents/DocumentKeyFile.h"
#include "platform/keychain/Keychain.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace ulvo {

// One RSA document key as the keychain lists it. `hash` identifies the key everywhere: the SHA-1
// of the DER of its RSAPublicKey (shown as Base64). Nothing here holds key bytes.
struct KeyHolder
{
    QString label;
    QByteArray hash;
    std::optional<QDateTime> createdAt;
    std::optional<QString> comment;

    bool operator==(const KeyHolder &) const = default;
};

// Document keys: 2048-bit RSA private keys of the user, each an item of the keychain under a
// schema of its own. The item's secret is the key's PEM text; its attributes (searchable and
// stored in the clear) hold the label, the Base64 hash, the creation date and the comment, never
// key bytes. A key is stored once: adding one whose hash is stored fails "Key already exists".
//
// Every function blocks on the keychain (and creation on key generation): call them off the main
// thread. They are safe from any thread. Failures come back as messages in the user's words;
// a keychain that cannot be read is a failure, never an empty list.
namespace documentkeys {
inline constexpr int kKeyBits = 2048;
// A key file larger than this is no key file; it is refused before it is read.
inline constexpr qint64 kMaxKeyFileSize = 1 << 20;

// The attributes that find every document key, and the one of `hash`.
KeychainAttributes allKeysMatch();
KeychainAttributes keyMatch(const QByteArray &hash);

// SHA-1 of the DER RSAPublicKey of a PKCS#1 private key; empty when the bytes are no RSA key.
QByteArray keyHash(const QByteArray &privateKeyDer);

// `keys` in ascending order of their labels: Unicode code points of the labels' NFC forms,
// case-sensitive and independent of the locale ("A" < "a" < "b").
void sortByLabel(std::vector<KeyHolder> &keys);

// The file name an export proposes for `label`: spaces become "-", "/" and NUL are dropped and
// leading dots removed, so the name can only name an entry of the folder chosen; ".key" after it.
QString proposedFileName(const QString &label);

// The details shown for a key: "Created at" in this form, in the local time zone.
QString createdAtText(const std::optional<QDateTime> &createdAt);
} // namespace documentkeys

// Every document key the keychain holds, in the keychain's order. Items without a label or hash
// attribute are skipped; a locked keyring is a failure that says so.
Result<std::vector<KeyHolder>, QString> listDocumentKeys();

// Generates a new key pair and stores it with `label` (white space and line ends removed at both
// ends; an empty label is refused), `comment` (not stored when empty) and the current time.
Result<KeyHolder, QString> createDocumentKey(const QString &label, const QString &comment);

// The key file record of the key `hash`: its label, comment ("-" without one), creation date and
// PEM text.
Result<ExportableKey, QString> makeExportableKey(const QByteArray &hash);

// Adds the key of a key file record: a PKCS#1 or unencrypted PKCS#8 RSA private key in PEM, with
// the record's label, comment (unless "-") and date (now when it has none). Encrypted, non-RSA
// and malformed keys are refused with a message saying which.
Result<KeyHolder, QString> importExportableKey(const ExportableKey &key);

// Reads a key file (at most kMaxKeyFileSize bytes) and imports it.
Result<KeyHolder, QString> importKeyFile(const QString &path);

// Imports pasted PEM text under `label`, which must not be blank.
Result<KeyHolder, QString> importPemKey(const QString &pem, const QString &label);

// Removes the key `hash` from the keychain.
Result<void, QString> deleteDocumentKey(const QByteArray &hash);

} // namespace ulvo
