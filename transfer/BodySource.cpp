/*
 * Collects a request body as a list of literal and file segments and streams them as one run of
 * bytes. Appending only records a segment and adds to the total size; file contents are touched
 * later, by the reader. An empty file path marks a literal everywhere here. The reader's position
 * is a segment index plus an offset inside that segment, and a successful open() must come before
 * read(), which finds each file's descriptor by segment index.
 */
#include "transfer/BodySource.h"

#include "platform/posix/PrivateFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ulvo {

void BodySource::appendBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Neighbouring literals merge, so "a" followed by "b" stays one segment and inMemoryBytes()
    // can still return it.
    if (!m_segments.isEmpty() && m_segments.last().filePath.isEmpty())
        m_segments.last().bytes.append(bytes);
    else
        m_segments.append(Segment{bytes, {}, 0});
    m_size += bytes.size();
}

void BodySource::appendFile(const QString &path, qint64 size)
{
    m_segments.append(Segment{{}, path, size});
    m_size += size;
}

std::optional<QByteArray> BodySource::inMemoryBytes() const
{
    if (m_segments.isEmpty())
        return QByteArray();
    if (m_segments.size() == 1 && m_segments.first().filePath.isEmpty())
        return m_segments.first().bytes;
    return std::nullopt;
}

std::optional<QByteArray> BodySource::readAll() const
{
    BodyReader reader(*this);
    if (reader.open())
        return std::nullopt;
    QByteArray all(m_size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < m_size) {
        const qint64 n = reader.read(all.data() + done, m_size - done);
        // A 0 here means the body ended before m_size bytes; treating it as a failure also keeps
        // the loop from running forever.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return all;
}

BodyReader::BodyReader(BodySource source) : m_source(std::move(source))
{}

std::optional<QString> BodyReader::open()
{
    m_files.clear();
    for (const BodySource::Segment &segment : m_source.segments()) {
        if (segment.filePath.isEmpty()) {
            // The placeholder keeps m_files in step with the segments, since read() uses the same
            // index for both.
            m_files.emplace_back();
            continue;
        }
        posix::FdResult file = posix::openForReading(segment.filePath);
        if (!file.ok())
            return QStringLiteral("%1: %2").arg(segment.filePath, file.message());
        m_files.push_back(std::move(file.fd));
    }
    m_segment = 0;
    m_offsetInSegment = 0;
    return std::nullopt;
}

qint64 BodyReader::read(char *buffer, qint64 capacity)
{
    const QList<BodySource::Segment> &segments = m_source.segments();
    qint64 done = 0;
    while (done < capacity && m_segment < segments.size()) {
        const BodySource::Segment &segment = segments.at(m_segment);
        const qint64 length = segment.filePath.isEmpty() ? segment.bytes.size() : segment.fileSize;
        // The recorded size is the limit, so a file that has grown since still sends only the
        // bytes counted in size().
        const qint64 wanted = std::min(capacity - done, length - m_offsetInSegment);
        if (wanted > 0) {
            if (segment.filePath.isEmpty()) {
                std::memcpy(buffer + done, segment.bytes.constData() + m_offsetInSegment,
                            size_t(wanted));
            } else {
                const int fd = m_files.at(size_t(m_segment)).get();
                ssize_t got;
                do {
                    // The offset is passed on each call, so seek() only has to change numbers and
                    // never touches a descriptor.
                    got = ::pread(fd, buffer + done, size_t(wanted), off_t(m_offsetInSegment));
                } while (got < 0 && errno == EINTR);
                // A file that shrank since its size was taken would send a short body.
                if (got <= 0)
                    return -1;
                done += got;
                m_offsetInSegment += got;
                // A short read goes round again for the rest. Once the segment is used up,
                // `wanted` is 0 and the check below moves on, as it does for an empty file.
                continue;
            }
            done += wanted;
            m_offsetInSegment += wanted;
        }
        if (m_offsetInSegment >= length) {
            ++m_segment;
            m_offsetInSegment = 0;
        }
    }
    return done;
}

bool BodyReader::seek(qint64 offset)
{
    if (offset < 0 || offset > m_source.size())
        return false;
    const QList<BodySource::Segment> &segments = m_source.segments();
    m_segment = 0;
    while (m_segment < segments.size()) {
        const BodySource::Segment &segment = segments.at(m_segment);
        const qint64 length = segment.filePath.isEmpty() ? segment.bytes.size() : segment.fileSize;
        // With a literal of 5 bytes and a file of 10, offset 7 gives segment 1 at offset 2, and
        // offset 5 gives segment 1 at 0. Offset 15 passes both segments, and read() then returns
        // 0.
        if (offset < length)
            break;
        offset -= length;
        ++m_segment;
    }
    m_offsetInSegment = offset;
    return true;
}

} // namespace ulvo
