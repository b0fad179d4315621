/*
 * Keeps rows of keys and values whose values may be stored encrypted, and converts them to and
 * from JSON. A row read from JSON holds its stored text unopened; the first read of the value
 * decrypts it through openStored, which leaves the row either open, with its text in m_value, or
 * sealed, with the undecryptable text kept for writing back. Saving reuses stored text where it
 * still matches and seals the value otherwise. Row fields are guarded by the row's own lock, which
 * is released while the cipher works, so results are checked against the current state before they
 * are kept. The collection itself takes no lock around its list of rows.
 */
#include "records/QvCollection.h"

#include "records/SecureValueCipher.h"

#include <QStringDecoder>
#include <QUuid>

namespace ulvo {

namespace {

// Both constructors start from these flags; clone and fromJson then replace them with the source's
// own.
QList<OptionFlag> newRowFlags()
{
    return {OptionFlag::enabled, OptionFlag::variable};
}

} // namespace

QvCollectionElement::QvCollectionElement(const QString &key, const QString &value,
                                         const QString &descr)
    : m_key(key), m_value(value), m_descr(descr),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), m_flags(newRowFlags())
{}

// Generates no id, unlike the public constructor, because clone and fromJson fill one in
// themselves.
QvCollectionElement::QvCollectionElement(Decoded) : m_flags(newRowFlags())
{}

// The copy keeps the source's id, so the two rows cannot be told apart by it.
std::shared_ptr<QvCollectionElement> QvCollectionElement::clone() const
{
    auto copy = std::shared_ptr<QvCollectionElement>(new QvCollectionElement(Decoded{}));
    // Only the source is locked: nobody else can reach the new row before it is returned.
    std::lock_guard lock(m_mutex);
    copy->m_key = m_key;
    copy->m_value = m_value;
    copy->m_descr = m_descr;
    copy->m_keyAlias = m_keyAlias;
    copy->m_id = m_id;
    copy->m_flags = m_flags;
    copy->m_storeEncrypted = m_storeEncrypted;
    copy->m_attributes = m_attributes;
    // These three travel with m_value as one state. Copying an unopened row does not decrypt it;
    // each of the two rows opens its own stored text when it is first read.
    copy->m_storedValue = m_storedValue;
    copy->m_unopened = m_unopened;
    copy->m_sealedValue = m_sealedValue;
    return copy;
}

QString QvCollectionElement::key() const
{
    std::lock_guard lock(m_mutex);
    return m_key;
}

void QvCollectionElement::setKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_key = key;
}

// A sealed row gives empty text here; isSealed tells that apart from a value that really is empty.
QString QvCollectionElement::value() const
{
    // Called before the lock is taken, because openStored takes the same lock itself.
    openStored();
    std::lock_guard lock(m_mutex);
    return m_value;
}

void QvCollectionElement::setValue(const QString &value)
{
    std::lock_guard lock(m_mutex);
    // Editors write their text back before every save; the same text keeps its stored form.
    if (!m_unopened && !m_sealedValue && m_value == value)
        return;
    // The new text makes the old stored form stale, so all three storage fields are reset with it.
    // Clearing m_unopened also makes an openStored running on another thread drop its result
    // instead of overwriting this value.
    m_value = value;
    m_storedValue.reset();
    m_unopened = false;
    m_sealedValue.reset();
}

QString QvCollectionElement::descr() const
{
    std::lock_guard lock(m_mutex);
    return m_descr;
}

void QvCollectionElement::setDescr(const QString &descr)
{
    std::lock_guard lock(m_mutex);
    m_descr = descr;
}

std::optional<QString> QvCollectionElement::keyAlias() const
{
    std::lock_guard lock(m_mutex);
    return m_keyAlias;
}

void QvCollectionElement::setKeyAlias(const std::optional<QString> &keyAlias)
{
    std::lock_guard lock(m_mutex);
    m_keyAlias = keyAlias;
}

QString QvCollectionElement::id() const
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

QList<OptionFlag> QvCollectionElement::flags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

void QvCollectionElement::setFlags(const QList<OptionFlag> &flags)
{
    std::lock_guard lock(m_mutex);
    m_flags = flags;
}

bool QvCollectionElement::storeEncrypted() const
{
    std::lock_guard lock(m_mutex);
    return m_storeEncrypted;
}

// Changes only how the next toJson writes the value; nothing is encrypted or decrypted here.
void QvCollectionElement::setStoreEncrypted(bool storeEncrypted)
{
    std::lock_guard lock(m_mutex);
    m_storeEncrypted = storeEncrypted;
}

std::optional<QTextCharFormat> QvCollectionElement::attributes() const
{
    std::lock_guard lock(m_mutex);
    return m_attributes;
}

void QvCollectionElement::setAttributes(const std::optional<QTextCharFormat> &attributes)
{
    std::lock_guard lock(m_mutex);
    m_attributes = attributes;
}

// Tries to decrypt a value that was not read yet, so the first call can be slow. Once true, the
// answer stays true until setValue replaces the value.
bool QvCollectionElement::isSealed() const
{
    openStored();
    std::lock_guard lock(m_mutex);
    return m_sealedValue.has_value();
}

// A row with key "id", no alias and value "7" gives "id[no alias]:7".
QString QvCollectionElement::description() const
{
    openStored();
    std::lock_guard lock(m_mutex);
    return m_key + QLatin1Char('[') + m_keyAlias.value_or(QStringLiteral("no alias")) +
           QStringLiteral("]:") + m_value;
}

// Works in three steps: copies the stored text under the lock, decrypts it without the lock, then
// takes the lock again to record the outcome. Returns at once when there is nothing left to open.
// It is const because reading triggers it, yet it changes the row's storage fields.
void QvCollectionElement::openStored() const
{
    QString stored, id;
    {
        std::lock_guard lock(m_mutex);
        if (!m_unopened)
            return;
        // Safe to dereference because m_unopened is true only while m_storedValue is set; fromJson
        // sets the two together.
        stored = *m_storedValue;
        id = m_id;
    }

    // Without the abort option, characters outside the alphabet would be skipped and altered bytes
    // handed to the cipher; with it, damaged text is reported as a failure.
    const auto sealed =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    std::optional<QString> text;
    QString failure;
    if (!sealed) {
        failure = QStringLiteral("the stored value is not Base64");
    } else {
        auto opened = SecureValueCipher::openWithDefaultSecret(*sealed);
        if (opened) {
            // Stateless makes a sequence cut off at the end count as an error too. The conversion
            // to QString is what runs the decoder, so hasError means something only after it.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString decoded = decoder.decode(opened.value());
            if (!decoder.hasError())
                text = std::move(decoded);
            else
                failure = QStringLiteral("the decrypted value is not UTF-8 text");
        } else {
            failure = opened.error().debugDescription;
        }
    }

    std::lock_guard lock(m_mutex);
    // Set again or opened by another thread meanwhile: that result stands.
    if (!m_unopened || m_storedValue != stored)
        return;
    // Cleared on success and on failure alike, so a row is decrypted at most once and the loop in
    // toJson can end.
    m_unopened = false;
    if (text) {
        // m_storedValue stays set, which lets toJson write the same bytes back while the text is
        // unchanged.
        m_value = std::move(*text);
        return;
    }
    // Clearing it would lose the value for good at the next save; kept sealed it survives until
    // the right secret is back or the user enters it again.
    qCWarning(lcSecureValues).noquote() << "Could not decrypt the value of collection row" << id
                                        << "; it is kept encrypted:" << failure;
    // The text moves from one field to the other, so a row is never both stored and sealed.
    m_storedValue.reset();
    m_sealedValue = stored;
}

// Writes the value in one of four forms: the sealed text as it was, the stored text as it was, a
// newly sealed text, or plain text when storeEncrypted is off. Fails without a result when a
// sealed value would have to be written in plain text or when sealing fails.
CodingResult<OrderedJson> QvCollectionElement::toJson() const
{
    QString key, value, descr, id;
    std::optional<QString> keyAlias, sealedValue, keptValue;
    QList<OptionFlag> flags;
    bool storeEncrypted = true;
    // A value not opened yet is written as it was stored, unless it must now be written in the
    // clear: it is opened first (and may turn out sealed).
    for (bool unopened = true; unopened;) {
        {
            // One lock covers the whole copy, so the written row never mixes fields from before
            // and after a change on another thread. A second pass copies everything again, since
            // the value may have been opened in between.
            std::lock_guard lock(m_mutex);
            key = m_key;
            value = m_value;
            descr = m_descr;
            keyAlias = m_keyAlias;
            id = m_id;
            flags = m_flags;
            storeEncrypted = m_storeEncrypted;
            sealedValue = m_sealedValue;
            keptValue = m_storedValue;
            unopened = m_unopened && !storeEncrypted;
        }
        if (unopened)
            openStored();
    }

    QString storedValue;
    // Tested first because a sealed row's m_value is empty; the later branches would write that
    // emptiness over the encrypted value.
    if (sealedValue) {
        if (!storeEncrypted)
            return CodingError{CodingError::Kind::invalidValue,
                               QStringLiteral("The value of \"%1\" could not be decrypted when it "
                                              "was read and cannot be written unencrypted; enter "
                                              "it again.")
                                   .arg(key),
                               {QStringLiteral("value")}};
        storedValue = *sealedValue;
    } else if (storeEncrypted && keptValue) {
        // Covers values opened and left unchanged as well as values not opened yet. For the latter
        // the copied text is still empty, so this has to come before the branch that seals it.
        storedValue = *keptValue;
    } else if (storeEncrypted) {
        // Sealing happens outside the lock: it reaches the keychain and derives a key.
        auto sealed = SecureValueCipher::sealWithDefaultSecret(value.toUtf8(), key);
        if (!sealed) {
            CodingError error = sealed.error();
            error.debugDescription =
                QStringLiteral("The value of \"%1\" could not be encrypted: %2")
                    .arg(key, error.debugDescription);
            error.codingPath = {QStringLiteral("value")};
            return error;
        }
        storedValue = QString::fromLatin1(sealed.value().toBase64());
        // Kept only while the value is still the one sealed.
        std::lock_guard lock(m_mutex);
        // If another thread sets "b" while "a" is being sealed, this call still writes "a", but
        // its sealed form is not remembered and the next save seals "b".
        if (!m_unopened && !m_sealedValue && m_value == value)
            m_storedValue = storedValue;
    } else {
        storedValue = value;
    }

    OrderedJson json = OrderedJson::object();
    json["key"] = toStdString(key);
    json["value"] = toStdString(storedValue);
    json["descr"] = toStdString(descr);
    // No alias is written as null, which keeps it distinct from an alias that is empty text.
    json["keyAlias"] = keyAlias ? OrderedJson(toStdString(*keyAlias)) : OrderedJson();
    json["id"] = toStdString(id);
    json["flags"] = OptionFlag::listToJson(flags);
    json["storeEncrypted"] = storeEncrypted;
    return json;
}

// Decrypts nothing, so reading a document needs no secret. Any member that is missing or wrong
// fails the row, except an unreadable value in an encrypted row.
CodingResult<std::shared_ptr<QvCollectionElement>>
QvCollectionElement::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    auto key = JsonMember::string(json, "key", codingPath);
    if (!key)
        return key.error();
    auto flagsMember = JsonMember::require(json, "flags", codingPath);
    if (!flagsMember)
        return flagsMember.error();
    auto flags =
        OptionFlag::listFromJson(**flagsMember, codingPath + QStringList{QStringLiteral("flags")});
    if (!flags)
        return flags.error();
    auto descr = JsonMember::string(json, "descr", codingPath);
    if (!descr)
        return descr.error();
    auto keyAlias = JsonMember::optionalString(json, "keyAlias", codingPath);
    if (!keyAlias)
        return keyAlias.error();
    auto id = JsonMember::string(json, "id", codingPath);
    if (!id)
        return id.error();
    auto storeEncrypted = JsonMember::boolean(json, "storeEncrypted", codingPath);
    if (!storeEncrypted)
        return storeEncrypted.error();

    auto element = std::shared_ptr<QvCollectionElement>(new QvCollectionElement(Decoded{}));
    element->m_key = *key;
    element->m_flags = *flags;
    element->m_descr = *descr;
    element->m_keyAlias = *keyAlias;
    element->m_id = *id;
    element->m_storeEncrypted = *storeEncrypted;
    // The result is not checked at once, because whether a bad value is an error depends on
    // storeEncrypted.
    auto stored = JsonMember::string(json, "value", codingPath);
    if (!*storeEncrypted) {
        if (!stored)
            return stored.error();
        element->m_value = *stored;
        return element;
    }
    if (!stored) {
        // Missing, null or not text: there are no sealed bytes to keep, so the value is cleared
        // and the rest of the document still opens.
        qCWarning(lcSecureValues).noquote()
            << "Could not decrypt value in collection, value will be cleared ... (row" << *id << ":"
            << stored.error().message() << ")";
        return element;
    }
    // The text is not checked here; if it is not Base64, the first read finds out and seals the
    // row.
    element->m_storedValue = *stored;
    element->m_unopened = true;
    return element;
}

// Rows are keyed by alias, or by key when there is no alias, and their flags are not looked at. A
// later row replaces an earlier one with the same name: rows a=1 and a=2 give a=2. Reading the
// values decrypts those not opened yet.
QMap<QString, QString> QvCollection::dictionary(const QList<QvCollectionElementPtr> &elements)
{
    QMap<QString, QString> result;
    for (const auto &element : elements)
        result.insert(element->keyAlias().value_or(element->key()), element->value());
    return result;
}

// Returns the first matching row in list order, or null when there is none. A row whose key is "
// Accept " is found by "Accept" in either mode, and by "accept" only when case is ignored.
QvCollectionElementPtr QvCollection::element(const QString &key, bool caseInsensitive,
                                             const QvCollection &collection)
{
    const QString wanted = caseInsensitive ? key.toLower().trimmed() : key;
    for (const auto &element : collection.elements) {
        const QString rowKey =
            caseInsensitive ? element->key().toLower().trimmed() : element->key().trimmed();
        if (rowKey == wanted)
            return element;
    }
    return nullptr;
}

CodingResult<OrderedJson> QvCollection::toJson() const
{
    OrderedJson rows = OrderedJson::array();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        auto row = elements.at(i)->toJson();
        if (!row) {
            CodingError error = row.error();
            // The index goes in front first and the member name in front of that, so a failure in
            // the third row's value reads elements, [2], value.
            error.codingPath.prepend(QStringLiteral("[%1]").arg(i));
            error.codingPath.prepend(QStringLiteral("elements"));
            return error;
        }
        rows.push_back(std::move(row).value());
    }
    OrderedJson json = OrderedJson::object();
    json["type"] = int(type);
    json["elements"] = std::move(rows);
    return json;
}

// One row that cannot be read fails the whole collection; no partial list is returned.
CodingResult<QvCollection> QvCollection::fromJson(const OrderedJson &json,
                                                  const QStringList &codingPath)
{
    auto rawType = JsonMember::integer(json, "type", codingPath);
    if (!rawType)
        return rawType.error();
    // Checked before the cast below, which would accept any number and yield a type that is
    // neither of the two.
    if (*rawType != int(QvCollectionType::dictionary) && *rawType != int(QvCollectionType::list))
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("Cannot initialize QvCollectionType from invalid value "
                                          "%1")
                               .arg(*rawType),
                           codingPath + QStringList{QStringLiteral("type")}};
    auto rows = JsonMember::require(json, "elements", codingPath);
    if (!rows)
        return rows.error();
    const QStringList rowsPath = codingPath + QStringList{QStringLiteral("elements")};
    if (!(*rows)->is_array())
        return JsonMember::typeMismatch(QStringLiteral("an array of rows"), rowsPath);

    QvCollection collection;
    collection.type = QvCollectionType(*rawType);
    for (size_t i = 0; i < (*rows)->size(); ++i) {
        auto element = QvCollectionElement::fromJson(
            (**rows)[i], rowsPath + QStringList{QStringLiteral("[%1]").arg(i)});
        if (!element)
            return element.error();
        collection.elements.append(std::move(element).value());
    }
    return collection;
}

} // namespace ulvo
