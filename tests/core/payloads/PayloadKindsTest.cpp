/*
 * Builds payload objects from small in-memory records and checks what they turn into: rendered
 * text, body text, curl arguments, headers, content type, file names, written files and previews.
 * Most checks compare exact strings, so tabs, newlines and quoting are part of the contract. The
 * helpers wrap plain strings into collections and documents, while the shared support header
 * supplies temporary files, italic base attributes and scoped settings. Settings and the
 * current-project lookup are process-wide state, so tests that change them must put them back
 * before the next test runs.
 */
#include "PayloadTestSupport.h"

#include "base/AppSupport.h"
#include "base/Bundle.h"
#include "base/FileError.h"
#include "platform/theme/NamedColors.h"
#include "records/AttachementOption.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "records/RegexResultPayload.h"
#include "records/RequestPayload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUuid>

using namespace ulvo;
using namespace ulvo::test;

namespace {

QvCollectionElementPtr row(const QString &key, const QString &value, const QString &descr = {})
{
    return std::make_shared<QvCollectionElement>(key, value, descr);
}

QvCollection rows(std::initializer_list<QvCollectionElementPtr> elements)
{
    QvCollection collection;
    collection.elements = elements;
    return collection;
}

// The encoding is passed on unchecked, which lets tests hand in a value such as
// StringEncoding(999) that names no real encoding.
Document document(DocumentLang language, const QString &body,
                  StringEncoding encoding = StringEncoding::utf8)
{
    return Document(language, body, encoding);
}

} // namespace

TEST(CollectionPayloadTest, TableAndPlaceholder)
{
    // The base attributes are italic so that the test can tell whether the placeholder keeps the
    // caller's font while it replaces the colour.
    const TextAttributes attributes = italicAttributes();
    const AttributedText empty = CollectionPayload(QvCollection{}).render(attributes, {});
    EXPECT_EQ(empty.text(), "No values");
    EXPECT_EQ(empty.runs().front().format.foreground().color(),
              NamedColors::color("tertiaryLabelColor"));
    EXPECT_TRUE(empty.runs().front().format.font().italic());

    auto secret = row("token", "abc", "api");
    // Only the flag causes the masking: the unflagged row shows its 1, while the flagged value abc
    // comes out as three stars and its description stays readable.
    secret->setFlags({OptionFlag::secure});
    const AttributedText table =
        CollectionPayload(rows({row("a", "1"), secret})).render(attributes, {});
    // A row is a tab, the key with a colon, a tab, the value, and then a space and the description
    // if there is one. Rows are joined by a newline, with none after the last.
    EXPECT_EQ(table.text(), "\ta:\t1\n\ttoken:\t*** api");
    // Keys are bold, descriptions secondary, and the tab stops line the columns up.
    EXPECT_EQ(table.runAt(1)->format.font().weight(), QFont::Bold);
    // The last character of the table is the final i of the description api, so this run is the
    // description's and not the value's.
    EXPECT_EQ(table.runAt(table.size() - 1)->format.foreground().color(),
              NamedColors::color("secondaryLabelColor"));
    EXPECT_EQ(table.runAt(0)->paragraph.tabPositions().size(), 2);
    // The first stop is where the key ends and the second is where the value starts, so each row
    // needs both of its tabs, including the leading one.
    EXPECT_EQ(table.runAt(0)->paragraph.tabPositions()[0].position, 160);
}

TEST(CollectionPayloadTest, TextSizeFollowsTheFontSizeSetting)
{
    // Huge is not a known setting and gives 12, the same size as Medium, so an unknown stored
    // value still yields a usable table.
    for (const auto &[setting, size] : std::vector<std::pair<QString, qreal>>{
             {"Small", 10}, {"Medium", 12}, {"Large", 14}, {"Largest", 16}, {"Huge", 12}}) {
        SettingsOverride font{{"global.options.fontSize", setting}};
        const AttributedText table =
            attributedTable(rows({row("k", "v")}), NamedColors::Appearance::Light);
        // In the text "\tk:\tv" offset 3 is the tab between key and value, past the bold key at
        // offset 1.
        EXPECT_EQ(table.runAt(3)->format.font().pointSizeF(), size) << setting.toStdString();
    }
}

TEST(CollectionPayloadTest, FormEncodedBody)
{
    const CollectionPayload payload(rows({row("a", "1"), row("b c", "x&y")}));
    EXPECT_EQ(payload.bodyText(), "a=1&b%20c=x%26y");
    // An equals sign inside a value may stay, since a form reader splits at the first one, but a
    // plus must become %2B or it would be read back as a space.
    EXPECT_EQ(CollectionPayload(rows({row("k", "v=w+1")})).bodyText(), "k=v=w%2B1");
    // A row with an empty name is kept, and repeated names stay as separate pairs in row order
    // instead of being merged.
    EXPECT_EQ(CollectionPayload(rows({row("", "v"), row("a", "1"), row("a", "2")})).bodyText(),
              "=v&a=1&a=2");
    EXPECT_EQ(CollectionPayload(QvCollection{}).bodyText(), "");
    EXPECT_EQ(CollectionPayload(rows({row("a", "1")})).curlArguments(),
              (QStringList{"--data-raw", "a=1"}));
    EXPECT_EQ(payload.headers(),
              (QList<Header>{{"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(payload.contentType(), ContentType::Collection);
    EXPECT_FALSE(payload.language().has_value());
    EXPECT_FALSE(payload.showsLineNumbers());

    // Encoding works on UTF-8 bytes, so the one letter ä becomes the two escapes %C3%A4. The space
    // becomes %20 and not a plus, and the marks from ! onwards pass through as they are.
    EXPECT_EQ(formURLEncoded({{"q", " /?@;#%ä!$'()*,-.:=_~"}}, true),
              "q=%20%2F%3F%40%3B%23%25%C3%A4!$'()*,-.:=_~");
    // With the flag off the names and values are joined raw, so the result can no longer be split
    // back without doubt: here the ampersand belongs to the name.
    EXPECT_EQ(formURLEncoded({{"a&b", "c=d"}}, false), "a&b=c=d");
}

TEST(DocumentPayloadTest, TextWithLineEndingAndEncoding)
{
    Document crlf = document(DocumentLang::Text, "a\r\nb\n");
    EXPECT_EQ(DocumentPayload(crlf).text(), "a\nb\n");
    // The body mixes both line endings. They are first brought to a single newline and then
    // expanded, so the existing \r\n does not grow into \r\r\n.
    crlf.lineEnding = DocumentLineEnding::CRLF;
    EXPECT_EQ(DocumentPayload(crlf).bodyText(), "a\r\nb\r\n");
    // ASCII has no é, so the character is replaced by a question mark instead of being dropped or
    // failing the whole conversion.
    EXPECT_EQ(DocumentPayload(document(DocumentLang::Text, "café", StringEncoding::ascii)).text(),
              "caf?");
    // An encoding that converts nothing leaves the body as it is.
    EXPECT_EQ(DocumentPayload(document(DocumentLang::Text, "a\r\nb", StringEncoding(999))).text(),
              "a\r\nb");

    // The placeholder belongs to the rendering only. The curl arguments still carry an empty data
    // value, so the text "No values" is never sent as a body.
    const DocumentPayload empty(document(DocumentLang::Text, ""));
    EXPECT_EQ(empty.render(italicAttributes(), {}).text(), "No values");
    EXPECT_EQ(empty.curlArguments(), (QStringList{"--data-raw", ""}));
    // The engine quotes arguments itself; nothing is escaped here.
    EXPECT_EQ(DocumentPayload(document(DocumentLang::Text, "it's")).curlArguments(),
              (QStringList{"--data-raw", "it's"}));
    EXPECT_TRUE(empty.showsLineNumbers());
}

TEST(DocumentPayloadTest, Rendering)
{
    const TextAttributes attributes = italicAttributes();
    const DocumentPayload json(document(DocumentLang::JSON, R"({"a":[1]})"));
    {
        // The payload was built before these settings were changed, so the expected two spaces
        // show that indentation is read when rendering.
        SettingsOverride indent{{"global.options.indentSize", "2"},
                                {"global.options.usesSpaces", "1"}};
        const AttributedText pretty = json.render(attributes, {});
        EXPECT_EQ(pretty.text(), "{\n  \"a\": [\n    1\n  ]\n}");
        EXPECT_TRUE(pretty.runs().front().format.fontItalic());
    }
    {
        // Without spaces each level is one tab: the 1 sits two levels deep and gets two.
        SettingsOverride tabs{{"global.options.usesSpaces", "0"}};
        EXPECT_EQ(json.render(attributes, {}).text(), "{\n\t\"a\": [\n\t\t1\n\t]\n}");
    }
    PayloadFormattingOptions plain;
    // Both switches are turned off together because the same options serve the JSON and the
    // Markdown checks. The default options used elsewhere in this test have both effects on.
    plain.prettify = false;
    plain.renderMarkdown = false;
    EXPECT_EQ(json.render(attributes, plain).text(), R"({"a":[1]})");
    // Text that does not parse as JSON is shown unchanged even though prettifying is on, so a
    // half-typed body stays visible.
    EXPECT_EQ(DocumentPayload(document(DocumentLang::JSON, "{nope")).render(attributes, {}).text(),
              "{nope");

    const DocumentPayload markdown(document(DocumentLang::MarkDown, "# Title\n\nSome *text*"));
    EXPECT_EQ(markdown.render(attributes, plain).text(), "# Title\n\nSome *text*");
    const QString rendered = markdown.render(attributes, {}).text();
    // Only the loss of the heading mark and the survival of the title are checked, which leaves
    // the exact spacing of rendered Markdown free to change.
    EXPECT_FALSE(rendered.contains('#'));
    EXPECT_TRUE(rendered.contains("Title"));
}

TEST(DocumentPayloadTest, KindsHeadersAndNames)
{
    struct Case
    {
        DocumentLang language;
        StringEncoding encoding;
        ContentType kind;
        QString contentTypeHeader;
        QString extension;
    };
    // Encoding 999 has no charset name, and the fallback depends on the language: HTML gets
    // iso-8859-1 and SVG gets utf-8. Bash has no content type of its own and is sent as plain
    // text, and XHTML is treated as XML.
    const std::vector<Case> cases{
        {DocumentLang::JSON, StringEncoding::utf8, ContentType::JSON,
         "application/json; charset=utf-8", ".json"},
        {DocumentLang::HTML, StringEncoding::isoLatin1, ContentType::HTML,
         "text/html; charset=iso-8859-1", ".html"},
        {DocumentLang::XHTML, StringEncoding::utf8, ContentType::XML, "text/xml; charset=utf-8",
         ".xml"},
        {DocumentLang::HTML, StringEncoding(999), ContentType::HTML,
         "text/html; charset=iso-8859-1", ".html"},
        {DocumentLang::SVG, StringEncoding(999), ContentType::SVG, "image/svg+xml; charset=utf-8",
         ".svg"},
        {DocumentLang::Bash, StringEncoding::unicode, ContentType::Text,
         "text/plain; charset=utf-16", ".txt"},
        {DocumentLang::MarkDown, StringEncoding::utf8, ContentType::Markdown,
         "text/markdown; charset=utf-8", ".md"},
    };
    for (const Case &c : cases) {
        const DocumentPayload payload(document(c.language, "x", c.encoding));
        EXPECT_EQ(payload.contentType(), c.kind);
        EXPECT_EQ(payload.headers(), (QList<Header>{{"Content-Type", c.contentTypeHeader}}));
        EXPECT_TRUE(payload.suggestedFileName().endsWith(c.extension));
        // The language is returned as it was given even where several languages share a content
        // type, so Bash is still Bash although its kind is Text.
        EXPECT_EQ(payload.language(), c.language);
    }
}

TEST(DocumentPayloadTest, WriteNeverHarmsTheTarget)
{
    QTemporaryDir dir;
    const QString target = writeFile(dir.filePath("out.txt"), "old");
    Document latin = document(DocumentLang::Text, "é\n", StringEncoding::isoLatin1);
    latin.lineEnding = DocumentLineEnding::CRLF;
    const DocumentPayload payload(latin);

    // A plain try block is used because the test needs the kind of the error, not just the fact
    // that one was thrown.
    try {
        payload.write(target, false);
        FAIL() << "an existing file was replaced";
    } catch (const FileError &error) {
        EXPECT_EQ(error.kind, FileError::Kind::FileAlreadyExists);
    }
    // The refusal must come before the target is touched, so the old content is read back after
    // the failure.
    EXPECT_EQ(readFile(target), "old");

    payload.write(target, true);
    // In Latin-1 é is the single byte E9, where UTF-8 would need two, and the newline has become
    // \r\n. The file therefore receives the converted body and not the source text.
    EXPECT_EQ(readFile(target), "\xE9\r\n");
    // A name that is not taken needs no permission to overwrite. Together with out.txt this makes
    // the two files counted at the end.
    payload.write(dir.filePath("new.txt"), false);
    EXPECT_EQ(readFile(dir.filePath("new.txt")), "\xE9\r\n");

    // Permission to overwrite covers files only: a directory as target is an error, and it must
    // still be there afterwards.
    EXPECT_THROW(payload.write(dir.path(), true), FileError);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    // A missing parent directory is not created on the way; the write fails instead.
    EXPECT_THROW(payload.write(dir.filePath("missing/x.txt"), true), FileError);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A payload belongs to the project whose run made it: asked as it is made, kept however late
// its preview is written and whatever the lookup answers by then.
TEST(DocumentPayloadTest, PreviewGoesToTheProjectOfTheRunThatMadeIt)
{
    // Random ids keep this test's preview directories apart from those of other projects and of
    // earlier runs.
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    // This must run before a lookup is installed, since it checks the case where no project can be
    // found at construction.
    EXPECT_FALSE(DocumentPayload(document(DocumentLang::HTML, "<p>hi</p>")).preview().has_value())
        << "made outside every run";

    const QString projectId = newId();
    std::optional<QString> running = projectId;
    // The lookup refers to the local variable by reference, so changing that variable later
    // changes what the lookup answers.
    DocumentPayload::setCurrentProjectLookup([&running] { return running; });
    const DocumentPayload html(document(DocumentLang::HTML, "<p>hi</p>"));
    const DocumentPayload bash(document(DocumentLang::Bash, "ls"));
    // The answer now names another project. A payload that asked only when writing its preview
    // would put the file in the wrong directory.
    running = newId();
    const auto preview = html.preview();
    // The copy is also made after the switch, so it has to take over the stored project id instead
    // of asking again.
    const auto copied = DocumentPayload(html).preview();
    running.reset();
    // The lookup is removed before the first ASSERT. A failed ASSERT leaves the test at once, and
    // an installed lookup would then point at a variable that no longer exists.
    DocumentPayload::setCurrentProjectLookup({});

    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(readFile(preview->url.toLocalFile()), "<p>hi</p>");
    EXPECT_TRUE(
        preview->url.toLocalFile().startsWith(*AppSupport::projectTemporaryDirectory(projectId)));
    EXPECT_EQ(preview->contentType, "text/html");
    EXPECT_EQ(preview->encoding, StringEncoding::utf8);
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(
        copied->url.toLocalFile().startsWith(*AppSupport::projectTemporaryDirectory(projectId)));
    // This payload had a project too, so the missing preview comes from its language and not from
    // a missing id.
    EXPECT_FALSE(bash.preview().has_value());

    // A node that knows its run names the project itself.
    DocumentPayload named(document(DocumentLang::SVG, "<svg/>"));
    const QString namedId = newId();
    // No lookup is installed at this point, so the id set here is the only source for the
    // preview's directory.
    named.setPreviewProjectId(namedId);
    const auto svg = named.preview();
    ASSERT_TRUE(svg.has_value());
    EXPECT_TRUE(svg->url.toLocalFile().startsWith(*AppSupport::projectTemporaryDirectory(namedId)));
    EXPECT_EQ(svg->contentType, "image/svg+xml");
    // Previews go to the application's temporary area and not to a QTemporaryDir, so the
    // directories of the two ids used are cleared by hand.
    AppSupport::clearTemporaryDirectory(projectId);
    AppSupport::clearTemporaryDirectory(namedId);
}

TEST(FormPayloadTest, BodiesHeadersAndArguments)
{
    Form form;
    form.formValues = {{"name", "a b"}, {"x", "1&2+3"}};
    // The same two values run through each type below. Only this type escapes them: the space
    // becomes %20, and the & and + inside the second value become %26 and %2B.
    form.type = FormType::URLEncoded;
    EXPECT_EQ(FormPayload(form).bodyText(), "name=a%20b&x=1%262%2B3");
    EXPECT_EQ(FormPayload(form).curlArguments(),
              (QStringList{"--data-raw", "name=a%20b&x=1%262%2B3"}));
    EXPECT_EQ(FormPayload(form).headers(),
              (QList<Header>{{"Content-Type", "application/x-www-form-urlencoded"}}));

    form.type = FormType::TextPlain;
    EXPECT_EQ(FormPayload(form).bodyText(), "name=a b&x=1&2+3");
    EXPECT_EQ(FormPayload(form).headers(), (QList<Header>{{"Content-Type", "text/plain"}}));
    EXPECT_EQ(FormPayload(form).contentType(), ContentType::Text);
    // An inferred form has the same raw body as plain text but sends no Content-Type header, while
    // its content type still counts as a URL-encoded form.
    form.type = FormType::Inferred;
    EXPECT_EQ(FormPayload(form).bodyText(), "name=a b&x=1&2+3");
    EXPECT_TRUE(FormPayload(form).headers().isEmpty());
    EXPECT_EQ(FormPayload(form).contentType(), ContentType::UrlEncodedForm);

    form.type = FormType::Multipart;
    // With --form curl would take a leading @ as a file to upload. The value must therefore go out
    // through --form-string, which sends it literally.
    form.formValues = {{"a", "@/etc/passwd"}};
    // The URL names a directory, so the file name is appended to it. The path is put in quotes for
    // curl's own form parser, and the quotes within it get a backslash.
    form.files = {File{QStringLiteral("report.pdf"), QStringLiteral("upload"),
                       QUrl::fromLocalFile("/tmp/my \"r\" dir/")}};
    EXPECT_EQ(FormPayload(form).contentType(), ContentType::UrlEncodedForm);
    // Files come before plain values in the argument list, whatever order the form was filled in.
    EXPECT_EQ(FormPayload(form).curlArguments(),
              (QStringList{"--form", R"(upload=@"/tmp/my \"r\" dir/report.pdf")", "--form-string",
                           "a=@/etc/passwd"}));
    form.files.clear();
    EXPECT_EQ(FormPayload(form).curlArguments(), (QStringList{"--form-string", "a=@/etc/passwd"}));
    // With neither files nor values there are no arguments at all, not even an empty form field.
    form.formValues.clear();
    EXPECT_TRUE(FormPayload(form).curlArguments().isEmpty());
}

TEST(FormPayloadTest, Rendering)
{
    Form form;
    form.type = FormType::Inferred;
    // Without values or files their headings are left out, and only the line with the form type
    // remains.
    EXPECT_EQ(FormPayload(form).render({}, {}).text(), "\tForm-type:\tAuto");
    form.type = FormType::Multipart;
    form.formValues = {{"a", "1"}};
    // No file name is given here, so the shown name data.bin is taken from the end of the URL.
    form.files = {File{std::nullopt, "upload", QUrl::fromLocalFile("/tmp/data.bin")}};
    EXPECT_EQ(
        FormPayload(form).render({}, {}).text(),
        "\tForm-type:\tmultipart/form-data\nForm Values\n\ta:\t1\nFiles\n\tupload:\tdata.bin");
}

TEST(FilePayloadTest, FactsWithAnOpenFileLink)
{
    QTemporaryDir dir;
    // The name ends in .txt but the content starts like a JPEG, and the expected header is
    // image/jpeg, so the type follows the content and not the last extension.
    const QString path = writeFile(dir.filePath("a b.jpg.txt"), "\xFF\xD8\xFF\xE0 jpeg");
    const FilePayload payload(File{std::nullopt, "file", QUrl::fromLocalFile(path)});
    const AttributedText text = payload.render({}, {});
    EXPECT_TRUE(text.text().startsWith("\tpath:\t" + path + "\n"));
    // The path's first offset lies in the run that carries the link. The null check must stop the
    // test, because the pointer is used straight after it.
    const auto *link = text.runAt(text.text().indexOf(path));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->format.isAnchor());
    // The link's data travels as a custom property of the character format, so whoever handles a
    // click can get the typed option back from the text alone.
    const auto option =
        link->format.property(AttachementOption::property).value<AttachementOption>();
    EXPECT_EQ(option.id, AttachmentLinkId::openFile);
    EXPECT_EQ(option.type, AttachmentOptionType::openFile);
    EXPECT_EQ(option.title, "Open file");
    EXPECT_EQ(option.object.toString(), path);

    EXPECT_EQ(payload.curlArguments(), (QStringList{"--upload-file", path}));
    // The body text stays empty because curl reads the file itself through --upload-file.
    EXPECT_EQ(payload.bodyText(), "");
    EXPECT_EQ(payload.contentType(), ContentType::Binary);
    EXPECT_EQ(payload.headers(), (QList<Header>{{"Content-Type", "image/jpeg"}}));
    // A file payload writes nothing and suggests a .dat name.
    payload.write(dir.filePath("copy"), false);
    EXPECT_FALSE(QFile::exists(dir.filePath("copy")));
    EXPECT_TRUE(payload.suggestedFileName().endsWith(".dat"));
}

// At every text size each fact's key ends at one right edge and each value starts at one left
// edge, right of the widest key.
TEST(FilePayloadTest, FactsLineUpInTwoColumnsAtEveryTextSize)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("facts.json"), "{}");
    const FilePayload payload(File{std::nullopt, "file", QUrl::fromLocalFile(path)});
    for (const char *size : {"Small", "Medium", "Large", "Largest"}) {
        SCOPED_TRACE(size);
        const SettingsOverride settings{
            {QStringLiteral("global.options.fontSize"), QString::fromLatin1(size)}};
        const auto document = payload.render({}, {}).toDocument();
        document->setTextWidth(700);
        // The size comes from a finished layout, and the line lookups below need the blocks to be
        // laid out.
        ASSERT_GT(document->size().height(), 0) << "laid out";
        QList<qreal> keyEnds;
        QList<qreal> valueStarts;
        for (QTextBlock row = document->begin(); row.isValid(); row = row.next()) {
            const QString line = row.text();
            // The first colon ends the key even if the value holds more of them. In "\tpath:\t/x"
            // it is at 5, so the key ends at 6, the next tab is at 6 and the value starts at 7.
            const int keyEnd = int(line.indexOf(u':')) + 1;
            // A long value may wrap, but the key and the start of the value are both measured on
            // the block's first line.
            const QTextLine first = row.layout()->lineForTextPosition(0);
            keyEnds << first.cursorToX(keyEnd);
            valueStarts << first.cursorToX(int(line.indexOf(u'\t', keyEnd)) + 1);
        }
        // This stops the test if the number of facts changes, and it also guards the use of
        // element 0 as the reference below.
        ASSERT_EQ(keyEnds.size(), 5);
        for (qsizetype row = 1; row < keyEnds.size(); ++row) {
            SCOPED_TRACE(row);
            // Half a unit of tolerance allows for fractional glyph widths without hiding a visible
            // shift.
            EXPECT_NEAR(keyEnds[row], keyEnds[0], 0.5);
            EXPECT_NEAR(valueStarts[row], valueStarts[0], 0.5);
        }
        EXPECT_GE(valueStarts[0], keyEnds[0] + 9);
        if (qstrcmp(size, "Largest") == 0) {
            QImage shown(document->size().toSize(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, so it is filled before painting. The painter
            // must also end before the image is saved.
            shown.fill(Qt::white);
            QPainter painter(&shown);
            document->drawContents(&painter);
            painter.end();
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(ULVO_SCREENS_DIR)));
            shown.save(QStringLiteral(ULVO_SCREENS_DIR "/file-payload-largest.png"));
        }
    }
}

TEST(RequestPayloadTest, MethodUrlAndHeaders)
{
    // The payload shares this request. The changes made to it further down show up in the next
    // render without a new payload.
    auto request = std::make_shared<UlvoRequest>(QUrl("https://api.example.com:8443/v1?q=1"),
                                                 QvHttpMethod::Get, nullptr, QList<Header>{});
    const RequestPayload payload(request);
    EXPECT_EQ(payload.contentType(), ContentType::Collection);
    const QString version = Bundle::shortVersionString().toLower();
    EXPECT_EQ(payload.render({}, {}).text(),
              "\tMethod:\tGET\n\tURL:\thttps://api.example.com:8443/v1?q=1\nRequest Headers\n"
              "\tHost:\tapi.example.com\n\tUser-Agent:\tUlvo/" +
                  version + "\n\tAccept:\t*/*\n\tAccept-Encoding:\tdeflate, gzip, br");

    request->setHeaders({{" accept ", "text/html"}, {"X-Token", "secret"}});
    const QString withAccept = payload.render({}, {}).text();
    EXPECT_TRUE(withAccept.contains("\t accept :\ttext/html"));
    EXPECT_FALSE(withAccept.contains("*/*"));
    EXPECT_TRUE(withAccept.contains("\tX-Token:\tsecret"));

    // The third value marks the header as secure. The mask must appear and the credential must be
    // gone from the whole text.
    request->setHeaders({{"Authorization", "Basic abc=", true}});
    const QString masked = payload.render({}, {}).text();
    EXPECT_TRUE(masked.contains("\tAuthorization:\t*****"));
    EXPECT_FALSE(masked.contains("abc="));

    // With the defaults off and no headers of its own, the request still shows the section
    // heading, followed by nothing.
    request->setSendDefaultHeaders(false);
    request->setHeaders({});
    EXPECT_TRUE(payload.render({}, {}).text().endsWith("Request Headers\n"));

    request->setMethod(QvHttpMethod::Custom);
    // Spaces before a custom method are trimmed. If no custom name is set, the word CUSTOM stands
    // in for it.
    request->setCustomMethod(QStringLiteral("  PURGE"));
    EXPECT_TRUE(payload.render({}, {}).text().startsWith("\tMethod:\tPURGE\n"));
    request->setCustomMethod(std::nullopt);
    EXPECT_TRUE(payload.render({}, {}).text().startsWith("\tMethod:\tCUSTOM\n"));

    QvCollection noHost;
    // A URL without a host still gets all four default headers, with an empty Host, so the number
    // of rows does not depend on the URL.
    RequestPayload::addDefaultHeaders(noHost, QUrl::fromLocalFile("/tmp/x"));
    ASSERT_EQ(noHost.elements.size(), 4);
    EXPECT_EQ(noHost.elements[0]->value(), "");
    for (const auto &header : noHost.elements)
        EXPECT_FALSE(header->hasFlag(OptionFlag::secure));
}

TEST(RegexResultPayloadTest, PrettyJson)
{
    const RegexResultPayload none(RegexResult{});
    // The layout puts a space on both sides of the colon and writes an empty list as [], unlike
    // the JSON rendering of document payloads.
    EXPECT_EQ(none.text(), "{\n  \"matches\" : []\n}");
    EXPECT_EQ(none.contentType(), ContentType::JSON);
    EXPECT_FALSE(none.language().has_value());
    // One match with two groups gives one object with a groups list. The slash in a/b is written
    // as \/, which JSON reads back as a plain slash.
    const RegexResultPayload some(RegexResult{{RegexMatch{{"a/b", "b"}}}});
    EXPECT_EQ(some.render(italicAttributes(), {}).text(),
              "{\n  \"matches\" : [\n    {\n      \"groups\" : [\n        \"a\\/b\",\n        "
              "\"b\"\n      ]\n    }\n  ]\n}");
}
