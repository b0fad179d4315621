/*
 * Checks how a request, its client options and the application's settings combine into a
 * TransferPlan, and how options and the choice of a client certificate are stored and read back.
 * The time-out and proxy tests change single settings and compare the plan made from them; no
 * transfer runs. The certificate tests save a choice for a project and then call
 * adoptClientOptions(), which has to put the options on the request before the plan is made.
 */
#include "TransferTestSupport.h"

#include "platform/keychain/InMemoryKeychain.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "transfer/RunnerNodeProperty.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

using namespace ulvo;
using namespace ulvo::test;

TEST(ClientOptionsTest, TimeOutAndHttpVersionComeFromTheNodeOrTheApplication)
{
    auto settings = makeDefaultGlobalOptions();
    settings->setInt(60, globaloptions::kNetworkTimeout);
    const auto request = makeRequest(QUrl(QStringLiteral("http://h/")));
    const auto options = request->properties();
    // An absent or empty entry falls back to the 60 seconds of the application. A zero is a value
    // of its own and is not replaced.
    const struct
    {
        std::optional<QString> node;
        qint64 timeout;
    } timeouts[] = {
        {std::nullopt, 60}, {QString(), 60}, {QStringLiteral("5"), 5}, {QStringLiteral("0"), 0}};
    for (const auto &t : timeouts) {
        // The options are shared by all rows, so the row without an entry has to come first,
        // before anything has been set.
        if (t.node)
            options->setString(*t.node, ClientOptions::timeout);
        EXPECT_EQ(TransferPlan::make(*request, *settings).timeout, t.timeout)
            << t.node.value_or("absent").toStdString();
    }
    // A time-out no pane could have entered is read as the default.
    options->setString(QString(), ClientOptions::timeout);
    // The 60 expected next is the built-in default, since the 60 set at the start of the test has
    // just been overwritten.
    settings->setString(QStringLiteral("99999999999"), globaloptions::kNetworkTimeout);
    EXPECT_EQ(TransferPlan::make(*request, *settings).timeout, 60);
    // Only known version numbers pass; a number outside the range and text that is not a number
    // both give 0.
    const struct
    {
        const char *stored;
        long version;
    } versions[] = {{"3", 3}, {"2", 2}, {"4", 0}, {"-1", 0}, {"h2", 0}};
    for (const auto &v : versions) {
        settings->setString(QString::fromUtf8(v.stored), globaloptions::kPreferredHttpVersion);
        EXPECT_EQ(TransferPlan::make(*request, *settings).httpVersion, v.version) << v.stored;
    }
}

TEST(ClientOptionsTest, ProxyPerSchemeWithHostAndDomainExceptions)
{
    auto settings = makeDefaultGlobalOptions();
    settings->setString(QStringLiteral("proxy:3128"), globaloptions::kHttpProxy);
    settings->setString(QStringLiteral("secure:3129"), globaloptions::kHttpsProxy);
    // The scheme chooses the proxy, and the exceptions are a comma-separated list whose entries
    // are trimmed and compared without regard to case. An entry covers the host itself and names
    // below it, matched at a dot: example.com covers api.example.com but neither notexample.com
    // nor example.com.evil.
    const struct
    {
        const char *scheme;
        const char *host;
        const char *exceptions;
        std::optional<QString> proxy;
    } cases[] = {
        {"http", "h", "", QStringLiteral("proxy:3128")},
        {"https", "h", "", QStringLiteral("secure:3129")},
        {"http", "h", " other , h ", std::nullopt},
        {"http", "h", "H", std::nullopt},
        {"http", "a.h", "h", std::nullopt},
        {"https", "api.example.com", "example.com", std::nullopt},
        {"https", "a.b.example.com", ".example.com", std::nullopt},
        {"https", "example.com", ".example.com", std::nullopt},
        {"https", "notexample.com", "example.com", QStringLiteral("secure:3129")},
        {"https", "example.com.evil", "example.com", QStringLiteral("secure:3129")},
        {"https", "example.com", "api.example.com", QStringLiteral("secure:3129")},
        {"http", "h", ",,.", QStringLiteral("proxy:3128")},
        {"http", "h", "*", std::nullopt},
        {"ftp", "h", "", std::nullopt},
        {"HTTP", "h", "", std::nullopt},
    };
    // A leading dot changes nothing, so .example.com covers example.com as well. An asterisk
    // covers every host, and entries with nothing left in them, as in ",,.", cover none. Schemes
    // other than lower-case http and https get no proxy.
    for (const auto &c : cases) {
        settings->setString(QString::fromUtf8(c.exceptions), globaloptions::kNoProxy);
        EXPECT_EQ(proxyForURL(QString::fromUtf8(c.scheme), QString::fromUtf8(c.host), *settings),
                  c.proxy)
            << c.scheme << " " << c.host << " [" << c.exceptions << "]";
    }

    // Switched off, or a URL without a host: no proxy, whatever the environment says.
    settings->setString(QString(), globaloptions::kNoProxy);
    const auto request = makeRequest(QUrl(QStringLiteral("http://h/")));
    // proxyForURL() answered the table above while this switch was still off, so it is the plan
    // that takes the switch into account.
    EXPECT_FALSE(TransferPlan::make(*request, *settings).proxy);
    settings->setBool(true, globaloptions::kProxyEnabled);
    EXPECT_EQ(TransferPlan::make(*request, *settings).proxy, QStringLiteral("proxy:3128"));
}

TEST(ClientOptionsTest, DefaultHeadersAreLeftOutByEmptyValues)
{
    auto request = makeRequest(QUrl(QStringLiteral("http://h/")), QvHttpMethod::Get, nullptr,
                               {{QStringLiteral("X"), QStringLiteral("1")},
                                {QStringLiteral(" accept "), QStringLiteral("a")}});
    QStringList keys;
    for (const Header &header : headerLines(*request))
        keys.append(header.key + QLatin1Char(':') + header.value);
    // While default headers are on, the list is just the request's own headers, with the spaces
    // around a name left as they are.
    EXPECT_EQ(keys, (QStringList{"X:1", " accept :a"}));

    request->setSendDefaultHeaders(false);
    keys.clear();
    for (const Header &header : headerLines(*request))
        keys.append(header.key + QLatin1Char(':') + header.value);
    // A name without a value tells curl to leave out the header it would add itself. There is no
    // such line for Accept, because the request's own " accept " counts as that header despite its
    // spaces and lower case.
    EXPECT_EQ(keys, (QStringList{"X:1", " accept :a", "Host:", "User-Agent:", "Accept-Encoding:"}));
}

TEST(ClientOptionsTest, WrapperDefaultsAndStoredForm)
{
    RunnerNodePropertyWrapper fresh;
    const auto options = fresh.optionHolder();
    EXPECT_TRUE(options->boolValue(ClientOptions::sslEnabled));
    EXPECT_EQ(options->intValue(ClientOptions::maxRedirects), 10);
    EXPECT_TRUE(options->isSecure(ClientOptions::clientCertificatePassphrase));
    // Without a saved choice there is no certificate to resolve.
    EXPECT_FALSE(fresh.resolvedCertificateURL(Project()));

    // A stored store replaces the defaults entirely; an older file's passphrase becomes secure.
    const auto stored = parseJson(
        R"({"optionHolder":{"holder":{"runner.options.clientCertificatePassphrase":"cA=="},
        "flags":{},"storeEncrypted":true},"clientCertificateBookmarkData":"L25vL3N1Y2gvY2VydC5wMTI="})");
    // The base64 text cA== is "p". The flags are empty, so the secure mark checked below cannot
    // come from the stored data and has to be set while decoding.
    auto decoded = RunnerNodePropertyWrapper::fromJson(*stored);
    ASSERT_TRUE(decoded) << decoded.error().message().toStdString();
    const auto holder = decoded.value()->optionHolder();
    // The stored holder has only the passphrase, so the limit reads 0 and not the default of 10.
    EXPECT_EQ(holder->intValue(ClientOptions::maxRedirects), 0);
    EXPECT_EQ(holder->stringValue(ClientOptions::clientCertificatePassphrase), QStringLiteral("p"));
    EXPECT_TRUE(holder->isSecure(ClientOptions::clientCertificatePassphrase));
    // An older file's plain path is kept as it was stored, and never used.
    EXPECT_EQ(decoded.value()->clientCertificateBookmarkData(), QByteArray("/no/such/cert.p12"));
    EXPECT_FALSE(decoded.value()->resolvedCertificateURL(Project()));

    // JSON with neither of the entries used above is refused, instead of giving a wrapper with
    // default options.
    EXPECT_FALSE(
        RunnerNodePropertyWrapper::fromJson(*parseJson(R"({"clientCertificateUrl":"file:///c"})")));
}

TEST(ClientOptionsTest, CertificateIsUsedFromWhereTheUserKeepsIt)
{
    // Installed before a choice is saved, so the test does not depend on the keychain of the
    // system.
    Keychain::install(std::make_shared<InMemoryKeychain>());
    PrivateFolders folders;
    const Project project;
    const QString path = folders.path(QStringLiteral("client.P12"));
    {
        // An empty file will do, because the plan only takes the path and the type and the content
        // is not looked at here. The block closes the file before it is used.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RunnerNodePropertyWrapper options;
    options.saveCertificateBookmark(QUrl::fromLocalFile(path), project);
    // A file the process cannot read does not replace the choice.
    options.saveCertificateBookmark(
        QUrl::fromLocalFile(folders.path(QStringLiteral("missing.pem"))), project);
    EXPECT_EQ(options.resolvedCertificateURL(project), QUrl::fromLocalFile(path));

    auto request = makeRequest(QUrl(QStringLiteral("https://h/")));
    // The result is a warning for the user, and no value means that there is nothing to warn
    // about.
    EXPECT_FALSE(adoptClientOptions(*request, options, project));
    EXPECT_EQ(request->certUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(request->properties(), options.optionHolder());
    // The plan is made after the options were adopted, since it finds the certificate through the
    // request.
    const auto certificate =
        TransferPlan::make(*request, *makeDefaultGlobalOptions()).clientCertificate;
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->path, path);
    EXPECT_EQ(certificate->type, QStringLiteral("P12"));

    // Without a passphrase entry the certificate is not presented.
    options.optionHolder()->setValue({}, ClientOptions::clientCertificatePassphrase);
    options.clearCertificate();
    // Clearing removes the choice and leaves the passphrase reading as empty.
    EXPECT_FALSE(options.resolvedCertificateURL(project));
    EXPECT_EQ(options.optionHolder()->stringValue(ClientOptions::clientCertificatePassphrase),
              QString());
}

// A project file cannot choose the certificate a transfer presents: an older file's plain path, a
// record made for another project, or one made for this project where its document was before it
// was copied, is not presented, and the run is told why. One the user chose here is, and it stays
// chosen when the document is saved somewhere else.
TEST(ClientOptionsTest, OnlyACertificateChosenForTheProjectWhereItIsIsPresented)
{
    Keychain::install(std::make_shared<InMemoryKeychain>());
    PrivateFolders folders;
    const QString path = folders.path(QStringLiteral("client.p12"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString here = folders.path(QStringLiteral("project.ulvo"));
    Project project;
    project.setFilename(QUrl::fromLocalFile(here));
    Project copied;
    copied.setFilename(QUrl::fromLocalFile(folders.path(QStringLiteral("copy.ulvo"))));
    // Gives the path when the certificate is presented and the warning otherwise, so one
    // comparison covers both outcomes.
    const auto presented = [&](RunnerNodePropertyWrapper &options, const Project &in) {
        // Set on every call, so that a missing passphrase is never the reason for a certificate
        // being left out.
        options.optionHolder()->setString(QStringLiteral("p"),
                                          ClientOptions::clientCertificatePassphrase);
        auto request = makeRequest(QUrl(QStringLiteral("https://h/")));
        const std::optional<QString> warning = adoptClientOptions(*request, options, in);
        const auto certificate =
            TransferPlan::make(*request, *makeDefaultGlobalOptions()).clientCertificate;
        // Exactly one of the two is expected: a certificate, or a warning that says why there is
        // none.
        EXPECT_EQ(bool(certificate), !warning);
        return certificate ? certificate->path : warning.value_or(QStringLiteral("<nothing>"));
    };

    // Builds the older stored form by hand, with the bare path in base64 where a record of the
    // choice would be.
    const auto plain = RunnerNodePropertyWrapper::fromJson(
        OrderedJson{{"optionHolder", *RunnerNodePropertyWrapper().optionHolder()->toJson()},
                    {"clientCertificateBookmarkData", path.toUtf8().toBase64().toStdString()}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(presented(*plain.value(), project), certificateChosenElsewhere);
    EXPECT_TRUE(plain.value()->mustChooseCertificateAgain(project));

    RunnerNodeProperty property;
    // The wrapper is taken from the property because prepareForSave() is called on the property
    // and has to act on the same options that are checked here.
    const std::shared_ptr<RunnerNodePropertyWrapper> options = property.wrapper();
    // The choice is made for some other project, so it does not count for this one.
    options->saveCertificateBookmark(QUrl::fromLocalFile(path), Project());
    EXPECT_EQ(presented(*options, project), certificateChosenElsewhere);

    // Choosing the same file again, now for this project, replaces the earlier record and is
    // accepted.
    options->saveCertificateBookmark(QUrl::fromLocalFile(path), project);
    EXPECT_EQ(presented(*options, project), path);
    EXPECT_FALSE(options->mustChooseCertificateAgain(project));
    // The options are the same as in the accepted case; only the project they are used in has
    // changed.
    EXPECT_EQ(presented(*options, copied), certificateChosenElsewhere);

    // Save As: the writer seals the choice for the new place before it encodes the project.
    const QString savedAs = folders.path(QStringLiteral("renamed.ulvo"));
    // The new file name has to be set first, because prepareForSave() seals the choice for the
    // place the project has at that moment.
    project.setFilename(QUrl::fromLocalFile(savedAs));
    property.prepareForSave(project);
    // A fresh project object with the same file name is accepted, so the place of the document
    // counts and not the object in memory.
    Project reopened;
    reopened.setFilename(QUrl::fromLocalFile(savedAs));
    EXPECT_EQ(presented(*options, reopened), path);
    Project original;
    original.setFilename(QUrl::fromLocalFile(here));
    // Sealing moves the choice and does not add a second one, so the former place is now refused.
    EXPECT_EQ(presented(*options, original), certificateChosenElsewhere);
}

TEST(ClientOptionsTest, StatusLineIsABadgeAndTheUrl)
{
    const auto request = makeRequest(QUrl(QStringLiteral("http://h/a b")), QvHttpMethod::Delete);
    const AttributedText line = statusLine(*request);
    // DELETE is shortened to DEL in the badge, and the address is shown with its space rather than
    // as %20.
    EXPECT_EQ(line.text(), QStringLiteral("DEL http://h/a b"));
    const auto *badge = line.runAt(0);
    ASSERT_TRUE(badge);
    // The first run covers just the three letters of the badge, so its colour does not spread to
    // the address.
    EXPECT_EQ(badge->length, 3);
    EXPECT_EQ(badge->format.background().color(), QColor(QStringLiteral("#F93E3E")));
    // The method is also kept as a property of the format, so it can be read back without parsing
    // the shortened text.
    EXPECT_EQ(badge->format.property(methodBadgeProperty).toInt(), int(QvHttpMethod::Delete));
}
