#include "TransferTestSupport.h"

#include "base/AppSupport.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/CookieJar.h"
#include "transfer/CurlRunner.h"
#include "transfer/TransferPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

QDateTime at(qint64 seconds, int millis = 0)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList cookieLines(const QString &path)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() &&
            (!line.startsWith(QLatin1Char('#')) || line.startsWith("#HttpOnly_")))
            lines.append(line);
    }
    return lines;
}

} // namespace

TEST(CookieTest, LinesAreWrittenAsTheFileFormatHasThem)
{
    const struct
    {
        const char *name;
        Cookie cookie;
        QString line;
    } cases[] = {
        {"http-only, subdomains, expiry rounded down",
         Cookie(QStringLiteral("a"), true, QStringLiteral("b"), QStringLiteral(".example"),
                QStringLiteral("/"), false, true, at(1700000000, 900)),
         "#HttpOnly_.example\tTRUE\t/\tFALSE\t1700000000\ta\tb\n"},
        {"session, secure",
         Cookie(QStringLiteral("s"), false, QStringLiteral("v"), QStringLiteral("h.test"),
                QStringLiteral("/p"), true, false, std::nullopt),
         "h.test\tFALSE\t/p\tTRUE\t0\ts\tv\n"},
        // The leading dot and the subdomain flag go together, as libcurl writes them.
        {"flag adds the dot",
         Cookie(QStringLiteral("n"), true, QString(), QStringLiteral("h.test"), QStringLiteral("/"),
                false, false, std::nullopt),
         ".h.test\tTRUE\t/\tFALSE\t0\tn\t\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.cookie.netscapeLine(), c.line) << c.name;
}

TEST(CookieTest, LinesAreReadBackOrSkipped)
{
    const auto read =
        parseCookieLine(QStringLiteral("#HttpOnly_.example\tTRUE\t/\tFALSE\t1700000000\ta\tb=c"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->domain, QStringLiteral(".example"));
    EXPECT_TRUE(read->httpOnly && read->flag && !read->secure && !read->session);
    EXPECT_EQ(read->expires, at(1700000000));
    EXPECT_EQ(read->value, QStringLiteral("b=c"));

    const auto empty = parseCookieLine(QStringLiteral("h\tFALSE\t/\tFALSE\t0\tname\t"));
    ASSERT_TRUE(empty) << "an empty value is a legal cookie";
    EXPECT_TRUE(empty->session);
    EXPECT_TRUE(empty->isValid());

    for (const char *damaged : {"# Netscape HTTP Cookie File", "", "h\tFALSE\t/\tFALSE\t0\ta\tb\tc",
                                "h\tFALSE\t\tFALSE\t0\ta\tb", "h\tFALSE\t/\tFALSE\t0\ta"})
        EXPECT_FALSE(parseCookieLine(QString::fromUtf8(damaged))) << damaged;

    const struct
    {
        const char *field;
        const char *domain;
        bool flag;
    } flags[] = {{"TRUE", "h", true},  {"True", "h", true},    {"yes", "h", true},
                 {"1", "h", true},     {"FALSE", ".h", false}, {"maybe", ".h", true},
                 {"maybe", "h", false}};
    for (const auto &f : flags) {
        const auto cookie =
            parseCookieLine(QStringLiteral("%1\t%2\t/\tFALSE\t0\ta\tb")
                                .arg(QLatin1String(f.domain), QLatin1String(f.field)));
        ASSERT_TRUE(cookie) << f.field;
        EXPECT_EQ(cookie->flag, f.flag) << f.field << " " << f.domain;
    }
    for (const char *expiry : {"0", "-5", "abc"})
        EXPECT_TRUE(parseCookieLine(
                        QStringLiteral("h\tFALSE\t/\tFALSE\t%1\ta\tb").arg(QLatin1String(expiry)))
                        ->session)
            << expiry;
}

TEST(CookieTest, JarMergesPurgesAndSavesPrivately)
{
    PrivateFolders folders;
    const QString path = folders.path(QStringLiteral("cookies.dat"));
    CookieJar jar(path);
    EXPECT_TRUE(jar.cookies.isEmpty());
    const auto cookie = [](const char *name, const char *path, std::optional<QDateTime> expires) {
        return Cookie(QString::fromUtf8(name), false, QStringLiteral("v"), QStringLiteral("h.test"),
                      QString::fromUtf8(path), false, false, expires);
    };
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    jar.cookies = {cookie("a", "/", {}), cookie("b", "/", {}), cookie("old", "/", past)};
    Cookie renewed = cookie("a", "/", {});
    renewed.value = QStringLiteral("new");
    jar.merge({renewed, cookie("a", "/other", {})});
    QStringList order;
    for (const Cookie &c : jar.cookies)
        order.append(c.name + c.path + c.value);
    EXPECT_EQ(order, (QStringList{"b/v", "old/v", "a/new", "a/otherv"}));

    // Invalid cookies stay in the jar but never reach the file.
    jar.cookies.append(Cookie(QStringLiteral("tab"), false, QStringLiteral("a\tb"),
                              QStringLiteral("h"), QStringLiteral("/"), false, false,
                              std::nullopt));
    jar.cookies.append(Cookie(QStringLiteral(" "), false, QStringLiteral("x"), QStringLiteral("h"),
                              QStringLiteral("/"), false, false, std::nullopt));
    ASSERT_TRUE(jar.save(false));
    EXPECT_EQ(cookieLines(path).size(), 4);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(jar.save(true));
    EXPECT_EQ(cookieLines(path).size(), 3);
    EXPECT_EQ(jar.cookies.size(), 5);
    EXPECT_EQ(CookieJar(path).cookies.size(), 3);

    CookieJar empty(folders.path(QStringLiteral("empty.dat")));
    ASSERT_TRUE(empty.save(true));
    const QStringList header = QString::fromUtf8(readFile(empty.path())).split(QLatin1Char('\n'));
    EXPECT_EQ(header.size(), 5);
    EXPECT_EQ(header.at(0), QStringLiteral("# Netscape HTTP Cookie File"));
    EXPECT_TRUE(header.at(2).startsWith(QStringLiteral("# Updated by Ulvo on ")));
}

// The file is shared with libcurl's engine and other tools that read the format.
TEST(CookieTest, FileRoundTripsThroughCurlAndPython)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    const QString path = folders.path(QStringLiteral("cookies.dat"));
    CookieJar jar(path);
    jar.cookies = {
        Cookie(QStringLiteral("ours"), false, QStringLiteral("1"), QStringLiteral("127.0.0.1"),
               QStringLiteral("/"), false, false, QDateTime::currentDateTimeUtc().addDays(2)),
        Cookie(QStringLiteral("hidden"), false, QStringLiteral("2"), QStringLiteral("127.0.0.1"),
               QStringLiteral("/"), false, true, std::nullopt),
    };
    ASSERT_TRUE(jar.save(false));

    // curl sends what we wrote and writes what it received back in the same format.
    QProcess curl;
    curl.start(
        QStringLiteral("curl"),
        {QStringLiteral("--silent"), QStringLiteral("-b"), path, QStringLiteral("-c"), path,
         server.url(QStringLiteral("/set-cookie?c=theirs%3Dx%3D%3D%3B%20Path%3D%2F&c=blank%3D"))
             .toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(curl.waitForFinished(30000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--silent"), QStringLiteral("-b"), path,
                server.url(QStringLiteral("/echo")).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QString sent = parseEcho(curl.readAllStandardOutput()).header(QStringLiteral("Cookie"));
    for (const char *pair : {"ours=1", "hidden=2", "theirs=x==", "blank="})
        EXPECT_TRUE(sent.contains(QLatin1String(pair))) << pair << " in " << sent.toStdString();

    CookieJar reread(path);
    QStringList names;
    for (const Cookie &c : reread.cookies)
        names.append(c.name + QLatin1Char('=') + c.value);
    names.sort();
    EXPECT_EQ(names, (QStringList{"blank=", "hidden=2", "ours=1", "theirs=x=="}));
    ASSERT_TRUE(reread.save(false));

    // Python reads a session cookie's expiry of 0, as libcurl writes it, as long expired.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, http.cookiejar as c\n"
                        "j = c.MozillaCookieJar(sys.argv[1]); j.load(ignore_discard=True, "
                        "ignore_expires=True)\n"
                        "print(' '.join(sorted(x.name + '=' + (x.value or '') for x in j)))"),
         path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("blank= hidden=2 ours=1 theirs=x=="))
        << python.readAllStandardError().toStdString();
}

TEST(CookieTest, TransfersSendStoreAndKeepTheFile)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    auto settings = makeDefaultGlobalOptions();
    const auto transfer = [&](const QString &route, bool send, bool store) {
        auto request = makeRequest(server.url(route));
        request->properties()->setBool(send, ClientOptions::sendCookies);
        request->properties()->setBool(store, ClientOptions::storeCookies);
        CurlRunner runner;
        return runner.curlPerform(*request, project, *settings);
    };
    const QString file = cookieFilePath();

    transfer(QStringLiteral("/chain?n=1"), true, true);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(cookieLines(file).size(), 2);

    // Storing without sending keeps what was stored; the new cookie wins over its namesake.
    transfer(QStringLiteral("/set-cookie?c=hop1%3Dnew&c=extra%3D1"), false, true);
    QStringList stored;
    for (const Cookie &c : CookieJar(file).cookies)
        stored.append(c.name + QLatin1Char('=') + c.value);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"extra=1", "hop0=0", "hop1=new"}));

    // Sending without storing leaves the file as it was.
    const QByteArray before = readFile(file);
    const QvCurlResponse echo = transfer(QStringLiteral("/set-cookie?c=more%3D1"), true, false);
    EXPECT_EQ(readFile(file), before);
    const QvCurlResponse sent = transfer(QStringLiteral("/echo"), true, false);
    const QString sentCookies = parseEcho(readFile(sent.output)).header(QStringLiteral("Cookie"));
    EXPECT_TRUE(sentCookies.contains("hop1=new"));
    // What a transfer received but did not store stays with that transfer.
    EXPECT_FALSE(sentCookies.contains("more=1")) << sentCookies.toStdString();
    // Neither: nothing sent.
    EXPECT_FALSE(parseEcho(readFile(transfer(QStringLiteral("/echo"), false, false).output))
                     .hasHeader(QStringLiteral("Cookie")));
}

// While the data folder keeps nothing (it cannot be written), cookies last the session: transfers
// that store them work, in a file of this process in the private temporary root that starts with
// the cookies kept before and goes at quit; the kept file is never written.
TEST(CookieTest, WhileTheDataFolderKeepsNothingCookiesLastTheSession)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    auto settings = makeDefaultGlobalOptions();
    const auto transfer = [&](const QString &route, bool store) {
        auto request = makeRequest(server.url(route));
        request->properties()->setBool(true, ClientOptions::sendCookies);
        request->properties()->setBool(store, ClientOptions::storeCookies);
        CurlRunner runner;
        return runner.curlPerform(*request, project, *settings);
    };
    const QString kept = cookieFilePath();
    const QString host = server.url(QStringLiteral("/")).host();
    writeFile(kept, host.toUtf8() + "\tFALSE\t/\tFALSE\t0\tkept\t1\n");
    const QByteArray keptBytes = readFile(kept);
    const QByteArray data = QFile::encodeName(QFileInfo(kept).path());
    ASSERT_EQ(::chmod(data.constData(), 0500), 0);
    struct KeepingNothing
    {
        explicit KeepingNothing(const QByteArray &folder) : folder(folder)
        {
            AppSupport::setKeepsData(false);
        }
        ~KeepingNothing()
        {
            AppSupport::setKeepsData(true);
            ::chmod(folder.constData(), 0700);
        }
        const QByteArray folder;
    } keepingNothing(data);

    const QString session = cookieFilePath();
    const std::optional<QString> temporary = AppSupport::temporaryDirectory();
    ASSERT_TRUE(temporary);
    EXPECT_EQ(QFileInfo(session).path(), *temporary);
    EXPECT_EQ(cookieFilePath(), session) << "one file for the whole session";

    transfer(QStringLiteral("/set-cookie?c=stored%3D1"), true);
    const QString sent = parseEcho(readFile(transfer(QStringLiteral("/echo"), false).output))
                             .header(QStringLiteral("Cookie"));
    EXPECT_TRUE(sent.contains(QStringLiteral("kept=1"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("stored=1"))) << sent.toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(session).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(kept), keptBytes);

    AppSupport::clearTemporaryDirectory();
    EXPECT_FALSE(QFile::exists(session));
}

// A cookie file that something else made first (a copied curl command run with the usual umask)
// becomes private before libcurl writes its jar into it; a link at its name is refused and the
// file it points to keeps its bytes and mode.
TEST(CookieTest, ATransferThatStoresMakesAnExistingFilePrivateAndNeverFollowsALink)
{
    PrivateFolders folders;
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    auto settings = makeDefaultGlobalOptions();
    const auto transfer = [&] {
        auto request = makeRequest(server.url(QStringLiteral("/chain?n=1")));
        request->properties()->setBool(true, ClientOptions::sendCookies);
        request->properties()->setBool(true, ClientOptions::storeCookies);
        CurlRunner runner;
        return runner.curlPerform(*request, project, *settings);
    };
    const auto mode = [](const QString &path) {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const QString file = cookieFilePath();
    QDir().mkpath(QFileInfo(file).path());
    const QByteArray line = "example.com\tFALSE\t/\tFALSE\t0\tkept\t1\n";

    writeFile(file, line);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(mode(file), 0644u);
    transfer();
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(cookieLines(file).size(), 3) << "the stored cookie stays beside the received two";

    const QString elsewhere = folders.path(QStringLiteral("notes.txt"));
    writeFile(elsewhere, "notes\n");
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::link(elsewhere, file));
    try {
        transfer();
        ADD_FAILURE() << "the transfer went ahead with a link for its cookie file";
    } catch (const QvCurlError &error) {
        EXPECT_TRUE(error.description.contains("it is a link")) << error.description.toStdString();
    }
    EXPECT_EQ(readFile(elsewhere), "notes\n");
    EXPECT_EQ(mode(elsewhere), 0644u);
    EXPECT_TRUE(QFileInfo(file).isSymLink());
}
