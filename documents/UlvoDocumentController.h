#pragma once

#include "base/Result.h"
#include "documents/ProjectIOError.h"
#include "documents/UlvoDocument.h"
#include "records/GlobalSettings.h"

#include <QString>

#include <memory>
#include <optional>

namespace ulvo {

// Asks the user for an encrypted project's key. The application shell implements it with its
// modal alert ("Unable to open project", a secure field and a "Save in keychain" check box) on
// the main thread.
class ProjectKeyPrompt
{
public:
    struct Answer
    {
        // As typed; may be empty.
        QString key;
        // The check box's state when the user confirmed.
        bool saveInKeychain = false;
    };

    virtual ~ProjectKeyPrompt() = default;
    // Nothing when the user cancels. `saveInKeychain` is the check box's initial state.
    virtual std::optional<Answer> promptForProjectKey(const QString &projectId,
                                                      bool saveInKeychain) = 0;
};

// Opens project files, asking for the project's key when the file is encrypted and the keychain
// has no secret that opens it. Call it on the thread the prompt may run on (the main thread), or
// give it a prompt that hops there.
class UlvoDocumentController
{
public:
    explicit UlvoDocumentController(ProjectKeyPrompt &prompt,
                                    GlobalSettings settings = GlobalSettings::shared());

    // Opens the file at `path` (for autosaved contents, the document belongs at `documentPath`).
    // An encrypted file that the keychain's secret cannot open makes the prompt ask for the key,
    // again after every key that does not open it, until the file opens or the user cancels
    // (DecryptionCanceled). The check box's state becomes the setting
    // "global.options.output.autoSaveKeyToKeychain" (in memory), and a ticked box stores the key
    // in the keychain once it has opened the file, never before. Any other failure is
    // CouldNotLoadForUnknownReason, with what went wrong as its detail.
    Result<std::unique_ptr<UlvoDocument>, DocumentError>
    makeDocument(const QString &path, const QString &documentPath = {});

private:
    ProjectKeyPrompt &m_prompt;
    GlobalSettings m_settings;
};

} // namespace ulvo
