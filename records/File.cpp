/*
 * Locates a referenced file, finds its MIME type, and turns the reference into JSON or a table of
 * facts. Path, type and facts start from effectiveUrl, so they speak of the same file, while the
 * JSON keeps url and filename apart. No result is kept in the record: mimeType and
 * fileInfoCollection look at the disk on each call.
 */
#include "records/File.h"

#include "platform/encoding/StringEncoding.h"
#include "records/ByteCount.h"
#include "records/MimeSniffer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace ulvo {

namespace {

bool isFolderUrl(const QUrl &url)
{
    return url.path().endsWith(QLatin1Char('/'));
}

} // namespace

QUrl File::effectiveUrl() const
{
    // A filename counts only beside a folder URL: folder /tmp/out/ with "a.txt" gives
    // /tmp/out/a.txt, while a URL for /tmp/b.txt is returned unchanged.
    if (!isFolderUrl(url) || !filename)
        return url;
    QUrl result = url;
    // path() returns decoded text and setPath takes decoded text, so a "%" in the filename stays a
    // plain character.
    result.setPath(url.path() + *filename);
    return result;
}

QString File::path() const
{
    const QUrl effective = effectiveUrl();
    return effective.isLocalFile() ? effective.toLocalFile() : effective.path();
}

QString File::mimeType() const
{
    static const QString octetStream = QStringLiteral("application/octet-stream");
    const QUrl effective = effectiveUrl();
    const QString location = path();
    QFile file(location);
    if (QFileInfo(location).isDir() || !file.open(QIODevice::ReadOnly))
        return octetStream;
    const QByteArray prefix = file.read(MimeSniffer::kPrefixBytes);
    if (const auto sniffed = MimeSniffer::mimeType(prefix))
        return sniffed->mime;
    if (!isFolderUrl(effective)) {
        if (const auto byExtension = mimeTypeForExtension(location))
            return *byExtension;
    }
    // Bytes left after the prefix mean it may stop in the middle of a multi-byte character, so
    // detect is told.
    const bool isPrefix = !file.atEnd();
    if (StringEncoding::detect(prefix, isPrefix))
        return QStringLiteral("text/*");
    return octetStream;
}

OrderedJson File::toJson() const
{
    OrderedJson json = OrderedJson::object();
    if (filename)
        json["filename"] = toStdString(*filename);
    json["key"] = toStdString(key);
    json["url"] = toStdString(url.toString(QUrl::FullyEncoded));
    return json;
}

CodingResult<File> File::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("a file object"), codingPath);
    File file;
    const auto filename = JsonMember::optionalString(json, "filename", codingPath);
    // The result wraps an optional, so this asks whether reading failed, not whether a name is
    // there.
    if (!filename)
        return filename.error();
    file.filename = *filename;
    const auto key = JsonMember::string(json, "key", codingPath);
    if (!key)
        return key.error();
    file.key = *key;
    const auto url = JsonMember::string(json, "url", codingPath);
    if (!url)
        return url.error();
    file.url = QUrl(*url);
    // An empty string also makes an invalid QUrl, so it is refused here.
    if (!file.url.isValid())
        return CodingError{CodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."),
                           codingPath + QStringList{QStringLiteral("url")}};
    return file;
}

QvCollection fileInfoCollection(const File &file)
{
    const auto row = [](const char *key, const QString &value) {
        return std::make_shared<QvCollectionElement>(QString::fromLatin1(key), value, QString());
    };
    QvCollection facts;
    const QString location = file.path();
    facts.elements.append(row("path", location));

    const QFileInfo info(location);
    // A readable folder passes too and gets every row, with application/octet-stream as its type.
    if (!info.exists() || !info.isReadable())
        return facts;
    const qint64 size = info.size();
    facts.elements.append(row("mime-type", file.mimeType()));
    facts.elements.append(row("size", formatByteCount(size, ByteCountUnits::all)));
    facts.elements.append(row("size-in-bytes", QString::number(size)));
    facts.elements.append(
        row("last-updated", info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
    return facts;
}

} // namespace ulvo
