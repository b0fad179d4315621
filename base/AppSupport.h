#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

// Where the application keeps its files: the application data folder (settings, cookies,
// snippets, user scripts) and a temporary folder of this program's, with one folder per project
// for what a run writes (response bodies). Every operation is static and may be called from any
// thread; the state is whether the data folder keeps anything this session and the temporary folder
// held. Housekeeping never fails loudly: a folder that cannot be made or cleared shows up later as
// a failure of the code that writes into it.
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

    // This program's temporary folder: a folder of its own, named for this run, in the private
    // temporary root of this user ("ulvo/tmp" in the XDG cache folder, on disk so that large
    // response bodies fit, or "ulvo-<uid>" in the system temporary folder when there is no cache
    // folder). Several programs may share the root (two data folders with one cache folder, a
    // second start beside a read-only data folder), so each keeps what it writes in its own
    // folder and holds an flock() on the "lock" file in it for as long as the folder is its own:
    // a folder whose lock nobody holds was left by a program that has ended. The same folder for
    // every thread, made on the first call and again should it go (or the cache folder change);
    // removed with everything in it when the process ends normally. None when the root is not a
    // real folder owned by this user (another user may have planted it in a shared folder; the
    // root is made 0700 when it is one) or when no folder of this program's could be made and
    // locked.
    static std::optional<QString> temporaryDirectory();

    // The temporary folder of one project inside this program's folder. None when the id is not a
    // UUID text (ids come from documents, so they must never be able to name another path) or
    // when there is no folder of this program's. Not created here.
    static std::optional<QString> projectTemporaryDirectory(const QString &projectId);

    // Empties this program's folder and removes the folders of programs that have ended (their
    // lock is free) and whatever else is in the root; the folders of running programs are left
    // alone. Nothing of others' is touched unless this program holds its own folder's lock, which
    // shows that locks work there. Never follows a link.
    static void clearTemporaryDirectory();

    // Removes this program's folder of the project with its contents, stopping at the first
    // failure. Another program's folder of the same project is not touched.
    static void clearTemporaryDirectory(const QString &projectId);
};

} // namespace ulvo
