#pragma once

#include "base/CodingResult.h"
#include "base/Error.h"
#include "base/FileError.h"
#include "graph/ProjectError.h"

#include <QString>

#include <variant>

namespace ulvo {

// Why a project file could not be written or read.
class ProjectIOError : public Error
{
public:
    enum class Kind {
        CouldNotEncryptSecretNotFound,
        // An encrypted file (or older encrypted data block) with no secret for its project, or an
        // older block the secret does not open: the user may type the project's key.
        CouldNotDecryptSecretNotFoundOrIncorrect,
        // The file names a project id that is not a UUID, or its header and container disagree.
        InvalidProject,
        // A value of the project cannot be stored (a secure value that cannot be encrypted, a
        // secure value of a node this version cannot open that would be written in the clear).
        InvalidProperty,
        // The container's project is neither an older data block nor a project record.
        CouldNotUnarchiveContainer,
        // No secret for an encrypted project, the cipher failed, or the header would not fit.
        CouldNotEncrypt,
        // The encrypted body does not open with the secret: a wrong secret or damaged bytes.
        CouldNotDecrypt,
        DecryptionCanceled,
        CouldNotLoadForUnknownReason,
    };

    explicit ProjectIOError(Kind kind, QString projectId = {}, QString detail = {})
        : kind(kind), projectId(std::move(projectId)), detail(std::move(detail))
    {}

    QString localizedDescription() const override;

    Kind kind;
    // The project the error is about, where the file names one.
    QString projectId;
    // What went wrong in particular, for logs and alerts; never a secret.
    QString detail;
};

// Everything opening or saving a document can fail with: the file format's errors, the JSON
// decoder's errors (which name the member that failed), ProjectGone for a document without a
// project, and the file system's refusals.
using DocumentError = std::variant<ProjectIOError, CodingError, ProjectError, FileError>;

// A sentence for alerts and logs.
QString documentErrorMessage(const DocumentError &error);

// The error when it is a ProjectIOError of `kind`.
bool isProjectIOError(const DocumentError &error, ProjectIOError::Kind kind);

} // namespace ulvo
