/*
 * Keeps the facts about a response body fixed from construction on, while a mutex guards the one
 * part that changes, its text encoding.
 */
#include "records/Media.h"

#include "records/DocumentEncoding.h"

namespace ulvo {

// The kind is computed from the member because the parameter has been moved from by then; this
// needs m_rawContentType declared before m_contentType.
Media::Media(std::optional<QString> filename, QString rawContentType, QUrl url,
             std::optional<QUrl> originalURL, double totalBytes)
    : m_filename(std::move(filename)), m_rawContentType(std::move(rawContentType)),
      m_contentType(contentTypeFromHeaderValue(m_rawContentType)), m_url(std::move(url)),
      m_originalURL(std::move(originalURL)), m_totalBytes(totalBytes)
{}

std::optional<StringEncoding> Media::stringEncoding() const
{
    std::lock_guard lock(m_mutex);
    return m_stringEncoding;
}

void Media::setStringEncoding(const std::optional<StringEncoding> &encoding)
{
    std::lock_guard lock(m_mutex);
    m_stringEncoding = encoding;
}

StringEncoding Media::resolvedStringEncoding() const
{
    std::lock_guard lock(m_mutex);
    if (!m_stringEncoding)
        m_stringEncoding = charsetDetection(path(), m_contentType, m_rawContentType);
    return *m_stringEncoding;
}

} // namespace ulvo
