/*
 * Builds requests by hand, turns them into the plain value a browser session loads, and compares
 * its URL, method, headers, body, left-out notes and time-out with literals. The helpers feed one
 * another: requestWith() wraps a payload, compose() runs the composer with an application time-out
 * of 60, and boundaryOf() reads the multipart boundary back out of the headers, since it differs
 * from body to body. Two tests go round compose(): the time-out test varies the application
 * setting itself, and the boundary test drives MultipartFormData with a scripted boundary source.
 * The last test sends a composed request to a local server and checks what arrived.
 */
#include "nodes/live/BrowserRequestComposer.h"
#include "../../transfer/TransferTestSupport.h"
#include "records/ClientOptions.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Nothing connects here: the tests that use this address look at the composed value, and the one
// test that sends takes its URL from the server it starts.
const QUrl address(QStringLiteral("http://127.0.0.1:9/form?x=1"));

// The time-out is passed as text because that is how the setting is stored, which lets a test put
// in values such as "x" or "99999999999" that an integer parameter could not carry.
std::shared_ptr<OptionHolder> settingsWithTimeout(const QString &seconds)
{
    auto settings = makeDefaultGlobalOptions();
    // setString takes the value first and the key second. Both are strings here, so swapping them
    // would still compile.
    settings->setString(seconds, QString(globaloptions::kNetworkTimeout));
    return settings;
}

BrowserURLRequest compose(const UlvoRequest &request)
{
    // The settings are a temporary that lives until the end of this statement, so the composed
    // result has to stand without them.
    return BrowserRequestComposer::makeURLRequest(request, *settingsWithTimeout("60"));
}

// A null body stands for a request without one. Headers are a list and not a map, so a test can
// give the same name twice or in two spellings.
std::shared_ptr<UlvoRequest> requestWith(std::shared_ptr<const PayloadType> body,
                                         QvHttpMethod method = QvHttpMethod::Post,
                                         const QList<Header> &headers = {})
{
    return std::make_shared<UlvoRequest>(address, method, std::move(body), headers);
}

// Returns the path even after a failed write. A fatal ASSERT needs a function returning void, so
// the failure is recorded and the test goes on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. The file is closed when the function returns, so its
    // bytes can be read back by the time the caller has the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Without a filename the part is named after the path's last component: data.json in a temporary
// folder is sent as filename="data.json".
File fileAt(const QString &path, const QString &key, std::optional<QString> filename = {})
{
    return File{std::move(filename), key, QUrl::fromLocalFile(path)};
}

// Gives the text after "boundary=" of the first multipart Content-Type, or an empty array if there
// is none. The prefix has 30 characters, so a value of 46 yields a boundary of 16.
QByteArray boundaryOf(const BrowserURLRequest &composed)
{
    for (const auto &[name, value] : composed.headers) {
        if (name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0 &&
            value.startsWith(QLatin1String("multipart/form-data; boundary=")))
            return value.mid(int(qstrlen("multipart/form-data; boundary="))).toLatin1();
    }
    return {};
}

} // namespace

// Without a body the composer adds nothing of its own, so the expected headers are the user's
// after merging. The three Accept and X-A entries become two fields: "accept" joins the earlier
// "Accept" as "text/html, application/json", and X-A keeps its place behind it.
TEST(BrowserRequestComposerTest, URLMethodAndHeadersWithoutABody)
{
    struct Case
    {
        const char *name;
        QvHttpMethod method;
        std::optional<QString> customMethod;
        QList<Header> headers;
        QByteArray expectedMethod;
        BrowserHeaders expectedHeaders;
    };
    const QList<Case> cases{
        {"a plain GET adds no header of its own", QvHttpMethod::Get, std::nullopt, {}, "GET", {}},
        {"a custom method is trimmed of blanks and line breaks",
         QvHttpMethod::Custom,
         QStringLiteral("  PROPPATCH \n"),
         {},
         "PROPPATCH",
         {}},
        {"Custom without a text", QvHttpMethod::Custom, std::nullopt, {}, "CUSTOM", {}},
        {"a name given twice is one field with both values in order, first spelling kept",
         QvHttpMethod::Delete,
         std::nullopt,
         {{"Accept", "text/html"}, {"X-A", "1"}, {"accept", "application/json"}},
         "DELETE",
         {{"Accept", "text/html, application/json"}, {"X-A", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = requestWith(nullptr, c.method, c.headers);
        // Set in each case, also to nullopt. Custom without a text then falls back to the word
        // CUSTOM and not to an empty method.
        request->setCustomMethod(c.customMethod);
        const BrowserURLRequest composed = compose(*request);
        EXPECT_EQ(composed.url, address);
        EXPECT_EQ(composed.method, c.expectedMethod);
        EXPECT_EQ(composed.headers, c.expectedHeaders);
        EXPECT_TRUE(composed.body.isEmpty());
        EXPECT_TRUE(composed.leftOut.isEmpty());
    }
}

TEST(BrowserRequestComposerTest, AHeaderThatWouldAddHeaderLinesIsLeftOutWithAReason)
{
    // The two X-Ok entries stand around the refused ones, which shows that a refusal drops its own
    // entry and does not end the loop or the merging: 1 and 3 still meet in one field.
    auto request = requestWith(nullptr, QvHttpMethod::Get,
                               {{"X-Ok", "1"},
                                {"X-Value", "a\r\nSet-Cookie: stolen=1"},
                                {"X-Na\nme", "2"},
                                {"X-Cr", "b\rc"},
                                {"X-Ok", "3"}});
    const BrowserURLRequest composed = compose(*request);
    EXPECT_EQ(composed.headers, (BrowserHeaders{{"X-Ok", "1, 3"}}));
    // A lone \r or \n is enough for a refusal, in the name as well as in the value. The note shows
    // the name's line break as the two characters \n, so the note itself stays on one line.
    EXPECT_EQ(
        composed.leftOut,
        (QStringList{"The header \"X-Value\" was left out: its name or value holds a line break.",
                     "The header \"X-Na\\nme\" was left out: its name or value holds a line break.",
                     "The header \"X-Cr\" was left out: its name or value holds a line break."}));
    EXPECT_FALSE(composed.leftOut.join(QString()).contains(QLatin1String("stolen")))
        << "a refused value may be a secret and is never repeated";
}

TEST(BrowserRequestComposerTest, BodiesOtherThanMultipart)
{
    // The folder and its files are removed when this goes out of scope, so it has to outlive the
    // compose() calls that read the upload.
    QTemporaryDir dir;
    // The explicit size keeps the leading zero byte, at which a length-less constructor would
    // stop. It counts the nine bytes written here and the literal's own terminating zero. The
    // literal is split because "\x01b" would be read as one longer hex escape.
    const QString upload = writeFile(dir, "upload.bin",
                                     QByteArray("\x00\x01"
                                                "binary\xff",
                                                10));

    Form form;
    form.formValues = {{"q", "a b&c"}, {"lang", "é"}};
    // Copied before the file is added below, so the plain-text form has the same values but no
    // file.
    Form plain = form;
    plain.type = FormType::TextPlain;
    form.files = {fileAt(upload, "ignored")};

    QvCollection collection;
    collection.elements = {std::make_shared<QvCollectionElement>("k 1", "v&1", ""),
                           std::make_shared<QvCollectionElement>("k2", "v=2", "")};

    // The text is held with "\n" and marked as Latin-1 with CRLF. The expected body has UTF-8
    // bytes and "\r\n", so the line ending is applied on the way out while the document's own
    // encoding is not used.
    Document latin(DocumentLang::Text, QStringLiteral("Grüße\nà tous"), StringEncoding::isoLatin1);
    latin.lineEnding = DocumentLineEnding::CRLF;

    struct Case
    {
        const char *name;
        std::shared_ptr<const PayloadType> body;
        QByteArray expected;
    };
    // A blank becomes %20 and not "+", and "&" becomes %26 because it would otherwise start a new
    // pair. An "=" inside a value stays as it is: k2 with "v=2" gives "k2=v=2". The plain-text
    // form joins its pairs the same way but escapes nothing, so its "b&c" goes out raw.
    const QList<Case> cases{
        {"a URL-encoded form is percent-encoded and leaves its files out",
         std::make_shared<FormPayload>(form), "q=a%20b%26c&lang=%C3%A9"},
        {"a plain-text form is raw text", std::make_shared<FormPayload>(plain),
         "q=a b&c&lang=\xC3\xA9"},
        {"a collection is a percent-encoded form of all its rows",
         std::make_shared<CollectionPayload>(collection), "k%201=v%261&k2=v=2"},
        {"a document in another encoding is sent as UTF-8 with its line ending",
         std::make_shared<DocumentPayload>(latin),
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n\xC3\xA0 tous"},
        {"an upload is the file's bytes", std::make_shared<FilePayload>(fileAt(upload, "f")),
         QByteArray("\x00\x01"
                    "binary\xff",
                    10)},
        {"an upload that cannot be read has no body",
         std::make_shared<FilePayload>(fileAt(dir.filePath("missing.bin"), "f")), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserURLRequest composed =
            compose(*requestWith(c.body, QvHttpMethod::Post, {{"X-A", "1"}}));
        // QByteArray compares a null and an empty array as equal, so the unreadable upload passes
        // with either.
        EXPECT_EQ(composed.body, c.expected);
        EXPECT_EQ(composed.headers, (BrowserHeaders{{"X-A", "1"}}))
            << "only a multipart body sets a Content-Type";
    }
}

TEST(BrowserRequestComposerTest, AMultipartFormSendsFilesThenValuesUnderOneBoundary)
{
    QTemporaryDir dir;
    const QString data = writeFile(dir, "data.json", "{\"a\":1}");
    Form form;
    form.type = FormType::Multipart;
    // The second file does not exist. It must vanish from the body without a part of its own and
    // without stopping the parts that follow.
    form.files = {fileAt(data, "upload"), fileAt(dir.filePath("gone.txt"), "missing")};
    form.formValues = {{"first", "1"}, {"second", "two words"}};

    // Two Content-Type headers in different spellings surround X-A. Left in place, either would
    // contradict the boundary the body is split by.
    const BrowserURLRequest composed = compose(*requestWith(
        std::make_shared<FormPayload>(form), QvHttpMethod::Post,
        {{"content-type", "text/plain"}, {"X-A", "1"}, {"Content-Type", "application/json"}}));

    const QByteArray boundary = boundaryOf(composed);
    // Fatal, because the expected headers and bytes below are built from this boundary and would
    // mean nothing with an empty one.
    ASSERT_EQ(boundary.size(), 16);
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{16}$").match(QString::fromLatin1(boundary)).hasMatch());
    EXPECT_EQ(composed.headers,
              (BrowserHeaders{{"content-type", "multipart/form-data; boundary=" + boundary},
                              {"X-A", "1"}}))
        << "the form's Content-Type replaces the user's, in the place of the first";
    // Each part opens with "--", the boundary and a line break, then has its headers, an empty
    // line, its data and a closing line break. The final delimiter carries two more dashes. The
    // file part comes before the values, and it alone has a Content-Type.
    const QByteArray expected =
        "--" + boundary + "\r\n" +
        "Content-Disposition: form-data; name=\"upload\"; filename=\"data.json\"\r\n"
        "Content-Type: application/json\r\n\r\n{\"a\":1}\r\n"
        "--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\n1\r\n"
        "--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"second\"\r\n\r\ntwo words\r\n"
        "--" +
        boundary + "--\r\n";
    EXPECT_EQ(composed.body, expected);
    EXPECT_NE(boundaryOf(compose(*requestWith(std::make_shared<FormPayload>(form)))), boundary)
        << "every body gets a boundary of its own";
}

TEST(BrowserRequestComposerTest, MultipartEdgeCases)
{
    QTemporaryDir dir;
    const QString data = writeFile(dir, "plain.txt", "text");

    Form unreadable;
    unreadable.type = FormType::Multipart;
    unreadable.files = {fileAt(dir.filePath("gone.txt"), "f")};
    // The form's one file cannot be read, so no part is left. The body is still the closing
    // delimiter and not empty, and the header still names the boundary.
    const BrowserURLRequest onlyClosing =
        compose(*requestWith(std::make_shared<FormPayload>(unreadable)));
    EXPECT_EQ(onlyClosing.body, "--" + boundaryOf(onlyClosing) + "--\r\n");

    // The file's own name wins over its path's; quotes and line breaks cannot end the header.
    Form quoted;
    quoted.type = FormType::Multipart;
    // A quote would end the quoted name and a line break would end the header line, so they are
    // written as %22, %0D and %0A. The rest of the text, with its colon and blank, stays as given.
    quoted.files = {fileAt(data, "fi\"le", QStringLiteral("a\".txt\r\nX-Evil: 1"))};
    quoted.formValues = {{"na\"me\nX-Evil: 1", "v"}};
    const QByteArray body = compose(*requestWith(std::make_shared<FormPayload>(quoted))).body;
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"fi%22le\"; "
                              "filename=\"a%22.txt%0D%0AX-Evil: 1\"\r\nContent-Type: text/plain"));
    EXPECT_TRUE(
        body.contains("Content-Disposition: form-data; name=\"na%22me%0AX-Evil: 1\"\r\n\r\nv\r\n"));
    // Looks for a real line feed before the text. In the escaped form the characters "%0A" stand
    // there instead, so the header cannot have been split.
    EXPECT_FALSE(body.contains("\nX-Evil"));
}

// The scripted source offers AAAA, an empty text, BBBB and CCCC in that order. In the value and
// file cases the data contains AAAA, so that is refused, the empty one is passed over and BBBB is
// taken. In the name case the field is called "xBBBBxAAAA", which rules out both, and CCCC is
// taken.
TEST(BrowserRequestComposerTest, ABoundaryThatOccursInAPartIsReplaced)
{
    for (const char *where : {"value", "file data", "name"}) {
        SCOPED_TRACE(where);
        QByteArrayList candidates{"AAAA", "", "BBBB", "CCCC"};
        // The lambda holds a reference to the list, which is therefore declared first and outlives
        // the form data. takeFirst() needs a non-empty list, so more than four draws would break
        // the test.
        MultipartFormData data([&candidates] { return candidates.takeFirst(); });
        // Wrapping the pointer in a QByteArray compares the characters. Comparing two const char
        // pointers would compare addresses.
        const QByteArray clash = QByteArray(where) == "name" ? "xBBBBx" : "x--AAAAx";
        const QString text = QString::fromLatin1(clash);
        if (QByteArray(where) == "value")
            data.addField("field", text);
        else if (QByteArray(where) == "file data")
            data.addFile("f", "f.bin", "application/octet-stream", clash);
        else
            data.addField(text + "AAAA", "v");
        const MultipartFormData::Body body = data.finish();
        const QByteArray chosen = QByteArray(where) == "name" ? "CCCC" : "BBBB";
        EXPECT_EQ(body.contentType, "multipart/form-data; boundary=" + chosen);
        EXPECT_TRUE(body.bytes.startsWith("--" + chosen + "\r\n"));
        EXPECT_TRUE(body.bytes.endsWith("--" + chosen + "--\r\n"));
    }
}

// The request's own time-out counts if it is a positive number, and beyond 99999 it is cut down to
// that. Otherwise the application's is used, which behaves differently outside its range: 100000
// or -5 gives the default 60, and a text that is not a number gives 0, meaning no time-out.
TEST(BrowserRequestComposerTest, TheRequestsOwnTimeoutOrTheApplications)
{
    struct Case
    {
        const char *name;
        std::optional<QString> own;
        QString application;
        int expected;
    };
    const QList<Case> cases{
        {"no time-out of its own", std::nullopt, "45", 45},
        {"an empty one", QString(), "45", 45},
        {"a number of seconds", "7", "45", 7},
        {"zero means the application's", "0", "45", 45},
        {"not a number means the application's", "soon", "45", 45},
        {"a negative one means the application's", "-3", "45", 45},
        {"an application setting that is not a number is none", std::nullopt, "x", 0},
        // A session's timer holds a few weeks: what lies beyond the settings' bound must neither
        // overflow it nor mean no time-out.
        {"the application's beyond its bound is its default", std::nullopt, "99999999999", 60},
        {"the application's just beyond its bound", std::nullopt, "100000", 60},
        {"a negative application setting is its default", std::nullopt, "-5", 60},
        {"the application's largest", std::nullopt, "99999", 99999},
        {"its own beyond the bound is the bound", "99999999999", "45", 99999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = requestWith(nullptr, QvHttpMethod::Get);
        // Makes sure a new request carries no time-out, so the cases with nullopt really test an
        // absent value.
        ASSERT_FALSE(request->properties()->value(ClientOptions::timeout));
        // An empty QString is still a set optional, so it is stored as an empty text. That keeps
        // "set but empty" apart from "not set".
        if (c.own)
            request->properties()->setString(*c.own, ClientOptions::timeout);
        EXPECT_EQ(
            BrowserRequestComposer::makeURLRequest(*request, *settingsWithTimeout(c.application))
                .timeoutSeconds,
            c.expected);
    }
}

TEST(BrowserRequestComposerTest, TheComposedRequestArrivesAsComposed)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QTemporaryDir dir;
    Form form;
    form.type = FormType::Multipart;
    // The file's six bytes begin like a multipart delimiter and hold a zero byte, so any text
    // handling or early cut on the way to the server would show.
    form.files = {fileAt(writeFile(dir, "bytes.bin", QByteArray("\r\n--\x00\xfe", 6)), "blob")};
    form.formValues = {{"name", "välue"}};
    auto request = std::make_shared<UlvoRequest>(
        server.url("/echo?a=1"), QvHttpMethod::Custom, std::make_shared<FormPayload>(form),
        QList<Header>{{"X-Twice", "one"}, {"x-twice", "two"}});
    request->setCustomMethod(QStringLiteral(" PROPPATCH "));
    const BrowserURLRequest composed = compose(*request);

    QNetworkRequest sent(composed.url);
    for (const auto &[name, value] : composed.headers)
        sent.setRawHeader(name.toUtf8(), value.toUtf8());
    // The composed time-out is in seconds and Qt takes milliseconds, so the 60 from compose()
    // becomes 60000.
    sent.setTransferTimeout(composed.timeoutSeconds * 1000);
    QNetworkAccessManager network;
    // Declared after the network manager and so destroyed before it. The manager owns its replies
    // as children, and in the opposite order the reply would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(
        network.sendCustomRequest(sent, composed.method, composed.body));
    // The spy is connected before the event loop runs. The request makes progress inside wait(),
    // so the signal cannot be missed.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();

    const Echo echo = parseEcho(reply->readAll());
    EXPECT_EQ(echo.method, "PROPPATCH");
    EXPECT_EQ(echo.query, "a=1");
    EXPECT_EQ(echo.header("X-Twice"), "one, two");
    EXPECT_EQ(echo.header("Content-Type"), "multipart/form-data; boundary=" + boundaryOf(composed));
    EXPECT_EQ(echo.body, composed.body);
    EXPECT_TRUE(echo.body.contains("filename=\"bytes.bin\"\r\nContent-Type: "));
    // Ten bytes are compared: the four that end the part's headers and the file's six. The
    // explicit size is needed because of the zero byte among them.
    EXPECT_TRUE(echo.body.contains(QByteArray("\r\n\r\n\r\n--\x00\xfe\r\n", 10)));
}
