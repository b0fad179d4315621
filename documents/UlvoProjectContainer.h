#pragma once

#include "base/JsonText.h"
#include "base/Result.h"
#include "documents/ProjectFileEntry.h"
#include "documents/ProjectIOError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// What a project document holds after its header: the container format's version, the build
// that wrote it, the project id, whether the file's body is encrypted, and the project itself.
// Its JSON has these members in field order; `data` is null when there is no project.
struct UlvoProjectContainer
{
    static constexpr qint64 kCurrentVersion = 2;

    qint64 versionCode = kCurrentVersion;
    qint64 encodedBy = 0;
    QString projectID;
    bool encrypted = false;
    std::optional<ProjectFileEntry> data;

    // `encodedBy` is written as the running build's number, whatever the field holds. Fails when
    // the project's secure values cannot be sealed.
    CodingResult<OrderedJson> toJson() const;

    // Reads the current form and the older ones: `versionCode` and `encodedBy` may be missing (2
    // and the running build's number), and `data` may be an older Base64 block, which migrate()
    // reads with `secret`. A `data` that is neither a block nor a project record fails with
    // CouldNotUnarchiveContainer; a missing `encrypted` or `projectID` with the decoder's error.
    static Result<UlvoProjectContainer, DocumentError>
    fromJson(const OrderedJson &json, const std::optional<QString> &secret);

    // The project of an older container whose `data` was a Base64 block: the entry's JSON, or,
    // when the container says encrypted, its encryption under the project's secret (`secret`
    // when the user typed one, else the keychain's). Without a secret, or when the block does not
    // open or decode, fails with CouldNotDecryptSecretNotFoundOrIncorrect and the project id.
    static Result<ProjectFileEntry, DocumentError> migrate(const QByteArray &block, bool encrypted,
                                                           const QString &projectID,
                                                           const std::optional<QString> &secret);
};

// Whether `id` is a project id: the 36-character UUID form. Only such ids reach the keychain or
// a file name.
bool isProjectId(const QString &id);

// The secret of a project's body: the one the user typed, else the keychain's for `projectId`
// (none when there is none or the keychain cannot be read).
std::optional<QString> projectSecret(const QString &projectId,
                                     const std::optional<QString> &typedSecret);

} // namespace ulvo
