#include "records/OptionHolder.h"

#include "records/ContextVariableProcessor.h"
#include "records/SecureValueCipher.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace ulvo {

namespace {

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
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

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
    m_holder.insert(key, value);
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
    m_flags.insert(key, flags);
}

bool OptionHolder::isSecure(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return isSecureLocked(key);
}

bool OptionHolder::isSecureLocked(const QString &key) const
{
    return OptionFlag::has(m_flags.value(key), OptionFlag::secure);
}

bool OptionHolder::isSealed(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_sealed.contains(key);
}

void OptionHolder::setInt(qint64 value, const QString &key)
{
    setValue(QByteArray::number(value), key);
}

qint64 OptionHolder::intValue(const QString &key) const
{
    const auto text = stringValue(key);
    if (!text)
        return 0;
    return parseDecimal(*text).value_or(0);
}

bool OptionHolder::boolValue(const QString &key) const
{
    const auto text = stringValue(key);
    return text && parseDecimal(*text) == 1;
}

void OptionHolder::setBool(bool value, const QString &key)
{
    setValue(value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), key);
}

bool OptionHolder::isEmptyValue(const QString &key) const
{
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
    if (resolved.trimmed().isEmpty())
        return empty();
    return resolved;
}

CodingResult<OrderedJson> OptionHolder::toJson() const
{
    QMap<QString, QByteArray> values;
    QMap<QString, QList<OptionFlag>> flags;
    QMap<QString, QByteArray> sealed;
    bool storeEncrypted = true;
    {
        std::lock_guard lock(m_mutex);
        values = m_holder;
        flags = m_flags;
        sealed = m_sealed;
        storeEncrypted = m_storeEncrypted;
    }
    const auto secure = [&flags](const QString &key) {
        return OptionFlag::has(flags.value(key), OptionFlag::secure);
    };

    // Sealing happens outside the lock: it reaches the keychain and derives a key.
    QMap<QString, QByteArray> written;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!storeEncrypted || !secure(it.key())) {
            written.insert(it.key(), it.value());
            continue;
        }
        auto sealedValue = SecureValueCipher::sealWithDefaultSecret(it.value(), it.key());
        if (!sealedValue) {
            CodingError error = sealedValue.error();
            error.debugDescription = QStringLiteral("The secure value of \"%1\" could not be "
                                                    "encrypted: %2")
                                         .arg(it.key(), error.debugDescription);
            error.codingPath = {QStringLiteral("holder"), it.key()};
            return error;
        }
        written.insert(it.key(), std::move(sealedValue).value());
    }
    for (auto it = sealed.cbegin(); it != sealed.cend(); ++it) {
        if (!storeEncrypted || !secure(it.key()))
            return sealedInPlainText(it.key());
        written.insert(it.key(), it.value());
    }

    OrderedJson holderJson = OrderedJson::object();
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        holderJson[toStdString(it.key())] = it.value().toBase64().toStdString();
    OrderedJson flagsJson = OrderedJson::object();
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

    auto result = std::make_shared<OptionHolder>();
    result->m_storeEncrypted = *storeEncrypted;

    for (const auto &[name, rawFlags] : (*flagsMember)->items()) {
        const QString key = toQString(name);
        auto keyFlags = OptionFlag::listFromJson(rawFlags, flagsPath + QStringList{key});
        if (!keyFlags)
            return keyFlags.error();
        result->m_flags.insert(key, *keyFlags);
    }

    for (const auto &[name, encoded] : (*holderMember)->items()) {
        const QString key = toQString(name);
        if (!encoded.is_string())
            return JsonMember::typeMismatch(QStringLiteral("Base64 text"),
                                            holderPath + QStringList{key});
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded.get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return CodingError{CodingError::Kind::dataCorrupted,
                               QStringLiteral("Encountered Data is not valid Base64."),
                               holderPath + QStringList{key}};
        if (!result->m_storeEncrypted || !result->isSecureLocked(key)) {
            result->m_holder.insert(key, *decoded);
            continue;
        }
        auto opened = SecureValueCipher::openWithDefaultSecret(*decoded);
        if (opened) {
            result->m_holder.insert(key, std::move(opened).value());
        } else {
            // Dropping or clearing it would lose the value for good at the next save; kept sealed
            // it survives until the right secret is back or the user enters it again.
            qCWarning(lcSecureValues).noquote()
                << "Could not decrypt the secure value of" << key
                << "; it is kept encrypted:" << opened.error().debugDescription;
            result->m_sealed.insert(key, *decoded);
        }
    }
    return result;
}

} // namespace ulvo
