/*
 * Tests what happens to a response body once it is on disk: which encoding its bytes are read in,
 * how it is rendered, what it can be turned into and how it is saved. Most tests use Body to write
 * the bytes to a file and wrap that file in a Media, then ask a MediaPayload built on it for text,
 * a document, a file name or a preview. The encoding is worked out on first request and kept by
 * the Media. The last test covers the cleaning of file names by itself.
 */
#include "PayloadTestSupport.h"

#include "base/FileError.h"
#include "base/PayloadFile.h"
#include "records/DocumentEncoding.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/MediaPayload.h"
#include "tests/support/MemoryWatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A response body in a private folder, as the transfer leaves it.
class Body
{
public:
    // The counter gives each body its own file, so several can live side by side in one test. The
    // files sit in a temporary folder that goes away with this object, so it has to outlive the
    // media it hands out. The recorded size is that of the content as written.
    std::shared_ptr<Media> media(const QByteArray &content, const QString &contentType,
                                 std::optional<QUrl> origin = std::nullopt,
                                 std::optional<QString> filename = std::nullopt)
    {
        const QString path =
            writeFile(m_dir.filePath(QStringLiteral("%1.dat").arg(++m_count)), content);
        return std::make_shared<Media>(std::move(filename), contentType, QUrl::fromLocalFile(path),
                                       std::move(origin), double(content.size()));
    }
    // Names a place in the folder without creating anything there, which is how the tests get a
    // missing file.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// The mark FF FE announces little-endian units, while utf16() hands out units in the host's order,
// so the two agree on a little-endian host. Each unit is two bytes, hence size() * 2.
QByteArray utf16WithBom(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

TEST(MediaEncodingTest, EvidenceInItsOrder)
{
    Body body;
    // The literal is split before the last "e" because that letter is a hex digit: written in one
    // piece, the compiler would read \xE9e as a single escape.
    const QByteArray latinHtml = "<html><head><meta charset=\"windows-1252\"></head><body>Caf\xE9 "
                                 "cr\xE8me br\xFBl\xE9"
                                 "e \x80 5</body></html>";
    // These bytes are plain ASCII and so valid UTF-8 too, yet the meta tag is expected to decide.
    const QByteArray asciiHtml =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">"
        "</head><body>plain</body></html>";
    struct Case
    {
        const char *name;
        QByteArray content;
        QString contentType;
        StringEncoding expected;
    };
    // A charset parameter settles the matter, even an unknown one, which gives invalid and not a
    // guess from the content. Without it a byte order mark wins over a meta tag in the same body.
    // Bytes that are not valid UTF-8 and come with no other evidence are read as Latin-1 in HTML,
    // but as UTF-8 in JSON.
    const std::vector<Case> cases{
        {"charset parameter", "x", "text/html; charset=UTF-8", StringEncoding::utf8},
        {"quoted charset parameter", "x", "text/plain; charset=\"iso-8859-1\"",
         StringEncoding::isoLatin1},
        {"charset parameter with blanks", "x", "text/plain; charset= utf-8 ; q=1",
         StringEncoding::utf8},
        {"unknown charset", "x", "text/plain; charset=klingon", StringEncoding::invalid},
        {"Latin-1 HTML with a meta tag", latinHtml, "text/html", StringEncoding::windowsCP1252},
        {"ASCII HTML with a meta tag", asciiHtml, "text/html",
         StringEncoding::fromIanaName("iso-8859-2")},
        {"non-Unicode HTML without charset", "<p>caf\xE9 cr\xE8me</p>", "text/html",
         StringEncoding::isoLatin1},
        {"non-Unicode JSON without charset", "{\"a\":\"caf\xE9\"}", "application/json",
         StringEncoding::utf8},
        {"UTF-16 with a byte order mark", utf16WithBom("<p>héllo <meta charset=latin1></p>"),
         "text/html", StringEncoding::unicode},
        {"UTF-8 body", "<p>caf\xC3\xA9</p>", "text/html", StringEncoding::utf8},
    };
    for (const Case &c : cases) {
        const auto media = body.media(c.content, c.contentType);
        EXPECT_EQ(media->resolvedStringEncoding(), c.expected) << c.name;
    }
    // With no bytes to look at, the fallback depends on the content type alone: Latin-1 for HTML,
    // UTF-8 for text.
    EXPECT_EQ(charsetDetection(body.path("missing"), ContentType::HTML, "text/html"),
              StringEncoding::isoLatin1);
    EXPECT_EQ(charsetDetection(body.path("missing"), ContentType::Text, "text/plain"),
              StringEncoding::utf8);
}

TEST(MediaEncodingTest, ResolvedOnceEvenWhenAskedOnTwoThreads)
{
    Body body;
    const auto media = body.media("<p>caf\xE9</p>", "text/html");
    // Nothing is resolved when the Media is created. The first request does the work.
    EXPECT_FALSE(media->stringEncoding().has_value());
    StringEncoding seen[2];
    // Each thread writes its own array element, so the test adds no race of its own, and the join
    // makes seen[1] ready to be read.
    std::thread other([&] { seen[1] = media->resolvedStringEncoding(); });
    seen[0] = media->resolvedStringEncoding();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    // The file is not read again: removing it changes nothing.
    QFile::remove(media->path());
    EXPECT_EQ(media->resolvedStringEncoding(), seen[0]);
    EXPECT_EQ(media->stringEncoding(), seen[0]);
}

TEST(MediaPayloadTest, RenderingByKind)
{
    Body body;
    const TextAttributes attributes = italicAttributes();
    // Switches off formatting and Markdown, so the same payloads can be compared as received and
    // as rendered.
    PayloadFormattingOptions raw;
    raw.prettify = false;
    raw.renderMarkdown = false;

    const MediaPayload json(body.media(R"({"a":[1]})", "application/json"));
    {
        SettingsOverride indent{{"global.options.indentSize", "3"},
                                {"global.options.usesSpaces", "1"}};
        // With three spaces a level, the key at depth one sits behind three blanks and the array's
        // element at depth two behind six.
        EXPECT_EQ(json.render(attributes, {}).text(), "{\n   \"a\": [\n      1\n   ]\n}");
    }
    EXPECT_EQ(json.render(attributes, raw).text(), R"({"a":[1]})");
    // JSON that does not parse is shown unchanged instead of raising an error.
    EXPECT_EQ(MediaPayload(body.media("{nope", "application/json")).render(attributes, {}).text(),
              "{nope");
    EXPECT_TRUE(json.render(attributes, {}).runs().front().format.fontItalic());

    const MediaPayload markdown(body.media("# Title\n", "text/markdown"));
    EXPECT_EQ(markdown.render(attributes, raw).text(), "# Title\n");
    EXPECT_FALSE(markdown.render(attributes, {}).text().contains('#'));

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(body.path("image.png"));
    const MediaPayload png(body.media(readFile(body.path("image.png")), "image/png"));
    const AttributedText shown = png.render(attributes, {});
    // U+FFFC is the placeholder character that carries the image, so a rendered picture is that
    // one character and a line break.
    EXPECT_EQ(shown.text(), QStringLiteral("\uFFFC\n"));
    // The checks below dereference the attachment, so the test has to stop here if there is none.
    ASSERT_TRUE(shown.runs().front().attachment);
    EXPECT_EQ(shown.runs().front().attachment->image.size(), QSize(4, 3));
    EXPECT_EQ(shown.runs().front().attachment->bounds, QRectF(0, 0, 4, 3)) << "never enlarged";
    EXPECT_EQ(shown.runs().front().paragraph.alignment(), Qt::AlignRight);
    EXPECT_EQ(shown.runs().front().paragraph.topMargin(), 20);
    // A photograph fits 300 × 300 in its shape and holds only the pixels the screen shows.
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    photo.save(body.path("photo.png"));
    const MediaPayload big(body.media(readFile(body.path("photo.png")), "image/png"));
    // The width decides the scale: 1200 to 300 is a quarter, and 900 / 4 gives 225. At ratio 2 the
    // image holds 600 × 450 pixels while its bounds stay 300 × 225.
    for (const qreal ratio : {1.0, 2.0}) {
        TextAttributes onScreen = attributes;
        onScreen.devicePixelRatio = ratio;
        const AttributedText fitted = big.render(onScreen, {});
        ASSERT_TRUE(fitted.runs().front().attachment);
        EXPECT_EQ(fitted.runs().front().attachment->bounds, QRectF(0, 0, 300, 225));
        EXPECT_EQ(fitted.runs().front().attachment->image.size(), QSize(300, 225) * ratio);
    }

    const MediaPayload pdf(
        body.media(QByteArray("%PDF-1.4\n") + QByteArray(1500, 'x'), "application/pdf"));
    // Kinds that cannot be shown get a short summary. The size is rounded up to whole kilobytes: 9
    // + 1500 = 1509 bytes read as 2 KB, and the two-byte zip below as 1 KB.
    EXPECT_EQ(pdf.render(attributes, {}).text(), "\tcontent-type:\tapplication/pdf\n\tsize:\t2 KB");
    EXPECT_EQ(MediaPayload(body.media("PK", "application/zip")).render(attributes, {}).text(),
              "\tcontent-type:\tapplication/zip\n\tsize:\t1 KB");

    const MediaPayload latin(body.media("caf\xE9", "text/plain; charset=iso-8859-1"));
    EXPECT_EQ(latin.render(attributes, {}).text(), QStringLiteral("café"));
    EXPECT_EQ(latin.text(), QStringLiteral("café"));
    // An unknown charset leaves nothing to decode with, so the text is empty.
    EXPECT_EQ(MediaPayload(body.media("x", "text/plain; charset=klingon")).text(), "");
}

// Each formatted line is indented by its depth: 100 KB of nested arrays would take gigabytes.
// Document and response bodies that deep, or growing that much, are shown as received with a
// notice saying why, and rendering them takes little memory.
TEST(MediaPayloadTest, JsonTooDeepToFormatIsShownAsReceivedWithANotice)
{
    Body body;
    const TextAttributes attributes = italicAttributes();
    // 50,001 elements in about 100 KB. Behind 500 open brackets the depth stays under the 512
    // limit, but even one blank a level would make over 25 million characters, far past 64 times
    // the input of about 101,000 bytes.
    QByteArray leaves = QByteArray("1,").repeated(50000) + '1';
    // Each case trips a different limit, told apart by its notice. In the last one, at four spaces
    // a level, 31 levels give 124 blanks, and with digit, comma and line break 127 characters for
    // each two-byte element. That is 63.5 times, under the 64 allowed, but two million elements
    // make 254 million characters, past the 250 million.
    const struct
    {
        const char *name;
        QByteArray json;
        const char *notice;
    } cases[] = {
        {"100 KB of nested arrays", QByteArray(50000, '[') + QByteArray(50000, ']'),
         "This JSON is shown as received, not formatted: it is nested more than 512 levels "
         "deep."},
        {"many elements at a depth", QByteArray(500, '[') + leaves + QByteArray(500, ']'),
         "This JSON is shown as received, not formatted: formatted, it would be more than 64 "
         "times its size."},
        // 63.5 times four megabytes: within the growth allowed, past the ceiling.
        {"growth just under the bound",
         QByteArray(31, '[') + QByteArray("0,").repeated(2'000'000) + '0' + QByteArray(31, ']'),
         "This JSON is shown as received, not formatted: formatted, it would be longer than 250 "
         "million characters."},
    };
    for (const auto &c : cases) {
        // The same JSON goes through both payload kinds, which must give the same text and the
        // same notice.
        const std::shared_ptr<PayloadType> payloads[] = {
            std::make_shared<DocumentPayload>(
                Document(DocumentLang::JSON, QString::fromUtf8(c.json), StringEncoding::utf8)),
            std::make_shared<MediaPayload>(body.media(c.json, "application/json")),
        };
        for (const auto &payload : payloads) {
            SCOPED_TRACE(std::string(c.name) + (payload == payloads[0] ? ", document" : ", body"));
            PayloadType::Rendering rendering;
            {
                const MemoryCeiling ceiling(qint64(1) << 20);
                // The starting point is read after the payload exists, and the peak is reset just
                // before rendering, so the difference covers the rendering and not the building of
                // the sample. The bound is 200 MiB, and the block ends the ceiling before the
                // comparisons below.
                const qint64 before = memoryKiB("VmRSS");
                ASSERT_TRUE(resetPeakMemory());
                rendering = payload->renderWithNotice(attributes, {});
                EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
            }
            EXPECT_EQ(rendering.text.text(), QString::fromUtf8(c.json));
            EXPECT_EQ(rendering.notice, QString::fromUtf8(c.notice));

            PayloadFormattingOptions raw;
            raw.prettify = false;
            // With formatting switched off the text is as received by request, so there is nothing
            // to explain.
            EXPECT_EQ(payload->renderWithNotice(attributes, raw).notice, std::nullopt);
        }
    }
}

TEST(MediaPayloadTest, LanguagesLineNumbersAndDocuments)
{
    Body body;
    struct Case
    {
        QString contentType;
        std::optional<DocumentLang> language;
        bool lineNumbers;
    };
    // The type has to match closely: text/xml counts as XHTML, but application/xhtml+xml has no
    // language at all. SVG is treated as plain text although it is an image type, and plain text
    // goes without line numbers.
    for (const Case &c : std::vector<Case>{
             {"application/json", DocumentLang::JSON, true},
             {"text/html", DocumentLang::HTML, true},
             {"text/xml", DocumentLang::XHTML, true},
             {"text/markdown", DocumentLang::MarkDown, true},
             {"text/plain", DocumentLang::Text, false},
             {"image/svg+xml", DocumentLang::Text, false},
             {"application/xhtml+xml", std::nullopt, false},
             {"image/png", std::nullopt, false},
             {"application/zip", std::nullopt, false},
         }) {
        const MediaPayload payload(body.media("<a/>", c.contentType));
        EXPECT_EQ(payload.language(), c.language) << c.contentType.toStdString();
        EXPECT_EQ(payload.showsLineNumbers(), c.lineNumbers) << c.contentType.toStdString();
        const auto document = payload.asDocument();
        // A body becomes a document exactly when its type has a language.
        EXPECT_EQ(document.has_value(), c.language.has_value());
        if (document) {
            EXPECT_EQ(document->language, *c.language);
            EXPECT_EQ(document->body, "<a/>");
        }
    }

    const auto asBody =
        MediaPayload(body.media("{}", "application/json")).asDocumentOrFilePayload();
    ASSERT_TRUE(std::dynamic_pointer_cast<DocumentPayload>(asBody));
    // A body without a language becomes a file payload instead. The folder part of the server's
    // name is dropped on the way, and the payload points at the same file, not at a copy.
    const auto media =
        body.media("PK", "application/zip", std::nullopt, QStringLiteral("../x.zip"));
    const auto file =
        std::dynamic_pointer_cast<FilePayload>(MediaPayload(media).asDocumentOrFilePayload());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data().filename, QStringLiteral("x.zip"));
    EXPECT_EQ(file->data().key, "");
    EXPECT_EQ(file->data().url, media->url());
}

TEST(MediaPayloadTest, SuggestedFileNames)
{
    Body body;
    // A null url stands for a body without an origin, which leaves the name to the server's file
    // name or to a fallback.
    const auto name = [&](const QByteArray &content, const QString &type, const char *url,
                          std::optional<QString> filename = std::nullopt) {
        return MediaPayload(body.media(content, type,
                                       url ? std::optional<QUrl>(QUrl(url)) : std::nullopt,
                                       std::move(filename)))
            .suggestedFileName();
    };
    // The name sent by the server goes before the one in the URL.
    EXPECT_EQ(name("x", "text/plain", "https://h/a.txt", QStringLiteral("report.csv")),
              "report.csv");
    // A server's name never chooses a folder.
    EXPECT_EQ(name("x", "text/plain", nullptr, QStringLiteral("../../etc/passwd")), "passwd");
    EXPECT_EQ(name("x", "text/plain", nullptr, QStringLiteral("..\\..\\evil.bat")), "evil.bat");
    // ".." leaves no usable name and the last URL segment "users" has no extension, so the host
    // name is used with an extension taken from the content type.
    EXPECT_EQ(
        name("x", "application/json", "https://api.example.com/v1/users", QStringLiteral("..")),
        "api.example.com.json");
    EXPECT_EQ(name("x", "application/json", "https://h.example/data.json?x=1"), "data.json");
    EXPECT_EQ(name("x", "application/json", "https://api.example.com/v1/users"),
              "api.example.com.json");
    // The content type gives no extension here, so the bytes do: the PDF signature makes
    // report.pdf. Bytes that nothing recognises end as .dat.
    EXPECT_EQ(name("%PDF-1.7", "application/x-thing", "https://h.example/download/report"),
              "report.pdf");
    EXPECT_EQ(name("???", "application/x-thing", "https://h.example/download/report"),
              "report.dat");
    EXPECT_TRUE(name("x", "application/json", nullptr).endsWith(".json"));
    // With neither a server name nor an origin, the base name is 36 characters long, and ".json"
    // adds 5.
    EXPECT_EQ(name("x", "application/json", nullptr).size(), 36 + 5);
}

TEST(MediaPayloadTest, WritingAndPreview)
{
    Body body;
    const auto media = body.media("<html>body</html>", "text/html; charset=utf-8",
                                  QUrl("https://example.com/page"));
    const MediaPayload payload(media);
    const QString target = writeFile(body.path("saved.html"), "old");
    // The second argument allows overwriting. Without it an existing target is refused and keeps
    // its old content.
    EXPECT_THROW(payload.write(target, false), FileError);
    EXPECT_EQ(readFile(target), "old");
    payload.write(target, true);
    EXPECT_EQ(readFile(target), "<html>body</html>");
    // Permission to overwrite does not extend to a folder.
    EXPECT_THROW(payload.write(QDir::tempPath(), true), FileError);

    const auto preview = payload.preview();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->url, media->url());
    EXPECT_EQ(preview->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(preview->encoding, StringEncoding::utf8);
    // The description is the origin URL, so the PDF below, which was made without an origin, has
    // none.
    EXPECT_EQ(preview->description, QStringLiteral("https://example.com/page"));
    EXPECT_FALSE(MediaPayload(body.media("{}", "application/json")).preview().has_value());
    const auto pdf = MediaPayload(body.media("%PDF", "application/pdf")).preview();
    ASSERT_TRUE(pdf.has_value());
    EXPECT_FALSE(pdf->description.has_value());

    // A body whose file is gone reads as empty and cannot be written.
    QFile::remove(media->path());
    EXPECT_EQ(payload.text(), "");
    // The failed write must not leave an empty target behind, which the next check confirms.
    EXPECT_THROW(payload.write(body.path("gone.html"), true), FileError);
    EXPECT_FALSE(QFile::exists(body.path("gone.html")));
}

TEST(PayloadFileTest, SafeFileNames)
{
    // Both slash and backslash separate folders, whatever the platform, and the last part is kept.
    // A part that is empty, "." or ".." gives no name, nor does one with a control character such
    // as a line break, while "..hidden" is an ordinary name. The explicit length of 3 keeps the
    // zero byte in the sample, where the literal would otherwise end after "a".
    for (const auto &[name, expected] : std::vector<std::pair<QString, std::optional<QString>>>{
             {"report.pdf", "report.pdf"},
             {"a/b/c.txt", "c.txt"},
             {"C:\\Users\\x.txt", "x.txt"},
             {"/", std::nullopt},
             {".", std::nullopt},
             {"..", std::nullopt},
             {"dir/..", std::nullopt},
             {"", std::nullopt},
             {QString::fromUtf8("a\0b", 3), std::nullopt},
             {"line\nbreak", std::nullopt},
             {"..hidden", "..hidden"},
             {"ünï cödé.txt", "ünï cödé.txt"},
         })
        EXPECT_EQ(safeFileName(name), expected) << name.toStdString();
}
