#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "records/ManifestEntry.h"
#include "records/OptionFlag.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// The store of named option values: a project's options, a node kind's options inside its stored
// property, the application settings, a composed request's options. Keys are
// "<scope>.options.<name>"; values are UTF-8 text; each key may carry a list of flags. Owners
// share one holder by reference (std::shared_ptr).
//
// Thread safety: panels write on the main thread while a run reads on the runner's thread, so
// every access takes the holder's lock and readers get copies.
//
// Secure values: when `storeEncrypted` is true, values whose key has the secure flag are sealed
// with the default secret when encoded (SecureValueCipher). Decoding keeps their stored bytes and
// opens a value only when it is first read, so a document opens without a key derivation per
// value. A value that does not open stays sealed: the key reads as having no value, and the next
// encoding writes the same bytes back until the value is set again. The stored bytes of a value
// are kept as long as its text is unchanged since it was read or last sealed, and encoding writes
// them back instead of sealing it again.
class OptionHolder
{
public:
    OptionHolder() = default;
    OptionHolder(const OptionHolder &) = delete;
    OptionHolder &operator=(const OptionHolder &) = delete;

    // Snapshots of the fields.
    QMap<QString, QByteArray> holder() const;
    QMap<QString, QList<OptionFlag>> flags() const;
    bool storeEncrypted() const;
    void setStoreEncrypted(bool storeEncrypted);

    // A key's bytes; nothing when missing.
    std::optional<QByteArray> value(const QString &key) const;
    // A key's text; nothing when missing or when its bytes are not valid UTF-8.
    std::optional<QString> stringValue(const QString &key) const;
    // Setting a value never touches the key's flags; it replaces a sealed value.
    void setValue(const QByteArray &value, const QString &key);
    void setString(const QString &value, const QString &key);

    QList<OptionFlag> flags(const QString &key) const;
    void setFlags(const QList<OptionFlag> &flags, const QString &key);
    bool isSecure(const QString &key) const;
    // Whether the key holds a secure value that could not be decrypted (tried on this call when it
    // was not read yet).
    bool isSealed(const QString &key) const;

    // Stores the decimal text of the number.
    void setInt(qint64 value, const QString &key);
    // The key's text as a decimal integer (optional sign, digits only); 0 when missing, not a
    // number or out of range.
    qint64 intValue(const QString &key) const;
    // True only when the key's text parses as the integer 1 ("1", "01", "+1"; not "true").
    bool boolValue(const QString &key) const;
    // Stores "1" or "0".
    void setBool(bool value, const QString &key);
    // True when the key is missing, its bytes are not UTF-8 or its text is empty; blanks are a
    // value.
    bool isEmptyValue(const QString &key) const;

    // The key's text with its template tokens resolved against `context`; unresolved tokens stay.
    // When the key is missing or the result is only white space: nothing if `nilIfEmpty`, else "".
    std::optional<QString> resolvedString(const QString &key, const UlvoCtx::ManifestEntry &context,
                                          bool nilIfEmpty) const;

    // The stored form {"holder": {key: Base64}, "flags": {key: [raw]}, "storeEncrypted": bool}.
    // Fails, writing nothing, when a secure value must be encrypted and cannot be (no default
    // secret, cipher failure), or when a sealed value would have to be written in plain text.
    CodingResult<OrderedJson> toJson() const;
    static CodingResult<std::shared_ptr<OptionHolder>> fromJson(const OrderedJson &json,
                                                                const QStringList &codingPath = {});

private:
    bool isSecureLocked(const QString &key) const;
    // Opens the stored secure values not read yet (only `key`'s when given). The cipher runs
    // outside the lock: it reaches the keychain and derives a key per value.
    void openStored(const std::optional<QString> &key = std::nullopt) const;

    mutable std::mutex m_mutex;
    // Values in the clear: every value except the secure ones not opened yet and the sealed ones.
    mutable QMap<QString, QByteArray> m_holder;
    QMap<QString, QList<OptionFlag>> m_flags;
    // Stored bytes of secure values: not opened yet when the key is missing from m_holder, else
    // the sealed form of its current text.
    mutable QMap<QString, QByteArray> m_stored;
    // Stored bytes of secure values that could not be decrypted, written back unchanged.
    mutable QMap<QString, QByteArray> m_sealed;
    bool m_storeEncrypted = true;
};

} // namespace ulvo
