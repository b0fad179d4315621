#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "records/OptionFlag.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

enum class QvCollectionType { dictionary = 0, list = 1 };

// One row of a key/value collection: headers, query parameters, form values, configuration
// variables, Collection node rows. Rows are shared by every copy of a collection (a change to a
// row is seen through all of them) and are the same row exactly when their ids are equal.
//
// `value` is plain text in memory once read; `storeEncrypted` only decides how it is written. A
// decoded encrypted row keeps its stored text and opens it when the value is first read, so a
// document opens without a key derivation per row. A row whose stored value could not be
// decrypted is sealed: its value reads empty and the stored text is written back unchanged until
// the value is set again. The stored text is kept while the value is unchanged since it was read
// or last sealed, and written back instead of sealing the value again.
//
// Rows are edited on the main thread and read by runs on the runner's thread, so each row guards
// its fields and hands out copies.
class QvCollectionElement
{
public:
    // A new row: no alias, a new upper-case UUID id, flags enabled and variable, stored encrypted.
    QvCollectionElement(const QString &key, const QString &value, const QString &descr);
    QvCollectionElement(const QvCollectionElement &) = delete;
    QvCollectionElement &operator=(const QvCollectionElement &) = delete;
    // A separate row with the same fields, id included: for a holder that must not share rows
    // with where they came from.
    std::shared_ptr<QvCollectionElement> clone() const;

    QString key() const;
    void setKey(const QString &key);
    QString value() const;
    // Replaces a sealed value too.
    void setValue(const QString &value);
    QString descr() const;
    void setDescr(const QString &descr);
    std::optional<QString> keyAlias() const;
    void setKeyAlias(const std::optional<QString> &keyAlias);
    QString id() const;
    QList<OptionFlag> flags() const;
    void setFlags(const QList<OptionFlag> &flags);
    bool storeEncrypted() const;
    void setStoreEncrypted(bool storeEncrypted);
    // Display attributes for rendered collections; never stored.
    std::optional<QTextCharFormat> attributes() const;
    void setAttributes(const std::optional<QTextCharFormat> &attributes);

    bool hasFlag(OptionFlag flag) const { return OptionFlag::has(flags(), flag); }
    // Tries to open a stored value not read yet.
    bool isSealed() const;

    // "key[alias]:value", with "no alias" when there is none.
    QString description() const;

    // The stored row. When `storeEncrypted` is true the value is sealed with the default secret
    // (Base64 of salt, cipher text and tag); this fails when no secret is available, the cipher
    // fails, or a sealed value would have to be written in plain text.
    CodingResult<OrderedJson> toJson() const;
    static CodingResult<std::shared_ptr<QvCollectionElement>>
    fromJson(const OrderedJson &json, const QStringList &codingPath = {});

    bool operator==(const QvCollectionElement &other) const { return id() == other.id(); }

private:
    struct Decoded
    {
    };
    explicit QvCollectionElement(Decoded);
    // Opens the stored value when it was not read yet. The cipher runs outside the lock: it
    // reaches the keychain and derives a key.
    void openStored() const;

    mutable std::mutex m_mutex;
    QString m_key;
    // Meaningless while m_unopened or m_sealedValue is set.
    mutable QString m_value;
    QString m_descr;
    std::optional<QString> m_keyAlias;
    QString m_id;
    QList<OptionFlag> m_flags;
    bool m_storeEncrypted = true;
    std::optional<QTextCharFormat> m_attributes;
    // The stored "value" text (Base64 of the sealed bytes): of a value not opened yet when
    // m_unopened, else the sealed form of m_value.
    mutable std::optional<QString> m_storedValue;
    mutable bool m_unopened = false;
    // The stored "value" text of a row whose value could not be decrypted.
    mutable std::optional<QString> m_sealedValue;
};

using QvCollectionElementPtr = std::shared_ptr<QvCollectionElement>;

// An ordered list of rows. Copies share the rows. Keys need not be unique and may be empty.
struct QvCollection
{
    QvCollectionType type = QvCollectionType::dictionary;
    QList<QvCollectionElementPtr> elements;

    // Name to value for every row in order (enabled or not): the alias names the entry when
    // there is one, else the key; a later row replaces an earlier one of the same name.
    static QMap<QString, QString> dictionary(const QList<QvCollectionElementPtr> &elements);

    // The first row whose trimmed key equals `key`; when `caseInsensitive`, both are lower-cased
    // and trimmed first. Aliases are not compared. Null when none matches.
    static QvCollectionElementPtr element(const QString &key, bool caseInsensitive,
                                          const QvCollection &collection);

    // {"type": 0|1, "elements": [rows]}. Fails when a row fails to encode.
    CodingResult<OrderedJson> toJson() const;
    static CodingResult<QvCollection> fromJson(const OrderedJson &json,
                                               const QStringList &codingPath = {});
};

} // namespace ulvo
