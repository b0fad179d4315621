#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// The file kinds recognised by their leading bytes.
enum class FileType {
    amr,
    ar,
    avi,
    bmp,
    bz2,
    cab,
    cr2,
    crx,
    deb,
    dmg,
    eot,
    epub,
    exe,
    flac,
    flif,
    flv,
    gif,
    gz,
    ico,
    jpg,
    jxr,
    lz,
    m4a,
    m4v,
    mid,
    mkv,
    mov,
    mp3,
    mp4,
    mpg,
    msi,
    mxf,
    nes,
    ogg,
    opus,
    otf,
    pdf,
    png,
    ps,
    psd,
    rar,
    rpm,
    rtf,
    sevenZ,
    sqlite,
    swf,
    tar,
    tif,
    ttf,
    wav,
    webm,
    webp,
    wmv,
    woff,
    woff2,
    xpi,
    xz,
    z,
    zip,
};

// One row of the signature table: the MIME type and extension reported for a kind, how many
// leading bytes its rule needs, and the rule over (the leading bytes, all the data examined).
struct MimeType
{
    QString mime;
    QString ext;
    FileType type;
    qsizetype bytesCount;
    std::function<bool(QByteArrayView prefix, QByteArrayView data)> matches;
};

// Decides a file's kind by the signature its format puts at its start: 59 rows tried in order,
// the first whose rule holds wins. Rules look at no more than the first `kPrefixBytes` bytes,
// except the two Matroska rows, which search the first `kMatroskaWindowBytes` for their
// document type. The table is built once and shared; any thread.
class MimeSniffer
{
public:
    static constexpr qsizetype kPrefixBytes = 262;
    static constexpr qsizetype kMatroskaWindowBytes = 4100;
    // What a caller must read of a file so that every rule sees all it can use.
    static constexpr qsizetype kMostBytesNeeded = kMatroskaWindowBytes;

    static const QList<MimeType> &mimeTypes();

    // The first row whose rule holds for `data`; nothing when none does.
    static std::optional<MimeType> mimeType(QByteArrayView data);
};

// The sniffed kind of the file at `path`, from as many of its first bytes as the rules can use;
// nothing when the file cannot be opened or no row matches.
std::optional<MimeType> sniffedMimeType(const QString &path);

// The MIME type the system's MIME database gives the extension of a file name; nothing without
// an extension or when the database knows none (its fallback for unknown data,
// application/octet-stream, counts as none).
std::optional<QString> mimeTypeForExtension(const QString &fileName);

} // namespace ulvo
