#include "documents/ProjectIOError.h"

namespace ulvo {

QString ProjectIOError::localizedDescription() const
{
    QString text;
    switch (kind) {
    case Kind::CouldNotEncryptSecretNotFound:
        text = QStringLiteral("The project's secret was not found, so it could not be encrypted.");
        break;
    case Kind::CouldNotDecryptSecretNotFoundOrIncorrect:
        text = QStringLiteral("This project is encrypted and can't be opened without its key.");
        break;
    case Kind::InvalidProject:
        text = QStringLiteral("The file does not hold a valid project.");
        break;
    case Kind::InvalidProperty:
        text = QStringLiteral("A value of the project could not be stored.");
        break;
    case Kind::CouldNotUnarchiveContainer:
        text = QStringLiteral("The project in the file could not be read.");
        break;
    case Kind::CouldNotEncrypt:
        text = QStringLiteral("The project could not be encrypted.");
        break;
    case Kind::CouldNotDecrypt:
        text = QStringLiteral("The project could not be decrypted with its key.");
        break;
    case Kind::DecryptionCanceled:
        text = QStringLiteral("Opening the encrypted project was cancelled.");
        break;
    case Kind::CouldNotLoadForUnknownReason:
        // The alert that shows it already says the project could not be opened: the detail is
        // the reason, and without one there is nothing more to say than that.
        if (!detail.isEmpty())
            return detail;
        text = QStringLiteral("The project could not be opened.");
        break;
    }
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    return text;
}

QString documentErrorMessage(const DocumentError &error)
{
    return std::visit(
        [](const auto &e) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, CodingError>) {
                // Only reading meets a damaged file; a value that cannot be written is the
                // project's, and its description already names it in the user's words.
                if (e.kind == CodingError::Kind::invalidValue)
                    return QStringLiteral("The project could not be saved. ") + e.debugDescription;
                return QStringLiteral("The project file is damaged: ") + e.message();
            } else
                return e.localizedDescription();
        },
        error);
}

bool isProjectIOError(const DocumentError &error, ProjectIOError::Kind kind)
{
    const auto *io = std::get_if<ProjectIOError>(&error);
    return io && io->kind == kind;
}

} // namespace ulvo
