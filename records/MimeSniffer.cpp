/*
 * Names a file's kind by walking one ordered table of signature rules and returning the first row
 * that holds; a separate route asks Qt's MIME database about a file name's extension instead. For
 * a file, its first bytes are read and passed to MimeSniffer::mimeType, which cuts a short prefix,
 * skips rows needing more bytes than that prefix has, and gives each rule it tries both the prefix
 * and the whole data. The rules are lambdas over small helpers that check lengths themselves, so
 * short input fails a comparison instead of being read past its end. Row order is part of the
 * logic, because some signatures contain others.
 */
#include "records/MimeSniffer.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <initializer_list>

namespace ulvo {

namespace {

// The list is of unsigned char because 0xFF in braces would not narrow to a signed char. Zero
// bytes are kept, where a QByteArray made from a C string would stop at the first one.
QByteArray bytes(std::initializer_list<unsigned char> list)
{
    QByteArray result;
    for (const unsigned char b : list)
        result.append(char(b));
    return result;
}

// Whether `expected` stands at `offset` of `data`.
bool at(QByteArrayView data, qsizetype offset, QByteArrayView expected)
{
    // The length is tested first because sliced() requires a range inside the view. Five bytes at
    // offset 8 of a 12-byte view would need 13, so the answer is false.
    return data.size() >= offset + expected.size() &&
           data.sliced(offset, expected.size()) == expected;
}

// A missing byte reads as 0, just like a real zero. The rar row accepts 0 at offset 6 and so
// relies on its count of 7 to know that the byte exists.
uchar byteAt(QByteArrayView data, qsizetype offset)
{
    return offset < data.size() ? uchar(data[offset]) : 0;
}

// The Matroska family keeps its document type in an element (42 82, a size byte, the word)
// somewhere in the first 4,100 bytes; only the first such element is compared.
bool hasMatroskaDocType(QByteArrayView data, QByteArrayView word)
{
    // Zero-filled to the full window, so that data of any length can be sliced and searched below;
    // the padding cannot produce a 42 82 pair.
    QByteArray buffer(MimeSniffer::kMatroskaWindowBytes, '\0');
    const qsizetype copied = std::min(data.size(), MimeSniffer::kMatroskaWindowBytes);
    std::copy_n(data.data(), copied, buffer.data());
    // The first four bytes are the ones both callers have already compared with ebml.
    const QByteArrayView window = QByteArrayView(buffer).sliced(4);
    for (qsizetype i = 0; i + 1 < window.size(); ++i) {
        // The word starts at i + 3: two identifying bytes, then the size byte, which is skipped
        // unread. A pair near the end of the window is harmless, as at() refuses a word that would
        // run past it.
        if (uchar(window[i]) == 0x42 && uchar(window[i + 1]) == 0x82)
            return at(window, i + 3, word);
    }
    return false;
}

// Where signatures overlap, the narrower row must come first: cr2 before tif, epub and xpi before
// zip, opus before ogg, deb before ar. The count given to a row must reach the last prefix byte
// its rule compares, or the rule would be tried on data too short to decide.
QList<MimeType> buildTable()
{
    using FT = FileType;
    using Rule = std::function<bool(QByteArrayView, QByteArrayView)>;
    // The signature is captured by value because the rules live on in the static table after the
    // locals of buildTable are gone.
    const auto starts = [](QByteArray signature) -> Rule {
        return [signature](QByteArrayView p, QByteArrayView) { return at(p, 0, signature); };
    };
    const QByteArray tiffLE = bytes({0x49, 0x49, 0x2A, 0x00});
    const QByteArray tiffBE = bytes({0x4D, 0x4D, 0x00, 0x2A});
    const QByteArray zipLocal = bytes({0x50, 0x4B, 0x03, 0x04});
    const QByteArray ebml = bytes({0x1A, 0x45, 0xDF, 0xA3});
    const QByteArray ftyp1C = bytes({0x00, 0x00, 0x00, 0x1C});
    const QByteArray fontVersion = bytes({0x00, 0x01, 0x00, 0x00});

    QList<MimeType> t;
    const auto row = [&t](const char *mime, const char *ext, FT type, qsizetype count, Rule rule) {
        t.append(MimeType{QString::fromLatin1(mime), QString::fromLatin1(ext), type, count,
                          std::move(rule)});
    };
    row("image/jpeg", "jpg", FT::jpg, 3, starts(bytes({0xFF, 0xD8, 0xFF})));
    row("image/png", "png", FT::png, 4, starts(bytes({0x89, 0x50, 0x4E, 0x47})));
    row("image/gif", "gif", FT::gif, 3, starts("GIF"));
    row("image/webp", "webp", FT::webp, 12,
        [](QByteArrayView p, QByteArrayView) { return at(p, 8, "WEBP"); });
    row("image/flif", "flif", FT::flif, 4, starts("FLIF"));
    // A file with "CR" at offset 8 also satisfies the tif row below. With fewer than 10 bytes this
    // row is skipped and tif answers.
    row("image/x-canon-cr2", "cr2", FT::cr2, 10, [=](QByteArrayView p, QByteArrayView) {
        return (at(p, 0, tiffLE) || at(p, 0, tiffBE)) && at(p, 8, "CR");
    });
    row("image/tiff", "tif", FT::tif, 4,
        [=](QByteArrayView p, QByteArrayView) { return at(p, 0, tiffLE) || at(p, 0, tiffBE); });
    row("image/bmp", "bmp", FT::bmp, 2, starts("BM"));
    row("image/vnd.ms-photo", "jxr", FT::jxr, 3, starts(bytes({0x49, 0x49, 0xBC})));
    row("image/vnd.adobe.photoshop", "psd", FT::psd, 4, starts("8BPS"));
    // A ZIP local header has 30 fixed bytes, so the first entry's name begins at offset 30. The 28
    // characters compared there give the count of 58.
    row("application/epub+zip", "epub", FT::epub, 58, [=](QByteArrayView p, QByteArrayView) {
        return at(p, 0, zipLocal) && at(p, 30, "mimetypeapplication/epub+zip");
    });
    row("application/x-xpinstall", "xpi", FT::xpi, 50, [=](QByteArrayView p, QByteArrayView) {
        return at(p, 0, zipLocal) && at(p, 30, "META-INF/mozilla.rsa");
    });
    // The third and fourth bytes are tested independently, so any pairing of the listed values
    // passes.
    row("application/zip", "zip", FT::zip, 50, [](QByteArrayView p, QByteArrayView) {
        const uchar b2 = byteAt(p, 2), b3 = byteAt(p, 3);
        return at(p, 0, "PK") && (b2 == 0x03 || b2 == 0x05 || b2 == 0x07) &&
               (b3 == 0x04 || b3 == 0x06 || b3 == 0x08);
    });
    // Offset 257 plus 5 characters is 262, exactly kPrefixBytes. A rule that looks further into
    // the prefix needs that constant raised too.
    row("application/x-tar", "tar", FT::tar, 262,
        [](QByteArrayView p, QByteArrayView) { return at(p, 257, "ustar"); });
    row("application/x-rar-compressed", "rar", FT::rar, 7, [](QByteArrayView p, QByteArrayView) {
        return at(p, 0, "Rar!\x1A\x07") && (byteAt(p, 6) == 0x00 || byteAt(p, 6) == 0x01);
    });
    row("application/gzip", "gz", FT::gz, 3, starts(bytes({0x1F, 0x8B, 0x08})));
    row("application/x-bzip2", "bz2", FT::bz2, 3, starts("BZh"));
    row("application/x-7z-compressed", "7z", FT::sevenZ, 6,
        starts(bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})));
    row("application/x-apple-diskimage", "dmg", FT::dmg, 2, starts(bytes({0x78, 0x01})));
    // The longest alternative compares 12 characters at offset 16, hence the count of 28. Data
    // that starts with ftyp1C and "ftypM4V" fails all four alternatives and reaches the m4v row.
    row("video/mp4", "mp4", FT::mp4, 28, [=](QByteArrayView p, QByteArrayView) {
        const uchar b3 = byteAt(p, 3);
        return (at(p, 0, bytes({0, 0, 0})) && (b3 == 0x18 || b3 == 0x20) && at(p, 4, "ftyp")) ||
               at(p, 0, "3gp5") || (at(p, 0, ftyp1C + "ftypmp42") && at(p, 16, "mp41mp42isom")) ||
               at(p, 0, ftyp1C + "ftypisom");
    });
    row("video/x-m4v", "m4v", FT::m4v, 11, starts(ftyp1C + "ftypM4V"));
    row("audio/midi", "mid", FT::mid, 4, starts("MThd"));
    // The document type can lie beyond the prefix, so the search runs over d, not p. This row and
    // webm share their first four bytes and differ only in the word found.
    row("video/x-matroska", "mkv", FT::mkv, 4, [=](QByteArrayView p, QByteArrayView d) {
        return at(p, 0, ebml) && hasMatroskaDocType(d, "matroska");
    });
    row("video/webm", "webm", FT::webm, 4, [=](QByteArrayView p, QByteArrayView d) {
        return at(p, 0, ebml) && hasMatroskaDocType(d, "webm");
    });
    row("video/quicktime", "mov", FT::mov, 8, starts(bytes({0, 0, 0, 0x14}) + "ftyp"));
    // RIFF files name their content at offset 8, after a four-byte length, which is what separates
    // this row from wav.
    row("video/x-msvideo", "avi", FT::avi, 11,
        [](QByteArrayView p, QByteArrayView) { return at(p, 0, "RIFF") && at(p, 8, "AVI"); });
    row("video/x-ms-wmv", "wmv", FT::wmv, 10,
        starts(bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9})));
    // The mask ignores the low half of the fourth byte: 0xBA gives 0xB0 and passes, 0xC0 does not.
    row("video/mpeg", "mpg", FT::mpg, 4, [](QByteArrayView p, QByteArrayView) {
        return at(p, 0, bytes({0, 0, 1})) && (byteAt(p, 3) & 0xF0) == 0xB0;
    });
    row("audio/mpeg", "mp3", FT::mp3, 3, [](QByteArrayView p, QByteArrayView) {
        return at(p, 0, "ID3") || at(p, 0, bytes({0xFF, 0xFB}));
    });
    row("audio/m4a", "m4a", FT::m4a, 11,
        [](QByteArrayView p, QByteArrayView) { return at(p, 0, "M4A ") || at(p, 4, "ftypM4A"); });
    row("audio/opus", "opus", FT::opus, 36,
        [](QByteArrayView p, QByteArrayView) { return at(p, 28, "OpusHead"); });
    row("audio/ogg", "ogg", FT::ogg, 4, starts("OggS"));
    row("audio/x-flac", "flac", FT::flac, 4, starts("fLaC"));
    row("audio/x-wav", "wav", FT::wav, 12,
        [](QByteArrayView p, QByteArrayView) { return at(p, 0, "RIFF") && at(p, 8, "WAVE"); });
    row("audio/amr", "amr", FT::amr, 6, starts("#!AMR\n"));
    row("application/pdf", "pdf", FT::pdf, 4, starts("%PDF"));
    row("application/x-msdownload", "exe", FT::exe, 2, starts("MZ"));
    row("application/x-shockwave-flash", "swf", FT::swf, 3, [](QByteArrayView p, QByteArrayView) {
        return (byteAt(p, 0) == 'F' || byteAt(p, 0) == 'C') && at(p, 1, "WS");
    });
    row("application/rtf", "rtf", FT::rtf, 5, starts("{\\rtf"));
    row("application/font-woff", "woff", FT::woff, 8, [=](QByteArrayView p, QByteArrayView) {
        return at(p, 0, "wOFF") && (at(p, 4, fontVersion) || at(p, 4, "OTTO"));
    });
    row("application/font-woff", "woff2", FT::woff2, 8, [=](QByteArrayView p, QByteArrayView) {
        return at(p, 0, "wOF2") && (at(p, 4, fontVersion) || at(p, 4, "OTTO"));
    });
    row("application/octet-stream", "eot", FT::eot, 36, [](QByteArrayView p, QByteArrayView) {
        return at(p, 34, "LP") && (at(p, 8, bytes({0, 0, 1})) || at(p, 8, bytes({1, 0, 2})) ||
                                   at(p, 8, bytes({2, 0, 2})));
    });
    row("application/font-sfnt", "ttf", FT::ttf, 5, starts(fontVersion + bytes({0})));
    row("application/font-sfnt", "otf", FT::otf, 5, starts(QByteArray("OTTO") + bytes({0})));
    row("image/x-icon", "ico", FT::ico, 4, starts(bytes({0, 0, 1, 0})));
    row("video/x-flv", "flv", FT::flv, 4, starts("FLV\x01"));
    row("application/postscript", "ps", FT::ps, 2, starts("%!"));
    row("application/x-xz", "xz", FT::xz, 6, starts(bytes({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})));
    row("application/x-sqlite3", "sqlite", FT::sqlite, 4, starts("SQLi"));
    row("application/x-nintendo-nes-rom", "nes", FT::nes, 4, starts("NES\x1A"));
    row("application/x-google-chrome-extension", "crx", FT::crx, 4, starts("Cr24"));
    row("application/vnd.ms-cab-compressed", "cab", FT::cab, 4,
        [](QByteArrayView p, QByteArrayView) { return at(p, 0, "MSCF") || at(p, 0, "ISc("); });
    // A Debian package is itself an ar archive, so behind the next row this one would never be
    // reached.
    row("application/x-deb", "deb", FT::deb, 21, starts("!<arch>\ndebian-binary"));
    row("application/x-unix-archive", "ar", FT::ar, 7, starts("!<arch>"));
    row("application/x-rpm", "rpm", FT::rpm, 4, starts(bytes({0xED, 0xAB, 0xEE, 0xDB})));
    row("application/x-compress", "Z", FT::z, 2, [](QByteArrayView p, QByteArrayView) {
        return at(p, 0, bytes({0x1F, 0xA0})) || at(p, 0, bytes({0x1F, 0x9D}));
    });
    row("application/x-lzip", "lz", FT::lz, 4, starts("LZIP"));
    row("application/x-msi", "msi", FT::msi, 8,
        starts(bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})));
    row("application/mxf", "mxf", FT::mxf, 14,
        starts(bytes(
            {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02})));
    return t;
}

} // namespace

const QList<MimeType> &MimeSniffer::mimeTypes()
{
    // C++ initialises a local static once even when threads race for it, and the table is const
    // afterwards, so readers need no lock.
    static const QList<MimeType> table = buildTable();
    return table;
}

std::optional<MimeType> MimeSniffer::mimeType(QByteArrayView data)
{
    // first() must not be asked for more than there is. Empty data leaves an empty prefix, which
    // fits no row, since each needs at least two bytes.
    const QByteArrayView prefix = data.first(std::min(data.size(), kPrefixBytes));
    for (const MimeType &row : mimeTypes()) {
        if (row.bytesCount <= prefix.size() && row.matches(prefix, data))
            return row;
    }
    return std::nullopt;
}

std::optional<MimeType> sniffedMimeType(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A short file simply yields fewer bytes, and a failed read yields none and so no match. The
    // temporary array outlives the call, and the result is a copy of the row, not a view into it.
    return MimeSniffer::mimeType(file.read(MimeSniffer::kMostBytesNeeded));
}

std::optional<QString> mimeTypeForExtension(const QString &fileName)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    // Only the extension speaks, as in a type registry: no whole-name patterns ("README*").
    const QString extension = QFileInfo(fileName).suffix();
    // suffix() is the part after the last dot, so "a.tar.gz" is looked up as "gz".
    if (extension.isEmpty())
        return std::nullopt;
    const QList<QMimeType> types =
        QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    // Several types may claim one extension; only the first is considered.
    if (types.isEmpty() || !types.first().isValid() || types.first().name() == fallback)
        return std::nullopt;
    return types.first().name();
}

} // namespace ulvo
