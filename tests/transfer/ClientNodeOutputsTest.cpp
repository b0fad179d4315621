/*
 * Checks the functions that turn a finished QvCurlResponse into collections, a file name, status
 * colours and a media object. The tests fill in their input by hand, so no transfer runs, and
 * compare the outcome with literal values. Collections are flattened by pairs() into key=value
 * strings, which lets one comparison cover order, repeats and dropped entries.
 */
#include "TransferTestSupport.h"

#include "platform/theme/NamedColors.h"
#include "transfer/ClientNodeOutputs.h"

using namespace ulvo;
using namespace ulvo::test;

namespace {

QStringList pairs(const QvCollection &collection)
{
    QStringList list;
    for (const auto &element : collection.elements)
        list.append(element->key() + QLatin1Char('=') + element->value());
    return list;
}

} // namespace

TEST(ClientNodeOutputsTest, CookiesAreTheNameAndValueOfEverySetCookieLine)
{
    QvCurlResponse response;
    response.allCookieHeaders = {
        "Set-Cookie: a=b; Path=/\r\n", "set-cookie: token=abc==\r\n",
        "Set-Cookie: novalue\r\n",     "Set-Cookie: =x\r\n",
        "X-Note: set-cookie\r\n",      "Set-Cookie: empty=; Max-Age=0\r\n",
        "Set-Cookie: ; a=1\r\n",
    };
    // The header name is matched in either case and the pair is split at the first equals sign, so
    // token keeps its trailing "==". The lines without a value or without a name give no cookie,
    // but an empty value does. In the last line nothing stands before the semicolon, and the text
    // after it is taken with its leading space.
    EXPECT_EQ(pairs(makeCookieCollection(response)),
              (QStringList{"a=b", "token=abc==", "empty=", " a=1"}));
}

TEST(ClientNodeOutputsTest, HeadersAndQueryParameters)
{
    QvCurlResponse response;
    response.headers = {"HTTP/1.1 200 OK\r\n",
                        "Content-Type: text/plain\r\n",
                        "X-Time: 10:20\r\n",
                        "X-Rep: 1\r\n",
                        "X-Rep: 2\r\n",
                        "X-Empty:\r\n",
                        "\r\n"};
    // The HTTP status line and the closing blank line give no entry. Splitting at the first colon
    // keeps 10:20 whole, and a repeated header stays as two entries.
    EXPECT_EQ(
        pairs(makeHeaderCollection(response)),
        (QStringList{"Content-Type=text/plain", "X-Time=10:20", "X-Rep=1", "X-Rep=2", "X-Empty="}));

    response.effectiveUrl = QStringLiteral("http://h/p?a=1&b&a=2&n%20m=x%26y");
    // Unlike headers, a repeated parameter keeps only its last value, so a is 2, and b is dropped
    // for want of an equals sign. Escapes are decoded after the split: the %26 in m becomes part
    // of its value and does not start another parameter.
    EXPECT_EQ(pairs(makeQueryCollection(response)), (QStringList{"a=2", "n m=x&y"}));
    response.effectiveUrl.reset();
    EXPECT_TRUE(makeQueryCollection(response).elements.isEmpty());
}

TEST(ClientNodeOutputsTest, FileNamesFromContentDisposition)
{
    // A value without any filename parameter must give no name at all, which is different from an
    // empty one.
    const struct
    {
        const char *value;
        std::optional<QString> name;
    } cases[] = {
        {"attachment; filename=report.pdf", QStringLiteral("report.pdf")},
        {"attachment; filename=\"report.pdf\"", QStringLiteral("report.pdf")},
        {"attachment; filename='report.pdf'", QStringLiteral("report.pdf")},
        {"attachment; filename*=UTF-8''na%20me.txt", QStringLiteral("na me.txt")},
        {"inline", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filenameFromContentDisposition(QString::fromUtf8(c.value)), c.name) << c.value;
}

TEST(ClientNodeOutputsTest, StatusCollection)
{
    QvCurlResponse response;
    response.code = 404;
    response.totalBytes = 999;
    response.totalTime = 0.1234;
    response.redirectCount = 1;
    response.visitedLocations = {QStringLiteral("http://h/b"), QStringLiteral("http://h/c")};
    response.effectiveUrl = QStringLiteral("http://h/b");
    response.curlCommand = QStringLiteral("curl 'http://h/a'");
    QvCollection status = makeStatusCollection(response, false);
    // The command line is set in the response but has no row, because the second argument is
    // false. A missing content type reads "unknown", and 0.1234 seconds is cut to two decimals.
    EXPECT_EQ(pairs(status), (QStringList{"status-code=404", "content-type=unknown",
                                          "bytes-total=999", "redirects=http://h/b",
                                          "location-final=http://h/b", "time-total=0.12"}));
    EXPECT_EQ(status.elements.at(0)->descr(), QStringLiteral("Not Found"));
    EXPECT_EQ(status.elements.at(2)->descr(), QString());
    EXPECT_EQ(status.elements.at(5)->descr(), QStringLiteral("seconds"));

    response.totalBytes = 1500;
    response.redirectCount = 0;
    response.effectiveUrl.reset();
    status = makeStatusCollection(response, true);
    // Without redirects and without an effective address both of those rows disappear. They come
    // after bytes-total, so index 2 below still means the same row.
    EXPECT_EQ(pairs(status),
              (QStringList{"status-code=404", "content-type=unknown", "bytes-total=1500",
                           "curl-command=curl 'http://h/a'", "time-total=0.12"}));
    EXPECT_EQ(status.elements.at(2)->descr(), QStringLiteral("2 KB"));
}

TEST(ClientNodeOutputsTest, StatusColoursByClass)
{
    // The codes sit on the edges of the classes: 200 to 399 share one colour, and 199 gets none.
    const struct
    {
        long code;
        const char *colour;
    } cases[] = {{199, nullptr},          {200, "http-ok-color"},  {399, "http-ok-color"},
                 {400, "http-400-color"}, {499, "http-400-color"}, {500, "http-500-color"},
                 {599, "http-500-color"}};
    for (const auto &c : cases) {
        const QTextCharFormat format = statusTextAttributes(c.code);
        // The property itself is asked for, since foreground() returns a plain brush even when
        // none was set.
        if (!c.colour)
            EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << c.code;
        else
            EXPECT_EQ(format.foreground().color(), NamedColors::color(QLatin1String(c.colour)))
                << c.code;
    }
}

TEST(ClientNodeOutputsTest, MediaOnlyWithAContentType)
{
    QvCurlResponse response;
    response.output = QUrl::fromLocalFile(QStringLiteral("/tmp/body.dat"));
    // A body file alone is not enough to make a media object.
    EXPECT_FALSE(makeMedia(response));
    response.contentType = QStringLiteral("application/json; charset=utf-8");
    response.headers = {"HTTP/1.1 200 OK\r\n",
                        "content-disposition: attachment; filename=\"d.json\"\r\n"};
    response.effectiveUrl = QStringLiteral("http://h/d");
    response.totalBytes = 12;
    const auto media = makeMedia(response);
    // Fatal, because the checks below dereference the pointer.
    ASSERT_TRUE(media);
    EXPECT_EQ(media->filename(), QStringLiteral("d.json"));
    EXPECT_EQ(media->contentType(), ContentType::JSON);
    // url() is the local file holding the body, while originalURL() is the address it came from.
    EXPECT_EQ(media->url(), response.output);
    EXPECT_EQ(media->originalURL(), QUrl(QStringLiteral("http://h/d")));
    EXPECT_EQ(media->totalBytes(), 12.0);
}
