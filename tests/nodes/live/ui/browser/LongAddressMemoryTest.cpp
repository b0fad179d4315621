// A Browser session over the real engine whose page keeps replacing itself with addresses of half
// a megabyte, under the shipped exit condition (which logs each response's address): the
// application's resident memory stays within 100 MB of where it started instead of growing by
// megabytes with every load.
#include "tests/support/QtTry.h"

#include "../../LiveTestSupport.h"
#include "nodes/live/BrowserController.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "tests/nodes/live/ui/browser/SessionWindowBench.h"
#include "tests/support/QStringPrinter.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

// Freed memory waits in AddressSanitizer's quarantine (256 MB by default) before it is reused,
// which alone would look like growth of that size; a small one keeps resident memory a measure
// of what the application holds. Only this test program's default: ASAN_OPTIONS still wins.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

using namespace ulvo;
using namespace ulvo::test;

namespace {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// The number of the page the session is on ("/page/<n>"), -1 before the first.
int currentPage(const BrowserSplitController &window)
{
    const auto current = window.currentResponse();
    if (!current)
        return -1;
    const QString path = current->location.path();
    bool ok = false;
    const int page = path.startsWith(QLatin1String("/page/")) ? path.mid(6).toInt(&ok) : -1;
    return ok ? page : -1;
}

} // namespace

TEST(LongAddressMemory, ASelfRefreshingPageOfLongAddressesKeepsTheApplicationsSize)
{
    PeerProcess pages(QStringLiteral("ui/browser/long_address_pages.py"));
    ASSERT_GT(pages.port(), 0) << pages.errors().toStdString();
    SessionWindowBench session(pages.url(QStringLiteral("http"), QStringLiteral("/page/0")));
    ASSERT_TRUE(session.open());

    // What starting the engine and the first pages cost is not growth.
    constexpr int warmUp = 10;
    QTRY_VERIFY(currentPage(*session.window) >= warmUp);
    const qint64 start = residentBytes();
    ASSERT_GT(start, 0);

    // Events and a log kept whole would add some 5 MB a load, past the bound well before the last;
    // a session that keeps only the beginnings grows by less than 1 MB a load. A loaded machine may
    // take seconds for a page, so the wait is for each page in turn: it fails only when the session
    // stops moving.
    constexpr int loads = 40;
    qint64 peak = start;
    const auto reached = [&](int page) {
        peak = std::max(peak, residentBytes());
        return currentPage(*session.window) >= page;
    };
    for (int page = warmUp + 1; page <= warmUp + loads; ++page)
        QTRY_VERIFY(reached(page));
    EXPECT_LT(peak - start, 100LL * 1024 * 1024)
        << "from " << start / (1024 * 1024) << " MB to " << peak / (1024 * 1024) << " MB";

    // Each load was recorded, as the beginning of its address.
    const QList<BrowserResponse> &events = session.window->browserController()->responses();
    EXPECT_GE(events.size(), std::min<qsizetype>(3 * loads, BrowserController::maxRecordedEvents));
    for (const BrowserResponse &event : events) {
        ASSERT_LE(event.location.toString(QUrl::FullyEncoded).size(),
                  BrowserController::maxLocationLength);
    }
    EXPECT_TRUE(session.results.isEmpty());
    session.window->finish();
    ASSERT_EQ(session.results.size(), 1);
}
