#pragma once

#include "graph/QvCurlError.h"
#include "transfer/Cookie.h"
#include "transfer/TransferPlan.h"

#include <QList>

#include <curl/curl.h>

#include <optional>

namespace ulvo {

// How one transfer uses the shared cookie file. Sending cookies loads the file into libcurl's
// engine, which then rewrites it whole when the transfer's handle flushes its jar. Storing without sending
// cannot hand libcurl the file (it would send what it loaded), so the cookies this transfer
// received are merged into the file afterwards and the stored ones survive.
class TransferCookies
{
public:
    explicit TransferCookies(const TransferPlan &plan);

    // Before the transfer: switches libcurl's cookie engine on and gives it the file. The file is
    // created private before libcurl first writes it (libcurl keeps an existing file's mode).
    // Fails with the first option libcurl refuses.
    [[nodiscard]] std::optional<QvCurlError> configure(CURL *curl);
    // After the transfer, while the handle still holds its cookies: what libcurl's engine holds.
    void collect(CURL *curl);
    // After the handle has flushed its jar.
    void finish();

private:
    const TransferPlan &m_plan;
    QList<Cookie> m_received;
};

// Cookies in libcurl's cookie-list form (one file line per entry).
QList<Cookie> cookiesFromCurlList(const curl_slist *list);

} // namespace ulvo
