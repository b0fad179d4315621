#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

class Project;

// A file or folder the user chose on this machine for a node of one project, as the File node
// keeps its choice ("bookmarkData") and a sending node its client certificate: the absolute path
// sealed with an HMAC-SHA256 under a per-user key that lives in the keychain, bound to where the
// project's document is. That is the document's file (its folder's real path, its name and the
// version of the file the application knows, see DocumentDigestStore), or, while the document
// is untitled, the project in memory (its transient id, which no file holds). Nothing in a
// project file can name that place, so a record made anywhere else (another user, another
// machine, another document, a copy of this one sent away and back, a hand-edited file, a file
// replaced at the same path) does not verify, and a project from elsewhere cannot point a node at
// a path its user never chose for it here. A copied, moved or replaced document asks for its
// choices again.
//
// Saving elsewhere keeps the choices: a record made for any place the document had in this
// session (untitled, or a file it was opened from or saved to) still verifies, and rebind() seals
// it for the place the document is saved to, which the file writer asks for of every property
// (PropertyProtocol::prepareForSave) once the project's filename is the target. An untitled
// document brought back after a crash keeps its choices the same way, when the application can
// confirm that it wrote the state it comes back from (vouchForUntitled, adoptVouchedUntitled).
//
// Without a usable keychain the key is made for this session only, and choices hold until the
// application quits. The key is read once per session and then kept in memory. Safe from any
// thread.
class ChosenPath
{
public:
    // What the choice is for; a record made for one never opens as another.
    enum class Purpose { Read, Write, ClientCertificate };

    ChosenPath() = delete;

    // The record of `path` (made absolute) for `project` where its document is now, or nothing
    // when no key can be had.
    static std::optional<QByteArray> seal(const QString &path, Purpose purpose,
                                          const Project &project);
    // The path in `record` when its seal verifies for `purpose` in `project`, for where its
    // document is or was in this session.
    static std::optional<QString> open(const QByteArray &record, Purpose purpose,
                                       const Project &project);
    // `record` sealed again for where the project's document is now, when it verifies only for
    // a place the document had before; nothing when it already holds there or holds nowhere.
    static std::optional<QByteArray> rebind(const QByteArray &record, Purpose purpose,
                                            const Project &project);

    // Where a document saved at `path` is, as choices are bound to it: the real path of its
    // folder (links resolved) and its own name, with `version` (the version of the file the
    // choices hold for) as the URL's fragment.
    static QUrl documentLocation(const QString &path, const QString &version = {});
    // The version in a location made by documentLocation().
    static QString fileVersion(const QUrl &location);

    // A voucher that `bytes`, the state of the untitled `project` as a save would write it, was
    // written by this application for this user. Nothing when no choice can have been made for
    // the project (no key was needed in this session) or no key can be had.
    static std::optional<QByteArray> vouchForUntitled(const Project &project,
                                                      const QByteArray &bytes);
    // When `voucher` was made by vouchForUntitled() for exactly `bytes`, the untitled project it
    // names becomes a former place of `project`, read from those bytes: the choices made there
    // hold and the next save seals them for where the project is now. False, changing nothing,
    // for any other voucher.
    static bool adoptVouchedUntitled(Project &project, const QByteArray &bytes,
                                     const QByteArray &voucher);
};

} // namespace ulvo
