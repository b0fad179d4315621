#include "TransferTestSupport.h"

#include "transfer/SecretHeaderMask.h"
#include "transfer/UlvoRequestTransfer.h"

using namespace ulvo;
using namespace ulvo::test;

TEST(SecretHeaderMaskTest, MasksTheValuesOfSecretHeadersOnly)
{
    const auto request =
        makeRequest(QUrl(QStringLiteral("http://127.0.0.1/")), QvHttpMethod::Get, nullptr,
                    {{QStringLiteral(" X-Api.Key "), QStringLiteral("k"), true},
                     {QStringLiteral("X-Plain"), QStringLiteral("p")}});
    const SecretHeaderMask mask(*request);
    const struct
    {
        const char *name;
        QByteArray logged;
        QByteArray kept;
    } cases[] = {
        {"credential header", "Authorization: Bearer s\r\n", "Authorization: ********\r\n"},
        {"any case, space before the colon", "PROXY-authorization :Basic s\r\n",
         "PROXY-authorization :********\r\n"},
        {"each line of a block", "GET / HTTP/1.1\r\nCookie: a=s\r\nHost: h\r\nx-api.key: s\r\n\r\n",
         "GET / HTTP/1.1\r\nCookie: ********\r\nHost: h\r\nx-api.key: ********\r\n\r\n"},
        {"received cookies", "Set-Cookie: sid=s; Path=/\r\n", "Set-Cookie: ********\r\n"},
        {"HTTP/2 form, bracket included", "h2h3 [authorization: Bearer s]\n",
         "h2h3 [authorization: ********\n"},
        {"secure name read literally, not as a pattern", "X-ApixKey: v\r\n", "X-ApixKey: v\r\n"},
        {"a longer name is another header", "X-Authorization: v\r\nMy_Cookie: v\r\n",
         "X-Authorization: v\r\nMy_Cookie: v\r\n"},
        {"plain header and empty value", "X-Plain: p\r\nCookie:\r\n", "X-Plain: p\r\nCookie:\r\n"},
        {"name without a colon", "Cookie sent\n", "Cookie sent\n"},
        {"cookie the engine took in", "Added cookie sid=\"a=\"b\" for domain h, path /, expire 0\n",
         "Added cookie sid=\"********\" for domain h, path /, expire 0\n"},
        {"cookie the engine replaced, in a longer piece",
         "x\nReplaced cookie sid=\"s\" for domain h, path /\nAdded cookie novalue\n",
         "x\nReplaced cookie sid=\"********\" for domain h, path /\nAdded cookie novalue\n"},
        {"value to the end of the piece", "Authorization: s", "Authorization: ********"},
    };
    for (const auto &c : cases) {
        QByteArray out("> ");
        mask.appendMasked(out, c.logged.constData(), c.logged.size());
        EXPECT_EQ(out, "> " + c.kept) << c.name;
    }
}

TEST(AddressPasswordMaskTest, MasksThePasswordOfEveryAddressInAText)
{
    const struct
    {
        const char *name;
        const char *logged;
        const char *shown;
    } cases[] = {
        {"status and address", "200 https://bob:hunter2@127.0.0.1:8080/a?b=c#d",
         "200 https://bob:********@127.0.0.1:8080/a?b=c#d"},
        {"two addresses, one line each", "http://a:1@h/\nws://b:2@h\n",
         "http://a:********@h/\nws://b:********@h\n"},
        {"quoted in JSON", R"({"u":"http://a:p%40w@h","v":1})",
         R"({"u":"http://a:********@h","v":1})"},
        {"@ in the password, percent-encoded or not", "http://b%40b:p%3Aw%40d@h/ http://u:p@w@h/",
         "http://b%40b:********@h/ http://u:********@h/"},
        {"empty password", "http://u:@h/", "http://u:@h/"},
        {"user only", "http://bob@h/", "http://bob@h/"},
        {"port, no user", "http://h:80/x@y", "http://h:80/x@y"},
        {"an @ after the address", "http://h/ mail a:b@c", "http://h/ mail a:b@c"},
        {"no address", "a:b@c and ://", "a:b@c and ://"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(withMaskedPasswords(QString::fromUtf8(c.logged)), QString::fromUtf8(c.shown))
            << c.name;
    }
}
