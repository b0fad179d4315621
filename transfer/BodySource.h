#pragma once

#include "platform/posix/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace ulvo {

// The exact bytes of a request body, known before the transfer starts: literal bytes and whole
// files, in order. A body of text is one literal; an upload is one file; a multipart form is its
// part headers and values as literals with each file in between. Files are read when the body is
// read, never held in memory, so signers can hash and libcurl can send a body of any size.
class BodySource
{
public:
    struct Segment
    {
        QByteArray bytes;
        // A file segment when not empty; its size was taken when the body was made.
        QString filePath;
        qint64 fileSize = 0;
    };

    void appendBytes(const QByteArray &bytes);
    void appendFile(const QString &path, qint64 size);

    const QList<Segment> &segments() const { return m_segments; }
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The one literal of a body without files, else none.
    std::optional<QByteArray> inMemoryBytes() const;
    // Every byte, files included: for tests and small bodies only.
    std::optional<QByteArray> readAll() const;

private:
    QList<Segment> m_segments;
    qint64 m_size = 0;
};

// Reads a BodySource from start to end, and back to any offset when a transfer must send the
// body again (a redirect that keeps the method, an authentication round). Every file is opened
// by open(), so a file that cannot be read fails before anything is sent, and closed when the
// reader goes.
class BodyReader
{
public:
    explicit BodyReader(BodySource source);
    BodyReader(const BodyReader &) = delete;
    BodyReader &operator=(const BodyReader &) = delete;

    // Opens every file of the body; the error names the first file that cannot be read.
    std::optional<QString> open();
    // Up to `capacity` bytes into `buffer`; 0 at the end, -1 when a file fails or has shrunk.
    qint64 read(char *buffer, qint64 capacity);
    bool seek(qint64 offset);

    const BodySource &source() const { return m_source; }

private:
    BodySource m_source;
    // One per segment; not open for literal segments.
    std::vector<posix::UniqueFd> m_files;
    qsizetype m_segment = 0;
    qint64 m_offsetInSegment = 0;
};

} // namespace ulvo
