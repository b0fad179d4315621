#pragma once

#include "base/Result.h"
#include "graph/NodeType.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace ulvo {

class Project;

namespace snippetoptions {

// The options a snippet file keeps beside its nodes, each the UTF-8 bytes of a text.
inline const QString kName = QStringLiteral("snippet.options.name");
inline const QString kDescription = QStringLiteral("snippet.options.description");
inline const QString kKeywords = QStringLiteral("snippet.options.keywords");
inline const QString kEditable = QStringLiteral("snippet.options.editable");

} // namespace snippetoptions

// One snippet file as the node picker and the canvas menu list it.
struct SnippetInfo
{
    // The file's absolute path inside the snippets folder, and its name there.
    QString path;
    QString fileName;
    QString title;
    // Markdown from a file on disk: outside text, whose links follow the outside link policy.
    QString doc;
    QString keywords;
    // The kinds of the snippet's nodes, each once, in the order of the nodes.
    QList<NodeType> kinds;
};

// The texts a snippet is saved with.
struct SnippetTexts
{
    QString name;
    QString description;
    QString keywords;
};

// Where a snippet was saved.
struct SavedSnippet
{
    QString path;
};

// The user's snippets folder: one file per snippet, each a project file entry as JSON. Every
// entry of the folder is tried, whatever its name; what is not a regular file inside the folder
// (a link, a FIFO, a folder), is larger than `kMaximumFileBytes` or is not a project file entry
// is left out without a word, so a stray file never stops the list.
//
// Listing reads only what it shows and remembers each file by name, size, change time and inode,
// so a list built again reads just the files that changed. Files are written atomically and
// private (0600) in a private folder (0700); secure values are always sealed under the default
// secret, never written in the clear. Main thread (or one thread at a time); no widget.
class SnippetStore
{
public:
    // A snippet file is small; anything larger is not one.
    static constexpr qint64 kMaximumFileBytes = 16 * 1024 * 1024;

    // "snippets" in the application data folder.
    static QString defaultFolder();

    explicit SnippetStore(QString folder = defaultFolder());

    const QString &folder() const { return m_folder; }

    // The readable snippets, in the folder's listing order; the folder is created when missing.
    QList<SnippetInfo> list();

    // The stored bytes of the snippet file at `path`, which must name a regular file directly
    // inside the folder (no link at that name).
    Result<QByteArray, QString> read(const QString &path) const;
    // A new project holding the snippet's nodes, links, configurations and options.
    Result<std::shared_ptr<Project>, QString> loadProject(const QString &path) const;

    // Saves `buffer` as a snippet: its options are replaced by the snippet's own (name trimmed
    // and required, description, keywords trimmed) and the file at `path` is replaced, or a new
    // "<UUID>.snp" is made when `path` is empty. Returns the file's path, or why nothing was
    // written (no name, a secure value that cannot be sealed, a disk error).
    Result<SavedSnippet, QString> save(Project &buffer, const SnippetTexts &texts,
                                       const QString &path = {});

    // Removes the snippet file at `path`; fails with the reason when it cannot.
    Result<void, QString> remove(const QString &path);

    // The texts stored in a snippet's options, with the fallbacks for keys that are missing or
    // not UTF-8.
    static SnippetTexts textsOf(const Project &snippet);

private:
    struct Cached
    {
        qint64 size = 0;
        qint64 changeTime = 0;
        quint64 inode = 0;
        std::optional<SnippetInfo> info;
    };

    // The file name of `path` when it names an entry directly inside the folder.
    std::optional<QByteArray> nameInFolder(const QString &path) const;

    QString m_folder;
    QHash<QString, Cached> m_cache;
};

} // namespace ulvo
