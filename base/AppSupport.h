#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

// Where the application keeps its files: the application data folder (settings, cookies,
// snippets, user scripts) and a private temporary root with one folder per project for what a
// run writes (response bodies). Every operation is static and may be called from any thread; the
// only state is whether the data folder keeps anything this session. Housekeeping never fails
// loudly: a folder that cannot be made or cleared shows up later as a failure of the code that
// writes into it.
class AppSupport
{
public:
    AppSupport() = delete;

    // Whether settings, the recovery state and cookies are written to the data folder: true
    // unless start-up found that the folder cannot be written. Then the program runs keeping
    // them for the session only, and nothing tries to write them there (each try would only
    // fail again).
    static bool keepsData();
    // Start-up's finding, before any window opens.
    static void setKeepsData(bool keeps);

    // The application data folder (QStandardPaths::AppDataLocation), created private (0700) when
    // missing. Computed anew on every call.
    static QUrl applicationSupportURL();

    // Makes sure a folder exists at the file URL. Missing folders along the way are created
    // private (0700); anything already there, file or folder, is left alone.
    static void createDirectoryIfNeeded(const QUrl &url);

    // The private temporary root of this user: "ulvo/tmp" in the XDG cache folder (on disk, so
    // large response bodies fit), or "ulvo-<uid>" in the system temporary folder when there is no
    // cache folder. Created 0700 when missing; refused (none) when what is there is not a real
    // folder owned by this user, because another user may have planted it in a shared folder.
    static std::optional<QString> temporaryDirectory();

    // The temporary folder of one project inside the private root. None when the id is not a UUID
    // text (ids come from documents, so they must never be able to name another path) or when
    // there is no usable root. Not created here.
    static std::optional<QString> projectTemporaryDirectory(const QString &projectId);

    // Empties the private root (never the system temporary folder itself), stopping at the first
    // entry that cannot be removed.
    static void clearTemporaryDirectory();

    // Removes the project's temporary folder with its contents, stopping at the first failure.
    static void clearTemporaryDirectory(const QString &projectId);
};

} // namespace ulvo
