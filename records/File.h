#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "records/QvCollection.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

// A reference to a file on its way between nodes (the File node's record, `FileNode::File`):
// what a File node posts, the files of a multipart form, a response body sent on as a file.
//
// `url` is the file itself or a folder (a path ending in "/"); with a folder and a `filename`,
// the file is the folder's entry of that name. `key` is the form field a multipart form sends
// the file under. A plain value.
struct File
{
    std::optional<QString> filename;
    QString key;
    QUrl url;

    // `url`, or the folder URL with `filename` appended.
    QUrl effectiveUrl() const;
    // The local path of the effective location, without percent escapes.
    QString path() const;

    // The file's MIME type, never empty: its signature (the first 262 bytes), else the MIME type
    // of its extension, else "text/*" when those bytes read as text in some encoding, else
    // "application/octet-stream" (also for a file that cannot be opened).
    QString mimeType() const;

    // {"filename" (left out when absent), "key", "url"}.
    OrderedJson toJson() const;
    static CodingResult<File> fromJson(const OrderedJson &json, const QStringList &codingPath = {});

    bool operator==(const File &) const = default;
};

// The facts of a file (`FileNode::fileInfoCollection`): a dictionary collection of "path",
// "mime-type", "size" (readable), "size-in-bytes" and "last-updated" ("yyyy/MM/dd HH:mm:ss",
// local time); only "path" when the file does not exist or cannot be read. Never fails.
QvCollection fileInfoCollection(const File &file);

} // namespace ulvo
