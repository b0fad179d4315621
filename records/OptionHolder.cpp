/*
 * Keeps option values as bytes with a list of flags per key, and decrypts secure ones only when
 * they are asked for. A value loaded in encrypted form waits in m_stored until openStored either
 * puts its plain bytes in m_holder, leaving the ciphertext for reuse, or moves it to m_sealed when
 * decryption fails. Getters open first and then read under m_mutex. Saving with toJson reuses
 * ciphertext that still fits, seals changed values and refuses to write a sealed one in the clear.
 * The mutex is not held during calls to the cipher.
 */
#include "records/OptionHolder.h"

#include "records/ContextVariableProcessor.h"
#include "records/SecureValueCipher.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace ulvo {

namespace {

// Stateless makes a sequence cut off at the end an error instead of holding it back for a next
// call. Empty bytes give an empty string, not nothing.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Decimal integers as stored by setInt: an optional sign and digits, nothing else.
std::optional<qint64> parseDecimal(const QString &text)
{
    // Anchored to the whole text: "$" would also accept a trailing line feed ("1\n" as 1).
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    // The pattern is stricter than toLongLong, which would also accept surrounding spaces.
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits beyond 64 bits, such as 9223372036854775808, pass the pattern and fail here.
    if (!ok)
        return std::nullopt;
    return value;
}

// Ciphertext written where plain bytes are expected would be loaded as the value itself, so toJson
// returns this error instead.
CodingError sealedInPlainText(const QString &key)
{
    return {CodingError::Kind::invalidValue,
            QStringLiteral("The secure value of \"%1\" could not be decrypted when it was read and "
                           "cannot be written unencrypted; enter it again.")
                .arg(key),
            {QStringLiteral("holder"), key}};
}

} // namespace

QMap<QString, QByteArray> OptionHolder::holder() const
{
    // openStored locks the mutex itself and therefore runs before the lock here. Values that could
    // not be decrypted are absent from the result.
    openStored();
    std::lock_guard lock(m_mutex);
    return m_holder;
}

QMap<QString, QList<OptionFlag>> OptionHolder::flags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

bool OptionHolder::storeEncrypted() const
{
    std::lock_guard lock(m_mutex);
    return m_storeEncrypted;
}

void OptionHolder::setStoreEncrypted(bool storeEncrypted)
{
    std::lock_guard lock(m_mutex);
    m_storeEncrypted = storeEncrypted;
}

std::optional<QByteArray> OptionHolder::value(const QString &key) const
{
    // A sealed key gives nothing, just like a key that was never set; isSealed tells the two
    // apart.
    openStored(key);
    std::lock_guard lock(m_mutex);
    const auto it = m_holder.constFind(key);
    if (it == m_holder.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> OptionHolder::stringValue(const QString &key) const
{
    const auto bytes = value(key);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

void OptionHolder::setValue(const QByteArray &value, const QString &key)
{
    std::lock_guard lock(m_mutex);
    // Panels write their text back before every save; the same text keeps its stored bytes.
    const auto current = m_holder.constFind(key);
    // Only m_holder is compared, so a value still waiting in m_stored is replaced without being
    // decrypted.
    if (current != m_holder.cend() && *current == value)
        return;
    m_holder.insert(key, value);
    // The ciphertext belongs to the old text, and toJson prefers it to sealing anew: left here, it
    // would save the old value. A sealed copy goes too, as the new value takes its place.
    m_stored.remove(key);
    m_sealed.remove(key);
}

void OptionHolder::setString(const QString &value, const QString &key)
{
    setValue(value.toUtf8(), key);
}

QList<OptionFlag> OptionHolder::flags(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_flags.value(key);
}

void OptionHolder::setFlags(const QList<OptionFlag> &flags, const QString &key)
{
    std::lock_guard lock(m_mutex);
    // The value stays where it is, since toJson judges by the flags at the time of saving. A key
    // that loses and regains secure with its text unchanged can still reuse its ciphertext.
    m_flags.insert(key, flags);
}

bool OptionHolder::isSecure(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return isSecureLocked(key);
}

// Takes no lock: callers hold m_mutex, or own an object not yet shared, as fromJson does.
bool OptionHolder::isSecureLocked(const QString &key) const
{
    return OptionFlag::has(m_flags.value(key), OptionFlag::secure);
}

bool OptionHolder::isSealed(const QString &key) const
{
    // Only an attempt to decrypt shows whether a value is sealed, so asking may trigger one.
    openStored(key);
    std::lock_guard lock(m_mutex);
    return m_sealed.contains(key);
}

void OptionHolder::setInt(qint64 value, const QString &key)
{
    setValue(QByteArray::number(value), key);
}

qint64 OptionHolder::intValue(const QString &key) const
{
    // A missing, sealed, non-UTF-8, non-decimal or overflowing value reads as 0, the same as a
    // stored 0.
    const auto text = stringValue(key);
    if (!text)
        return 0;
    return parseDecimal(*text).value_or(0);
}

bool OptionHolder::boolValue(const QString &key) const
{
    const auto text = stringValue(key);
    // Decided by number, not spelling: "1" and "01" are true, while "2", "true" and a missing
    // value are false.
    return text && parseDecimal(*text) == 1;
}

void OptionHolder::setBool(bool value, const QString &key)
{
    setValue(value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), key);
}

bool OptionHolder::isEmptyValue(const QString &key) const
{
    // Sealed and non-UTF-8 values count as empty too. Text of spaces does not, unlike in
    // resolvedString.
    const auto text = stringValue(key);
    return !text || text->isEmpty();
}

std::optional<QString> OptionHolder::resolvedString(const QString &key,
                                                    const UlvoCtx::ManifestEntry &context,
                                                    bool nilIfEmpty) const
{
    const auto empty = [nilIfEmpty]() -> std::optional<QString> {
        if (nilIfEmpty)
            return std::nullopt;
        return QString();
    };
    const auto text = stringValue(key);
    if (!text)
        return empty();
    QString resolved = ContextVariableProcessor::substitute(*text, context);
    // Tested after substitution, so a text whose tokens all resolve to nothing counts as empty.
    // Trimming serves the test only: " a " is returned with its spaces.
    if (resolved.trimmed().isEmpty())
        return empty();
    return resolved;
}

// Works in three steps: collect the waiting values under the lock, decrypt without it, then lock
// again for each result. Without a key it opens all of them.
void OptionHolder::openStored(const std::optional<QString> &key) const
{
    QMap<QString, QByteArray> unopened;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) {
            // A key also present in m_holder is already open; its entry in m_stored is just the
            // ciphertext kept for the next save.
            if ((!key || it.key() == *key) && !m_holder.contains(it.key()))
                unopened.insert(it.key(), it.value());
        }
    }
    for (auto it = unopened.cbegin(); it != unopened.cend(); ++it) {
        auto opened = SecureValueCipher::openWithDefaultSecret(it.value());
        std::lock_guard lock(m_mutex);
        // Set again or opened by another thread meanwhile: that result stands.
        if (m_holder.contains(it.key()) || m_stored.value(it.key()) != it.value())
            continue;
        // The entry in m_stored stays, so that toJson can write the same ciphertext again while
        // the text is unchanged.
        if (opened) {
            m_holder.insert(it.key(), std::move(opened).value());
            continue;
        }
        // Dropping or clearing it would lose the value for good at the next save; kept sealed it
        // survives until the right secret is back or the user enters it again.
        qCWarning(lcSecureValues).noquote()
            << "Could not decrypt the secure value of" << it.key()
            << "; it is kept encrypted:" << opened.error().debugDescription;
        // Out of m_stored, the value is not tried again by later getters, so the warning appears
        // once per loaded value.
        m_stored.remove(it.key());
        m_sealed.insert(it.key(), it.value());
    }
}

CodingResult<OrderedJson> OptionHolder::toJson() const
{
    QMap<QString, QByteArray> values;
    QMap<QString, QList<OptionFlag>> flags;
    QMap<QString, QByteArray> stored;
    QMap<QString, QByteArray> sealed;
    bool storeEncrypted = true;
    // Captures the local copy by reference and so follows each refresh of it in the loop below.
    const auto secure = [&flags](const QString &key) {
        return OptionFlag::has(flags.value(key), OptionFlag::secure);
    };
    // Values not opened yet are written as they were stored, unless they must now be written in
    // the clear: those are opened first (and may turn out sealed).
    for (;;) {
        {
            // All five are copied under one lock, so the JSON describes a single moment even if
            // other threads change values during the slow steps.
            std::lock_guard lock(m_mutex);
            values = m_holder;
            flags = m_flags;
            stored = m_stored;
            sealed = m_sealed;
            storeEncrypted = m_storeEncrypted;
        }
        bool opening = false;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!values.contains(it.key()) && (!storeEncrypted || !secure(it.key()))) {
                // This changes the members, not the copies taken above, hence another round.
                openStored(it.key());
                opening = true;
            }
        }
        // The loop ends because an opened key is afterwards either in m_holder or gone from
        // m_stored, and no longer meets the condition.
        if (!opening)
            break;
    }

    QMap<QString, QByteArray> written;
    // What is still unopened here is secure with encryption on, and goes out as it came in without
    // being decrypted.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!values.contains(it.key()))
            written.insert(it.key(), it.value());
    }
    // Sealing happens outside the lock: it reaches the keychain and derives a key.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!storeEncrypted || !secure(it.key())) {
            written.insert(it.key(), it.value());
            continue;
        }
        // The presence of ciphertext means the text has not changed since, because setValue
        // removes it on a change. Reuse spares the key derivation and keeps repeated saves
        // identical.
        if (const auto kept = stored.constFind(it.key()); kept != stored.cend()) {
            written.insert(it.key(), *kept);
            continue;
        }
        auto sealedValue = SecureValueCipher::sealWithDefaultSecret(it.value(), it.key());
        // One value that cannot be encrypted fails the whole save; it is not written in the clear
        // or left out.
        if (!sealedValue) {
            CodingError error = sealedValue.error();
            error.debugDescription = QStringLiteral("The secure value of \"%1\" could not be "
                                                    "encrypted: %2")
                                         .arg(it.key(), error.debugDescription);
            error.codingPath = {QStringLiteral("holder"), it.key()};
            return error;
        }
        {
            // Kept only while the text is still the one sealed.
            std::lock_guard lock(m_mutex);
            const auto current = m_holder.constFind(it.key());
            // The next save then finds this ciphertext and need not seal again.
            if (current != m_holder.cend() && *current == it.value())
                m_stored.insert(it.key(), *sealedValue);
        }
        written.insert(it.key(), std::move(sealedValue).value());
    }
    for (auto it = sealed.cbegin(); it != sealed.cend(); ++it) {
        // Reached when encryption was turned off or the key lost its secure flag while the value
        // could not be decrypted.
        if (!storeEncrypted || !secure(it.key()))
            return sealedInPlainText(it.key());
        written.insert(it.key(), it.value());
    }

    OrderedJson holderJson = OrderedJson::object();
    // Plain bytes and ciphertext are both written as Base64: a plain "1" becomes "MQ==". The
    // reader tells them apart by the flags and storeEncrypted.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        holderJson[toStdString(it.key())] = it.value().toBase64().toStdString();
    OrderedJson flagsJson = OrderedJson::object();
    // Flags are written even for keys without a value, so they survive a save and load.
    for (auto it = flags.cbegin(); it != flags.cend(); ++it)
        flagsJson[toStdString(it.key())] = OptionFlag::listToJson(it.value());
    OrderedJson json = OrderedJson::object();
    json["holder"] = std::move(holderJson);
    json["flags"] = std::move(flagsJson);
    json["storeEncrypted"] = storeEncrypted;
    return json;
}

CodingResult<std::shared_ptr<OptionHolder>> OptionHolder::fromJson(const OrderedJson &json,
                                                                   const QStringList &codingPath)
{
    auto holderMember = JsonMember::require(json, "holder", codingPath);
    if (!holderMember)
        return holderMember.error();
    auto flagsMember = JsonMember::require(json, "flags", codingPath);
    if (!flagsMember)
        return flagsMember.error();
    auto storeEncrypted = JsonMember::boolean(json, "storeEncrypted", codingPath);
    if (!storeEncrypted)
        return storeEncrypted.error();

    const QStringList holderPath = codingPath + QStringList{QStringLiteral("holder")};
    const QStringList flagsPath = codingPath + QStringList{QStringLiteral("flags")};
    if (!(*holderMember)->is_object())
        return JsonMember::typeMismatch(QStringLiteral("an object"), holderPath);
    if (!(*flagsMember)->is_object())
        return JsonMember::typeMismatch(QStringLiteral("an object"), flagsPath);

    // No other thread can know this object yet, so its members are filled without the lock.
    auto result = std::make_shared<OptionHolder>();
    result->m_storeEncrypted = *storeEncrypted;

    // Flags are read before values because the loop below needs them to decide which map a value
    // belongs in.
    for (const auto &[name, rawFlags] : (*flagsMember)->items()) {
        const QString key = toQString(name);
        auto keyFlags = OptionFlag::listFromJson(rawFlags, flagsPath + QStringList{key});
        if (!keyFlags)
            return keyFlags.error();
        result->m_flags.insert(key, *keyFlags);
    }

    // Nothing is decrypted while loading. A wrong or missing secret does not fail the load; it
    // shows when the value is first opened.
    for (const auto &[name, encoded] : (*holderMember)->items()) {
        const QString key = toQString(name);
        if (!encoded.is_string())
            return JsonMember::typeMismatch(QStringLiteral("Base64 text"),
                                            holderPath + QStringList{key});
        // Without the abort option, invalid characters would be skipped and a damaged value
        // accepted as different bytes.
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded.get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return CodingError{CodingError::Kind::dataCorrupted,
                               QStringLiteral("Encountered Data is not valid Base64."),
                               holderPath + QStringList{key}};
        // An empty secure value is stored empty (SecureValueCipher): nothing to open.
        if (!result->m_storeEncrypted || !result->isSecureLocked(key) || decoded.decoded.isEmpty())
            result->m_holder.insert(key, *decoded);
        else
            result->m_stored.insert(key, *decoded);
    }
    return result;
}

} // namespace ulvo
