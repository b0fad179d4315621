/*
 * Converts the container to and from JSON and finds the secret that opens a project. Reading takes
 * one of two paths by the type of `data`: an object is decoded directly, while a Base64 string
 * goes through migrate, which may have to decrypt it first. Failures that another key might cure
 * share one error kind, so the code that opens documents can tell them from damaged files.
 */
#include "documents/UlvoProjectContainer.h"

#include "base/Bundle.h"
#include "base/LUUID.h"
#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"

namespace ulvo {

namespace {

// A member that older containers may lack or hold in another type: its integer, else `fallback`.
qint64 integerOr(const OrderedJson &json, const char *name, qint64 fallback)
{
    auto value = JsonMember::integer(json, name, {});
    return value ? *value : fallback;
}

// keyNeededFor recognises this kind, so returning it makes makeDocument ask the user for a key.
ProjectIOError secretError(const QString &projectID, const QString &detail)
{
    return ProjectIOError(ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect, projectID,
                          detail);
}

} // namespace

bool isProjectId(const QString &id)
{
    return LUUID::fromString(id).has_value();
}

// A typed key wins even when it is empty, and it is returned before the id is looked at. Callers
// that need a valid id must check it themselves, as migrate does.
std::optional<QString> projectSecret(const QString &projectId,
                                     const std::optional<QString> &typedSecret)
{
    if (typedSecret)
        return typedSecret;
    if (!isProjectId(projectId))
        return std::nullopt;
    DocumentSecretResult stored = documentSecret(projectId);
    if (!stored)
        return std::nullopt;
    return stored.secret;
}

CodingResult<OrderedJson> UlvoProjectContainer::toJson() const
{
    // Stays null when there is no project, so "data" is written either way; fromJson refuses a
    // null.
    OrderedJson dataJson;
    if (data) {
        auto entry = data->toJson();
        if (!entry) {
            CodingError error = entry.error();
            // The entry reports paths from its own root; the prefix makes them start at the
            // container, so "x" becomes "data", "x".
            error.codingPath.prepend(QStringLiteral("data"));
            return error;
        }
        dataJson = std::move(entry).value();
    }
    OrderedJson json = OrderedJson::object();
    json["versionCode"] = versionCode;
    json["encodedBy"] = Bundle::buildNumber();
    json["projectID"] = toStdString(projectID);
    json["encrypted"] = encrypted;
    json["data"] = std::move(dataJson);
    return json;
}

Result<UlvoProjectContainer, DocumentError>
UlvoProjectContainer::fromJson(const OrderedJson &json, const std::optional<QString> &secret)
{
    UlvoProjectContainer container;
    // Unlike the two numbers below, this has no fallback: it decides whether an older block is
    // decrypted or parsed as it is.
    auto encrypted = JsonMember::boolean(json, "encrypted", {});
    if (!encrypted)
        return DocumentError(encrypted.error());
    container.encrypted = *encrypted;
    container.versionCode = integerOr(json, "versionCode", kCurrentVersion);
    container.encodedBy = integerOr(json, "encodedBy", Bundle::buildNumber());
    auto projectID = JsonMember::string(json, "projectID", {});
    if (!projectID)
        return DocumentError(projectID.error());
    container.projectID = *projectID;

    const auto data = json.find("data");
    if (data != json.end() && data->is_string()) {
        // Aborting on errors matters: by default Qt skips characters that are not Base64 and would
        // return altered bytes. A string that fails here falls through to the check below, where
        // it is refused because it is not an object.
        const auto block =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(data->get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (block) {
            // Only this older form uses `secret` and the `encrypted` flag to read `data`; an
            // object is decoded without either.
            auto entry = migrate(*block, container.encrypted, container.projectID, secret);
            if (!entry)
                return entry.error();
            container.data = std::move(entry).value();
            return container;
        }
    }
    if (data == json.end() || !data->is_object())
        return DocumentError(
            ProjectIOError(ProjectIOError::Kind::CouldNotUnarchiveContainer, container.projectID));
    auto entry = ProjectFileEntry::fromJson(*data, {QStringLiteral("data")});
    // The decoder's error is kept only as the detail text, under a kind that does not lead to the
    // key prompt.
    if (!entry)
        return DocumentError(ProjectIOError(ProjectIOError::Kind::CouldNotUnarchiveContainer,
                                            container.projectID, entry.error().message()));
    container.data = std::move(entry).value();
    return container;
}

Result<ProjectFileEntry, DocumentError>
UlvoProjectContainer::migrate(const QByteArray &block, bool encrypted, const QString &projectID,
                              const std::optional<QString> &secret)
{
    const auto nestedTooDeeply = [] {
        return DocumentError(
            CodingError{CodingError::Kind::dataCorrupted,
                        QStringLiteral("The project data is %1.").arg(nestedTooDeeplyReason()),
                        {QStringLiteral("data")}});
    };
    // No secret is involved here, so failures keep the decoder's own errors and the user is not
    // asked for a key.
    if (!encrypted) {
        const auto json = parseJsonText(block);
        if (!json && json.error() == JsonParseError::nestedTooDeeply)
            return nestedTooDeeply();
        if (!json)
            return DocumentError(CodingError{CodingError::Kind::dataCorrupted,
                                             QStringLiteral("The project data is not valid JSON."),
                                             {QStringLiteral("data")}});
        auto entry = ProjectFileEntry::fromJson(json.value(), {QStringLiteral("data")});
        if (!entry)
            return DocumentError(entry.error());
        return std::move(entry).value();
    }
    // Checked even when a key was typed, since projectSecret would return that key without looking
    // at the id. A bad id thus ends the opening instead of prompting for keys.
    if (!isProjectId(projectID))
        return DocumentError(ProjectIOError(ProjectIOError::Kind::InvalidProject, projectID,
                                            QStringLiteral("The project id is not a UUID.")));
    const std::optional<QString> key = projectSecret(projectID, secret);
    if (!key)
        return DocumentError(secretError(projectID, {}));
    const CryptoResult plain = decrypt(block, *key);
    if (!plain)
        return DocumentError(secretError(projectID, {}));
    const auto json = parseJsonText(plain.bytes);
    // Decrypted with the wrong secret, the data is noise; nested that deep, it was decrypted.
    if (!json && json.error() == JsonParseError::nestedTooDeeply)
        return nestedTooDeeply();
    // Reported like a failed decryption, so the user can try another key.
    if (!json)
        return DocumentError(secretError(projectID, {}));
    // JSON that is not a project record gets the same kind as well, with the decoder's message as
    // its detail.
    auto entry = ProjectFileEntry::fromJson(json.value());
    if (!entry)
        return DocumentError(secretError(projectID, entry.error().message()));
    return std::move(entry).value();
}

} // namespace ulvo
