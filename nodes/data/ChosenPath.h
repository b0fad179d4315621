#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// A file or folder the user chose on this machine, as the File node keeps it in its settings
// ("bookmarkData"): the absolute path sealed with an HMAC-SHA256 under a per-user key that lives
// in the keychain. A record made anywhere else (another user, another machine, a hand-edited
// project) does not verify, so a shared project cannot point a node at a path its user never
// chose. Without a usable keychain the key is made for this session only, and choices hold until
// the application quits.
//
// The key is read once per session and then kept in memory. Safe from any thread.
class ChosenPath
{
public:
    // What the choice is for; a record made for one never opens as the other.
    enum class Purpose { Read, Write };

    ChosenPath() = delete;

    // The record of `path` (made absolute), or nothing when no key can be had.
    static std::optional<QByteArray> seal(const QString &path, Purpose purpose);
    // The path in `record` when its seal verifies for `purpose`.
    static std::optional<QString> open(const QByteArray &record, Purpose purpose);
};

} // namespace ulvo
