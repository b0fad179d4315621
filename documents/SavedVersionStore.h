#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

// The versions of project files that the user last opened or saved explicitly. Autosave writes
// over the document's own file, and Linux keeps no history of a file's versions, so this store
// is the way back: Revert to Saved reads the kept version, and a version still kept when the
// application starts was left by a session that did not end cleanly.
//
// Each version is a private copy (0600) in a private folder (0700) of the application's data,
// named after a hash of the document's absolute path, beside a note of that path. No widget;
// any thread, but one document's version is written by one thread at a time (the main one).
class SavedVersionStore
{
public:
    // The store in `folder`; by default "Saved Versions" in the application's data folder.
    explicit SavedVersionStore(QString folder = defaultFolder());

    static QString defaultFolder();
    const QString &folder() const { return m_folder; }

    // Keeps the current content of the file at `documentPath` as its saved version, when it is
    // still what the document read or wrote there (`digest`, its SHA-256): bytes something else
    // wrote meanwhile never become the version Revert to Saved writes back as the document's own.
    Result<void, QString> keepFile(const QString &documentPath, const QByteArray &digest);
    Result<void, QString> keep(const QString &documentPath, const QByteArray &bytes);
    // The kept version of the document at `documentPath`, if any.
    std::optional<QByteArray> saved(const QString &documentPath) const;
    bool contains(const QString &documentPath) const { return saved(documentPath).has_value(); }
    void remove(const QString &documentPath);
    // The documents that have a kept version, by their paths.
    QStringList documents() const;

private:
    QString versionPath(const QString &documentPath) const;
    QString notePath(const QString &documentPath) const;

    QString m_folder;
};

} // namespace ulvo
