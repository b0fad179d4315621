/*
 * Checks the records a request is made of: headers, HTTP methods, client options, content types
 * and forms. The tests share no state. Those for headers and forms write a record to JSON, read it
 * back and compare, then feed in JSON with a part missing or out of range and expect a failed
 * result. The lookups by raw number or by text are tried on both sides of what they accept, where
 * an unknown input gives an empty optional or a fallback type.
 */
#include "records/ClientOptions.h"
#include "records/ContentType.h"
#include "records/Form.h"
#include "records/UlvoRequest.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(RequestRecordTest, HeadersCompareKeysLooselyAndValuesExactly)
{
    // Keys are compared without regard to case or surrounding white space, so the blanks and the
    // line break here make no difference. The next check shows that values get no such treatment.
    EXPECT_EQ((Header{"Content-Type", "a"}), (Header{"  content-type\n", "a"}));
    EXPECT_NE((Header{"Content-Type", "A"}), (Header{"content-type", "a"}));
    const auto back = Header::fromJson(Header{"X", "1"}.toJson());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->key, "X");
    // A header that is not secure leaves "secure" out of its JSON, and reading takes the missing
    // key as false. The flag has to be written when it is true, or it would be lost on the way
    // back.
    EXPECT_FALSE(back->secure);
    EXPECT_FALSE((Header{"X", "1"}.toJson().contains("secure")));
    const auto secure = Header::fromJson(Header{"Authorization", "Bearer t", true}.toJson());
    ASSERT_TRUE(secure.ok());
    EXPECT_TRUE(secure->secure);
    EXPECT_FALSE(Header::fromJson(OrderedJson{{"key", "X"}}).ok());
}

TEST(RequestRecordTest, Methods)
{
    const auto patch = presentation(QvHttpMethod::Patch);
    EXPECT_EQ(patch.name, "PATCH");
    EXPECT_EQ(patch.shortLabel, "PAT");
    EXPECT_EQ(patch.color, "#F93E3E");
    // 15 is the last raw value with a method, so the optional can be dereferenced here. 16 and -1
    // lie just outside the range and give no value.
    const auto custom = presentation(*qvHttpMethodFromRawValue(15));
    EXPECT_EQ(custom.name, "CUSTOM");
    EXPECT_EQ(custom.shortLabel, "CUST");
    EXPECT_EQ(custom.color, "#60aefe");
    EXPECT_FALSE(qvHttpMethodFromRawValue(16).has_value());
    EXPECT_FALSE(qvHttpMethodFromRawValue(-1).has_value());
}

TEST(RequestRecordTest, NewRequestCarriesTheDefaultClientOptions)
{
    const UlvoRequest request(QUrl("https://example.com/a"), QvHttpMethod::Get, nullptr, {});
    EXPECT_TRUE(request.sendDefaultHeaders());
    EXPECT_FALSE(request.customMethod().has_value());
    EXPECT_FALSE(request.certUrl().has_value());
    // 36 characters are the length of a UUID written with hyphens and without braces: 32 digits
    // and 4 hyphens. Comparing the ID with its upper-case copy shows that it has no lower-case
    // letters.
    EXPECT_EQ(request.requestID().size(), 36);
    EXPECT_EQ(request.requestID(), request.requestID().toUpper());

    const auto options = request.properties();
    EXPECT_TRUE(options->storeEncrypted());
    EXPECT_TRUE(options->boolValue(ClientOptions::sslEnabled));
    EXPECT_TRUE(options->boolValue(ClientOptions::followRedirects));
    EXPECT_FALSE(options->boolValue(ClientOptions::redirectAuth));
    EXPECT_FALSE(options->boolValue(ClientOptions::redirectOriginalMethod));
    EXPECT_TRUE(options->boolValue(ClientOptions::sendCookies));
    EXPECT_TRUE(options->boolValue(ClientOptions::storeCookies));
    EXPECT_EQ(options->intValue(ClientOptions::maxRedirects), 10);
    // The passphrase is set to an empty string and is already marked secure, while the timeout
    // below has no value at all. Code that reads options has to keep "empty" and "not set" apart.
    EXPECT_EQ(options->stringValue(ClientOptions::clientCertificatePassphrase), QString(""));
    EXPECT_TRUE(options->isSecure(ClientOptions::clientCertificatePassphrase));
    EXPECT_FALSE(options->value(ClientOptions::timeout).has_value());
    // Every request gets a store of its own.
    EXPECT_NE(ClientOptions::makeDefaultOptions(), ClientOptions::makeDefaultOptions());
}

TEST(RequestRecordTest, ContentTypesByMimeTextAndHeaderValue)
{
    // This lookup needs the exact spelling, so "TEXT/PLAIN" finds nothing. The lookup by header
    // value further down ignores case and outer blanks.
    EXPECT_EQ(contentTypeFromMimeText("ulvo/collection"), ContentType::Collection);
    EXPECT_EQ(contentTypeFromMimeText("AnyType"), ContentType::AnyType);
    EXPECT_FALSE(contentTypeFromMimeText("TEXT/PLAIN").has_value());

    struct Case
    {
        const char *headerValue;
        ContentType expected;
    };
    // Parameters after the semicolon are dropped before the type is judged. "image/svg+xml" must
    // come out as Text although it starts with "image/", and a value with no type before the
    // semicolon is Unsupported.
    for (const Case &c :
         {Case{"text/html; charset=utf-8", ContentType::HTML},
          Case{"  TEXT/HTML  ", ContentType::HTML}, Case{"application/json", ContentType::JSON},
          Case{"application/problem+json;charset=utf-8", ContentType::JSON},
          Case{"image/svg+xml", ContentType::Text}, Case{"image/png", ContentType::Image},
          Case{"application/xhtml+xml", ContentType::XHTML},
          Case{"text/markdown", ContentType::Markdown}, Case{"application/pdf", ContentType::PDF},
          Case{"application/zip", ContentType::Unsupported}, Case{"", ContentType::Unsupported},
          Case{";charset=utf-8", ContentType::Unsupported}})
        EXPECT_EQ(contentTypeFromHeaderValue(c.headerValue), c.expected) << c.headerValue;

    // Seven rows leave four entries. "a/b" has three fields and "z/z" names a type the table does
    // not take, so both are dropped, and the second "q/q" replaces the first. Type names ignore
    // case, keys keep theirs, and both kinds of line end work.
    const auto table = parseHeaderValueTable(
        "text/a;svg\r\nTEXT/B;json\na/b;c;json\nx/y;IMAGE\nz/z;binary\nq/q;text\nq/q;pdf");
    EXPECT_EQ(table.value("text/a"), ContentType::Text);
    EXPECT_EQ(table.value("TEXT/B"), ContentType::JSON);
    EXPECT_FALSE(table.contains("a/b"));
    EXPECT_EQ(table.value("x/y"), ContentType::Image);
    EXPECT_FALSE(table.contains("z/z"));
    EXPECT_EQ(table.value("q/q"), ContentType::PDF);
    EXPECT_EQ(table.size(), 4);

    EXPECT_EQ(fileExtension(ContentType::Markdown), "md");
    for (const ContentType t : {ContentType::Image, ContentType::Binary, ContentType::Collection})
        EXPECT_EQ(fileExtension(t), "dat");
    // XML is shown with the XHTML language, yet the XHTML content type itself has none.
    EXPECT_EQ(documentLang(ContentType::XML), DocumentLang::XHTML);
    EXPECT_EQ(documentLang(ContentType::Text), DocumentLang::Text);
    EXPECT_EQ(documentLang(ContentType::Markdown), DocumentLang::MarkDown);
    EXPECT_FALSE(documentLang(ContentType::XHTML).has_value());
    EXPECT_FALSE(documentLang(ContentType::Image).has_value());
}

TEST(RequestRecordTest, FormRecord)
{
    Form form;
    // A repeated key, an empty value and an empty key must all survive the round trip, so the
    // pairs have to stay a list and cannot become a map.
    form.formValues = {{"a", "1"}, {"a", ""}, {"", "x"}};
    // The first URL is a folder and path() appends the file name to it, giving "/tmp/out/r.pdf".
    // The second has no file name, so its URL already is the whole path.
    form.files = {
        File{QStringLiteral("r.pdf"), QStringLiteral("upload"), QUrl::fromLocalFile("/tmp/out/")},
        File{std::nullopt, QStringLiteral("file"), QUrl::fromLocalFile("/tmp/a b.txt")}};
    form.type = FormType::TextPlain;
    const OrderedJson json = form.toJson();
    EXPECT_EQ(json["type"], 2);
    EXPECT_FALSE(json["files"][1].contains("filename"));
    const auto back = Form::fromJson(OrderedJson::parse(json.dump()));
    ASSERT_TRUE(back.ok()) << back.error().message().toStdString();
    EXPECT_EQ(*back, form);
    EXPECT_EQ(back->files[0].path(), "/tmp/out/r.pdf");
    EXPECT_EQ(back->files[1].path(), "/tmp/a b.txt");

    OrderedJson bad = json;
    bad["type"] = 7;
    EXPECT_FALSE(Form::fromJson(bad).ok());
    // Each key is erased from a fresh copy, so a failure can come from that one key alone.
    for (const char *required : {"formValues", "files", "type"}) {
        OrderedJson missing = json;
        missing.erase(required);
        EXPECT_FALSE(Form::fromJson(missing).ok()) << required;
    }
    EXPECT_EQ(formTypeFromRawValue(3), FormType::Inferred);
    EXPECT_FALSE(formTypeFromRawValue(4).has_value());
}
