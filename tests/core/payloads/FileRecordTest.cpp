/*
 * Tests how a file's type is found from its bytes, and what a file record reports about the file
 * it names. The sniffer is fed synthetic signatures in memory first, then files written by real
 * tools. The record tests build on that: they put small files in a temporary folder and check the
 * MIME type that comes from content, extension or a text check, and then the rows of facts shown
 * for the file. The helpers at the top produce the byte samples and put them on disk.
 */
#include "records/File.h"
#include "records/MimeSniffer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

using namespace ulvo;

namespace {

// Samples with zero bytes have to be built here, because a QByteArray made from a string literal
// ends at the first zero. Taking unsigned char also lets values above 0x7F be written without a
// cast.
QByteArray bytes(std::initializer_list<unsigned char> list)
{
    QByteArray result;
    for (const unsigned char b : list)
        result.append(char(b));
    return result;
}

// `size` filler bytes that no rule reads as a signature, with `parts` placed at their offsets.
QByteArray sample(qsizetype size, std::initializer_list<std::pair<qsizetype, QByteArray>> parts)
{
    // A part overwrites as many bytes as it holds, so the sample keeps its size as long as the
    // part ends within it: "ustar" at 257 fills bytes 257 to 261 of a 262-byte sample.
    QByteArray data(size, '.');
    for (const auto &[offset, part] : parts)
        data.replace(offset, part.size(), part);
    return data;
}

// Puts the signature at the start and one document-type element at elementOffset: two marker
// bytes, one length byte, then the name. With the default offset, "webm" takes bytes 20 to 26. The
// single length byte limits names to 255 bytes.
QByteArray matroska(const QByteArray &docType, qsizetype elementOffset = 20)
{
    QByteArray data = sample(64, {{0, bytes({0x1A, 0x45, 0xDF, 0xA3})}});
    // An element placed far out needs a longer sample, filled up to its last byte: "webm" at 4000
    // needs 4000 + 3 + 4 = 4007 bytes.
    if (data.size() < elementOffset + 3 + docType.size())
        data.resize(elementOffset + 3 + docType.size(), '.');
    data.replace(elementOffset, 3 + docType.size(),
                 bytes({0x42, 0x82, quint8(docType.size())}) + docType);
    return data;
}

// The file is closed when it goes out of scope, so the content is on disk by the time the path is
// returned. A failed open is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
QString writeFileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Relative file names in the arguments resolve against the folder. A program that cannot be
// started, runs past 30 seconds, crashes or exits with a nonzero code gives false.
bool runTool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// One generated sample per row of the signature table, each only as long as its row needs.
TEST(MimeSnifferTest, EveryRowRecognisesItsSignature)
{
    using FT = FileType;
    const QByteArray zip = bytes({0x50, 0x4B, 0x03, 0x04});
    const QByteArray ftyp1C = bytes({0, 0, 0, 0x1C});
    // Some samples open with another row's whole signature: the opus one starts with the ogg
    // sample and the deb one with the ar sample. They pass only if the more specific rule wins, so
    // the order of the sniffer's rules matters.
    const std::vector<std::pair<FileType, QByteArray>> rows{
        {FT::jpg, bytes({0xFF, 0xD8, 0xFF})},
        {FT::png, bytes({0x89, 'P', 'N', 'G'})},
        {FT::gif, "GIF"},
        {FT::webp, sample(12, {{0, "RIFF"}, {8, "WEBP"}})},
        {FT::flif, "FLIF"},
        {FT::cr2, sample(10, {{0, bytes({0x4D, 0x4D, 0x00, 0x2A})}, {8, "CR"}})},
        {FT::tif, bytes({0x49, 0x49, 0x2A, 0x00})},
        {FT::bmp, "BM"},
        {FT::jxr, bytes({0x49, 0x49, 0xBC})},
        {FT::psd, "8BPS"},
        {FT::epub, sample(58, {{0, zip}, {30, "mimetypeapplication/epub+zip"}})},
        {FT::xpi, sample(50, {{0, zip}, {30, "META-INF/mozilla.rsa"}})},
        {FT::zip, sample(50, {{0, bytes({0x50, 0x4B, 0x07, 0x08})}})},
        {FT::tar, sample(262, {{257, "ustar"}})},
        {FT::rar, bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0x01})},
        {FT::gz, bytes({0x1F, 0x8B, 0x08})},
        {FT::bz2, "BZh"},
        {FT::sevenZ, bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})},
        {FT::dmg, bytes({0x78, 0x01})},
        {FT::mp4, sample(28, {{0, bytes({0, 0, 0, 0x18})}, {4, "ftyp"}})},
        {FT::m4v, ftyp1C + "ftypM4V"},
        {FT::mid, "MThd"},
        {FT::mkv, matroska("matroska")},
        {FT::webm, matroska("webm")},
        {FT::mov, bytes({0, 0, 0, 0x14}) + "ftyp"},
        {FT::avi, sample(11, {{0, "RIFF"}, {8, "AVI"}})},
        {FT::wmv, bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9})},
        {FT::mpg, bytes({0, 0, 1, 0xBA})},
        {FT::mp3, "ID3"},
        {FT::m4a, sample(11, {{4, "ftypM4A"}})},
        {FT::opus, sample(36, {{0, "OggS"}, {28, "OpusHead"}})},
        {FT::ogg, "OggS"},
        {FT::flac, "fLaC"},
        {FT::wav, sample(12, {{0, "RIFF"}, {8, "WAVE"}})},
        {FT::amr, "#!AMR\n"},
        {FT::pdf, "%PDF"},
        {FT::exe, "MZ"},
        {FT::swf, "CWS"},
        {FT::rtf, "{\\rtf"},
        {FT::woff, QByteArray("wOFF") + "OTTO"},
        {FT::woff2, QByteArray("wOF2") + bytes({0, 1, 0, 0})},
        {FT::eot, sample(36, {{8, bytes({0x02, 0x00, 0x02})}, {34, "LP"}})},
        {FT::ttf, bytes({0, 1, 0, 0, 0})},
        {FT::otf, QByteArray("OTTO") + bytes({0})},
        {FT::ico, bytes({0, 0, 1, 0})},
        {FT::flv, QByteArray("FLV") + bytes({1})},
        {FT::ps, "%!"},
        {FT::xz, bytes({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})},
        {FT::sqlite, "SQLi"},
        {FT::nes, QByteArray("NES") + bytes({0x1A})},
        {FT::crx, "Cr24"},
        {FT::cab, "ISc("},
        {FT::deb, "!<arch>\ndebian-binary"},
        {FT::ar, "!<arch>"},
        {FT::rpm, bytes({0xED, 0xAB, 0xEE, 0xDB})},
        {FT::z, bytes({0x1F, 0x9D})},
        {FT::lz, "LZIP"},
        {FT::msi, bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})},
        {FT::mxf, bytes({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01,
                         0x01, 0x02})},
    };
    // Both counts are pinned, so a signature added to the sniffer fails here until it gets a
    // sample of its own.
    ASSERT_EQ(rows.size(), 59u);
    ASSERT_EQ(MimeSniffer::mimeTypes().size(), 59);
    for (const auto &[type, data] : rows) {
        const auto found = MimeSniffer::mimeType(data);
        // The sample is printed as hex because a miss yields no type to name it by.
        ASSERT_TRUE(found.has_value()) << data.toHex().toStdString();
        EXPECT_EQ(found->type, type) << found->mime.toStdString();
    }
    EXPECT_EQ(MimeSniffer::mimeType(bytes({0x1F, 0x9D}))->ext, "Z");
}

TEST(MimeSnifferTest, EdgesOfTheRules)
{
    EXPECT_FALSE(MimeSniffer::mimeType(QByteArray()).has_value());
    // Rows are tried only with as many bytes as they need.
    EXPECT_FALSE(MimeSniffer::mimeType(sample(262, {{257, "ustar"}}).left(261)).has_value());
    // One byte short of the 50 that the zip row uses, so the signature alone is not enough.
    EXPECT_FALSE(MimeSniffer::mimeType(sample(49, {{0, "PK\x03\x04"}})).has_value());
    // The epub signature ends at byte 58. The two filler bytes after it must not disturb the
    // match.
    EXPECT_EQ(
        MimeSniffer::mimeType(sample(60, {{0, "PK\x03\x04"}, {30, "mimetypeapplication/epub+zip"}}))
            ->type,
        FileType::epub);
    // "ftypmp42" counts only with "mp41mp42isom" after it.
    EXPECT_FALSE(MimeSniffer::mimeType(sample(28, {{0, bytes({0, 0, 0, 0x1C})}, {4, "ftypmp42"}}))
                     .has_value());
    EXPECT_EQ(MimeSniffer::mimeType(
                  sample(28, {{0, bytes({0, 0, 0, 0x1C})}, {4, "ftypmp42"}, {16, "mp41mp42isom"}}))
                  ->type,
              FileType::mp4);
    // The Matroska document type is searched in the first 4,100 bytes only, and only the
    // first document-type element counts.
    EXPECT_EQ(MimeSniffer::mimeType(matroska("webm", 4000))->type, FileType::webm);
    // At 4100 the element starts just past the searched bytes, which are 0 to 4099. At 4000 it
    // ends at 4006 and is found.
    EXPECT_FALSE(MimeSniffer::mimeType(matroska("webm", 4100)).has_value());
    // The signature matches here, but a document type the sniffer does not know gives no result
    // instead of a general Matroska one.
    EXPECT_FALSE(MimeSniffer::mimeType(matroska("mkv")).has_value());
    // A prefix of 262 bytes sees the element only when it lies within them.
    EXPECT_EQ(MimeSniffer::mimeType(matroska("matroska", 100).left(262))->type, FileType::mkv);
    // Offset 100 puts the end of the element at byte 110, inside the prefix. Offset 300 is cut off
    // altogether.
    EXPECT_FALSE(MimeSniffer::mimeType(matroska("matroska", 300).left(262)).has_value());
    EXPECT_FALSE(MimeSniffer::mimeType(bytes({0, 0, 1, 0xC0})).has_value());
}

// Real files made by the tools that make them, not by our idea of their format.
TEST(MimeSnifferTest, RealFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = writeFileIn(dir, "a.txt", QByteArray(2000, 'a'));
    // The -k flag keeps a.txt, which zip and tar read next and which is sniffed as plain text at
    // the end.
    ASSERT_TRUE(runTool("gzip", {"-k", "a.txt"}, dir.path()));
    ASSERT_TRUE(runTool("zip", {"-q", "a.zip", "a.txt"}, dir.path()));
    ASSERT_TRUE(runTool("tar", {"-cf", "a.tar", "a.txt"}, dir.path()));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("a.png")));
    ASSERT_TRUE(image.save(dir.filePath("a.jpg")));
    {
        // The painter is destroyed before the writer, which ends the painting and completes the
        // PDF. Without this block the file could still be unfinished when it is sniffed below.
        QPdfWriter pdf(dir.filePath("a.pdf"));
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    }

    const std::vector<std::pair<const char *, const char *>> expected{
        {"a.txt.gz", "application/gzip"}, {"a.zip", "application/zip"},
        {"a.tar", "application/x-tar"},   {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},          {"a.pdf", "application/pdf"}};
    for (const auto &[name, mime] : expected) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        const auto sniffed = sniffedMimeType(path);
        ASSERT_TRUE(sniffed.has_value());
        EXPECT_EQ(sniffed->mime, mime);
        // The record must agree with the bare sniffer when a signature is found. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ((File{std::nullopt, "file", QUrl::fromLocalFile(path)}.mimeType()), mime);
    }
    // Plain text carries no signature, and a file that cannot be read gives an empty result as
    // well, so callers cannot tell the two apart from this value.
    EXPECT_FALSE(sniffedMimeType(text).has_value());
    EXPECT_FALSE(sniffedMimeType(dir.filePath("missing")).has_value());
}

// The cases follow the order of the evidence: a signature beats the extension, a known extension
// beats the text check, and content that is not text ends as application/octet-stream.
TEST(FileRecordTest, MimeTypeFallsBackToExtensionThenText)
{
    QTemporaryDir dir;
    const auto mimeOf = [&](const QString &name, const QByteArray &content) {
        return File{std::nullopt, "file", QUrl::fromLocalFile(writeFileIn(dir, name, content))}
            .mimeType();
    };
    // The JPEG bytes win over the misleading .txt name.
    EXPECT_EQ(mimeOf("photo.txt", bytes({0xFF, 0xD8, 0xFF, 0xE0})), "image/jpeg");
    EXPECT_EQ(mimeOf("data.json", "{\"a\": 1}"), "application/json");
    EXPECT_EQ(mimeOf("empty.txt", {}), "text/plain");
    EXPECT_EQ(mimeOf("notes", "plain words\n"), "text/*");
    EXPECT_EQ(mimeOf("blob", bytes({0x00, 0x13, 0x80, 0x02, 0xFE})), "application/octet-stream");
    // The .bin extension does not settle the type, so the words inside still count as text.
    EXPECT_EQ(mimeOf("blob.bin", "plain words"), "text/*");
    // A missing file is not judged by its name: .txt would otherwise give text/plain. A folder
    // without a file name ends the same way.
    EXPECT_EQ(
        (File{std::nullopt, "file", QUrl::fromLocalFile(dir.filePath("missing.txt"))}.mimeType()),
        "application/octet-stream");
    EXPECT_EQ((File{std::nullopt, "file", QUrl::fromLocalFile(dir.path() + "/")}.mimeType()),
              "application/octet-stream");
    // A folder and a name inside it.
    writeFileIn(dir, "in.pdf", "%PDF-1.4");
    EXPECT_EQ(
        (File{QStringLiteral("in.pdf"), "file", QUrl::fromLocalFile(dir.path() + "/")}.mimeType()),
        "application/pdf");
}

TEST(FileRecordTest, Facts)
{
    QTemporaryDir dir;
    // The blank and the umlaut make sure that the path survives the trip through a URL and back
    // unescaped.
    const QString name = QStringLiteral("a b ü.txt");
    writeFileIn(dir, name, "hello");
    const File inFolder{name, "file", QUrl::fromLocalFile(dir.path() + "/")};
    const QvCollection facts = fileInfoCollection(inFolder);
    ASSERT_EQ(facts.elements.size(), 5);
    QStringList keys;
    for (const auto &row : facts.elements)
        keys << row->key();
    // The order of the rows is part of the contract, and the index checks below depend on it.
    EXPECT_EQ(keys, (QStringList{"path", "mime-type", "size", "size-in-bytes", "last-updated"}));
    EXPECT_EQ(facts.elements[0]->value(), dir.filePath(name));
    EXPECT_EQ(facts.elements[1]->value(), "text/plain");
    EXPECT_EQ(facts.elements[2]->value(), "5 bytes");
    EXPECT_EQ(facts.elements[3]->value(), "5");
    EXPECT_TRUE(QDateTime::fromString(facts.elements[4]->value(), "yyyy/MM/dd HH:mm:ss").isValid());
    EXPECT_EQ(facts.elements[0]->flags(),
              (QList<OptionFlag>{OptionFlag::enabled, OptionFlag::variable}));

    // A file URL names the file whatever the file name says.
    const File direct{QStringLiteral("other"), "file", QUrl::fromLocalFile(dir.filePath(name))};
    EXPECT_EQ(fileInfoCollection(direct).elements[0]->value(), dir.filePath(name));

    writeFileIn(dir, "empty", {});
    const QvCollection empty =
        fileInfoCollection(File{std::nullopt, "file", QUrl::fromLocalFile(dir.filePath("empty"))});
    // An empty file exists, so it still gets all five rows, with a size of 0.
    ASSERT_EQ(empty.elements.size(), 5);
    EXPECT_EQ(empty.elements[3]->value(), "0");

    const QvCollection missing =
        fileInfoCollection(File{std::nullopt, "file", QUrl::fromLocalFile("/no/such/file")});
    // Without a file there is nothing to measure, so the path is the one row left.
    ASSERT_EQ(missing.elements.size(), 1);
    EXPECT_EQ(missing.elements[0]->value(), "/no/such/file");
}
