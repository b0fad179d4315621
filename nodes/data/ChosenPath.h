#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// A file or folder the user chose on this machine, as the File node keeps it in its settings
// ("bookmarkData"): the absolute path sealed with an HMAC-SHA256 under a per-user key that lives
// in the keychain, bound to the project's id. A record made anywhere else (another user, another
// machine, another project, a hand-edited project) does not verify, so a shared project, or a
// node copied from one, cannot point a node at a path its user never chose for it. Without a usable
// keychain the key is made for this session only, and choices hold until the application quits.
//
// The key is read once per session and then kept in memory. Safe from any thread.
class ChosenPath
{
public:
    // What the choice is for; a record made for one never opens as the other.
    enum class Purpose { Read, Write };

    ChosenPath() = delete;

    // The record of `path` (made absolute) for the project `projectId`, or nothing when no key
    // can be had.
    static std::optional<QByteArray> seal(const QString &path, Purpose purpose,
                                          const QString &projectId);
    // The path in `record` when its seal verifies for `purpose` in the project `projectId`.
    static std::optional<QString> open(const QByteArray &record, Purpose purpose,
                                       const QString &projectId);
};

} // namespace ulvo
