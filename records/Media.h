#pragma once

#include "platform/encoding/StringEncoding.h"
#include "records/ContentType.h"

#include <QString>
#include <QUrl>

#include <mutex>
#include <optional>

namespace ulvo {

// A response body kept in a file (the transfer writes it into the project's temporary folder and
// never holds it in memory), with what the server said about it. Every payload carrying the same
// response shares one Media (std::shared_ptr). The file stays until the project's temporary
// folder is next cleared; Media never deletes it.
//
// The text encoding is worked out once, on first need (`resolvedStringEncoding`), and may be
// asked for on the runner's and the main thread at once: the first caller computes it under the
// record's lock, the others wait for and share that result.
class Media
{
public:
    // `contentType` is the kind of `rawContentType`.
    Media(std::optional<QString> filename, QString rawContentType, QUrl url,
          std::optional<QUrl> originalURL, double totalBytes);
    Media(const Media &) = delete;
    Media &operator=(const Media &) = delete;

    // The file name the server proposed (Content-Disposition) as received; callers that make a
    // file of it reduce it with safeFileName().
    const std::optional<QString> &filename() const { return m_filename; }
    // The Content-Type header value as received, parameters included.
    const QString &rawContentType() const { return m_rawContentType; }
    ContentType contentType() const { return m_contentType; }
    // The body file.
    const QUrl &url() const { return m_url; }
    QString path() const { return m_url.toLocalFile(); }
    // The effective URL of the request, after redirects.
    const std::optional<QUrl> &originalURL() const { return m_originalURL; }
    double totalBytes() const { return m_totalBytes; }

    std::optional<StringEncoding> stringEncoding() const;
    void setStringEncoding(const std::optional<StringEncoding> &encoding);
    // The stored encoding, or the one charsetDetection() finds, which is stored.
    StringEncoding resolvedStringEncoding() const;

private:
    const std::optional<QString> m_filename;
    const QString m_rawContentType;
    const ContentType m_contentType;
    const QUrl m_url;
    const std::optional<QUrl> m_originalURL;
    const double m_totalBytes;

    mutable std::mutex m_mutex;
    mutable std::optional<StringEncoding> m_stringEncoding;
};

} // namespace ulvo
