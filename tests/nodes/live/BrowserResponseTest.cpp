/*
 * Pins down the two text forms of a browser response: the raw names of its types, read and
 * written, and the one-line description built from type, method and location.
 */
#include "nodes/live/BrowserResponse.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(BrowserResponseTest, TypesReadOnlyTheirLowerCaseRawValues)
{
    const QList<QPair<BrowserResponseType, QString>> known{
        {BrowserResponseType::request, "request"},
        {BrowserResponseType::response, "response"},
        {BrowserResponseType::body, "body"},
        {BrowserResponseType::redirect, "redirect"},
    };
    // Checked in both directions, so a name that is written can also be read back to the same
    // type.
    for (const auto &[type, raw] : known) {
        EXPECT_EQ(rawValue(type), raw);
        EXPECT_EQ(browserResponseType(raw), type);
    }
    // Reading is an exact match: another case, a blank at either end, a longer word or a number
    // gives no type.
    for (const char *unknown : {"Body", "REQUEST", "", " body", "body ", "redirects", "0"})
        EXPECT_FALSE(browserResponseType(QString::fromUtf8(unknown))) << unknown;
}

TEST(BrowserResponseTest, TheTextFormNamesTypeMethodAndAbsoluteLocation)
{
    struct Case
    {
        BrowserResponseType type;
        std::optional<QString> method;
        QUrl location;
        QString expected;
    };
    // An absent method is written as "none", while an empty one leaves nothing before the colon.
    // The location is written percent-encoded, so "é" becomes %C3%A9 and a blank %20. An empty URL
    // leaves the line ending after the colon and blank.
    const QList<Case> cases{
        {BrowserResponseType::request, "GET", QUrl("https://127.0.0.1:8443/a?b=1"),
         "request - GET: https://127.0.0.1:8443/a?b=1"},
        {BrowserResponseType::body, std::nullopt, QUrl("http://127.0.0.1/"),
         "body - none: http://127.0.0.1/"},
        {BrowserResponseType::redirect, "", QUrl("http://127.0.0.1/x"),
         "redirect - : http://127.0.0.1/x"},
        {BrowserResponseType::response, "POST", QUrl("http://127.0.0.1/caf\u00e9 bar?q=\u00e9"),
         "response - POST: http://127.0.0.1/caf%C3%A9%20bar?q=%C3%A9"},
        {BrowserResponseType::request, std::nullopt, QUrl(), "request - none: "},
    };
    for (const Case &c : cases) {
        BrowserResponse response;
        response.type = c.type;
        response.method = c.method;
        response.location = c.location;
        EXPECT_EQ(response.text(), c.expected);
    }
}
