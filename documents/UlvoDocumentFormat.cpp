/*
 * Turns a project into the bytes of its file and back. Saving runs makeContainer, then
 * encodeProject, which puts a plain header before the JSON or its encryption; reading runs
 * parseHeader inside decodeContainer, then opens the body, parses it and checks the ids. The
 * header stays readable even when the body is sealed, because its project id is what finds the
 * secret in the keychain. No state is kept between calls, so the typed key is passed in each time.
 */
#include "documents/UlvoDocumentFormat.h"

#include "base/Bundle.h"
#include "base/LUUID.h"
#include "documents/DocumentCipher.h"

#include <QStringDecoder>

namespace ulvo {

namespace {

DocumentError invalidProject(const QString &projectId, const QString &detail)
{
    return ProjectIOError(ProjectIOError::Kind::InvalidProject, projectId, detail);
}

DocumentError notAUuid(const QString &projectId)
{
    return invalidProject(
        projectId, QStringLiteral("The project id \"%1\" is not a UUID.").arg(projectId.left(64)));
}

} // namespace

std::optional<UlvoDocumentFormat::Header> UlvoDocumentFormat::parseHeader(const QByteArray &file)
{
    // A file of exactly 100 bytes would have no body after the header, so it counts as header-less
    // too.
    if (file.size() <= kHeaderLength)
        return std::nullopt;
    // Stateless makes a character cut off at byte 100 an error instead of holding it back for a
    // next call. JSON from before the header may be cut like that, and it then counts as
    // header-less.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.first(kHeaderLength));
    if (decoder.hasError())
        return std::nullopt;
    // For example, "<id>|412|true|%%%" gives the id, "412", "true" and the padding, which is the
    // fourth part and is not looked at.
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 4)
        return std::nullopt;
    Header header;
    header.projectId = parts[0];
    bool ok = false;
    const qint64 build = parts[1].toLongLong(&ok, 10);
    header.buildNumber = ok ? build : 0;
    // A damaged flag such as "False" counts as encrypted, so the body has to decrypt before it is
    // parsed.
    header.encrypted = parts[2] != QLatin1String("false");
    return header;
}

Result<UlvoProjectContainer, DocumentError> UlvoDocumentFormat::makeContainer(Project &project,
                                                                              bool encrypt)
{
    auto entry = makeFileEntry(project);
    if (!entry)
        return DocumentError(entry.error());
    if (!encrypt) {
        // Inside an encrypted body these values were covered by the body's encryption. Without it
        // they would be readable in the file, so the save is refused and the node is named.
        if (const auto node = keptNodeWithPlainSecureValue(project.keptRecords()))
            return DocumentError(ProjectIOError(
                ProjectIOError::Kind::InvalidProperty, project.id(),
                QStringLiteral("The node %1, of a kind this version of Ulvo cannot open, holds "
                               "secure values that were stored unencrypted inside the encrypted "
                               "project. Keep full encryption on to save it.")
                    .arg(*node)));
    }
    UlvoProjectContainer container;
    container.versionCode = UlvoProjectContainer::kCurrentVersion;
    container.encodedBy = Bundle::buildNumber();
    container.projectID = project.id();
    container.encrypted = encrypt;
    container.data = std::move(entry).value();
    return container;
}

Result<QByteArray, DocumentError>
UlvoDocumentFormat::encodeProject(const UlvoProjectContainer &container,
                                  const std::optional<QString> &secret)
{
    // Checked before the id goes into the header: a "|" in it would change the number of parts
    // parseHeader finds.
    if (!isProjectId(container.projectID))
        return notAUuid(container.projectID);
    auto json = container.toJson();
    if (!json)
        return DocumentError(json.error());
    const QByteArray body = prettyJson(*json);

    QByteArray header =
        (container.projectID + QLatin1Char('|') + QString::number(Bundle::buildNumber()) +
         QLatin1Char('|') + (container.encrypted ? QLatin1String("true") : QLatin1String("false")) +
         QLatin1Char('|'))
            .toUtf8();
    // Measured in UTF-8 bytes, as parseHeader cuts by bytes. A 36-character id, build 412 and
    // "true" with three bars take 46 bytes, which leaves 54 for the padding; a negative count is
    // ruled out here.
    if (header.size() > kHeaderLength)
        return invalidProject(
            container.projectID,
            QStringLiteral("The file header would be longer than %1 bytes.").arg(kHeaderLength));
    header.append(QByteArray(kHeaderLength - header.size(), '%'));

    if (!container.encrypted)
        return header + body;
    const std::optional<QString> key = projectSecret(container.projectID, secret);
    if (!key)
        return DocumentError(ProjectIOError(ProjectIOError::Kind::CouldNotEncrypt,
                                            container.projectID,
                                            QStringLiteral("The project's secret is not in the "
                                                           "keychain.")));
    const CryptoResult sealed = encrypt(body, *key);
    if (!sealed)
        return DocumentError(
            ProjectIOError(ProjectIOError::Kind::CouldNotEncrypt, container.projectID));
    return header + sealed.bytes;
}

Result<UlvoProjectContainer, DocumentError>
UlvoDocumentFormat::decodeContainer(const QByteArray &file, const std::optional<QString> &secret)
{
    const std::optional<Header> header = parseHeader(file);
    // Without a header the whole file is parsed as the container.
    QByteArray json = file;
    if (header) {
        if (!isProjectId(header->projectId))
            return notAUuid(header->projectId);
        json = file.sliced(kHeaderLength);
        // The header's flag alone decides whether the body is decrypted here. The container's own
        // flag matters in reading only for an older Base64 block, which fromJson opens with the
        // same typed key.
        if (header->encrypted) {
            const std::optional<QString> key = projectSecret(header->projectId, secret);
            if (!key)
                return DocumentError(
                    ProjectIOError(ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect,
                                   header->projectId));
            CryptoResult plain = decrypt(json, *key);
            if (!plain)
                return DocumentError(
                    ProjectIOError(ProjectIOError::Kind::CouldNotDecrypt, header->projectId));
            json = std::move(plain.bytes);
        }
    }

    // A sealed body has passed the cipher's tag check by now, so text that does not parse is
    // reported as corrupt data, not as a wrong key.
    const auto parsed = parseJsonText(json);
    if (!parsed)
        return DocumentError(
            CodingError{CodingError::Kind::dataCorrupted,
                        parsed.error() == JsonParseError::nestedTooDeeply
                            ? QStringLiteral("The given data is %1.").arg(nestedTooDeeplyReason())
                            : QStringLiteral("The given data was not valid JSON."),
                        {}});
    auto container = UlvoProjectContainer::fromJson(parsed.value(), secret);
    if (!container)
        return container.error();

    const QString &projectID = container.value().projectID;
    if (!isProjectId(projectID))
        return notAUuid(projectID);
    // Compared as parsed UUIDs, not as text, so spellings that parse alike name the same project.
    // Both ids have passed isProjectId, so two failed parses cannot count as equal.
    if (header && LUUID::fromString(header->projectId) != LUUID::fromString(projectID))
        return invalidProject(
            projectID,
            QStringLiteral("The file's header names another project (%1).").arg(header->projectId));
    if (const auto &data = container.value().data; data && !isProjectId(data->id))
        return notAUuid(data->id);
    return container;
}

} // namespace ulvo
