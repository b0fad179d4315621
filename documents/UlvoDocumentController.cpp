/*
 * Opens a project file in a loop. The first attempt passes no key, so the keychain's secret is
 * tried; each failure that another key could cure then leads to one prompt and one new attempt
 * with the typed key. Any other failure, on the first attempt or a later one, ends the loop.
 */
#include "documents/UlvoDocumentController.h"

#include "documents/DocumentSecrets.h"

namespace ulvo {

namespace {

// The project whose key the user may type: an encrypted file that did not open with what we had.
std::optional<QString> keyNeededFor(const DocumentError &error)
{
    const auto *io = std::get_if<ProjectIOError>(&error);
    if (!io || (io->kind != ProjectIOError::Kind::CouldNotDecryptSecretNotFoundOrIncorrect &&
                io->kind != ProjectIOError::Kind::CouldNotDecrypt))
        return std::nullopt;
    return io->projectId;
}

DocumentError unknownReason(const DocumentError &error)
{
    // The project id is left empty, and the first error survives only as its message text.
    return ProjectIOError(ProjectIOError::Kind::CouldNotLoadForUnknownReason, {},
                          documentErrorMessage(error));
}

} // namespace

UlvoDocumentController::UlvoDocumentController(ProjectKeyPrompt &prompt, GlobalSettings settings)
    : m_prompt(prompt), m_settings(std::move(settings))
{}

Result<std::unique_ptr<UlvoDocument>, DocumentError>
UlvoDocumentController::makeDocument(const QString &path, const QString &documentPath)
{
    auto opened = UlvoDocument::open(path, std::nullopt, documentPath);
    while (!opened) {
        const std::optional<QString> projectId = keyNeededFor(opened.error());
        if (!projectId)
            return unknownReason(opened.error());
        const std::optional<ProjectKeyPrompt::Answer> answer = m_prompt.promptForProjectKey(
            *projectId, m_settings.options()->boolValue(globaloptions::kAutoSaveKeyToKeychain));
        if (!answer)
            return DocumentError(
                ProjectIOError(ProjectIOError::Kind::DecryptionCanceled, *projectId));
        // Stored before the new attempt, so after a wrong key the next prompt starts with the box
        // as the user left it.
        m_settings.options()->setBool(answer->saveInKeychain,
                                      globaloptions::kAutoSaveKeyToKeychain);
        // An empty answer is still a typed key: the optional holds a value, so projectSecret
        // returns it without asking the keychain.
        opened = UlvoDocument::open(path, answer->key, documentPath);
        // A wrong key must not replace a secret that may open other files.
        if (opened && answer->saveInKeychain)
            (void)storeDocumentSecret(answer->key, *projectId);
    }
    return opened;
}

} // namespace ulvo
