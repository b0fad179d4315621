#include "transfer/TransferCookies.h"

#include "platform/posix/PrivateFile.h"
#include "transfer/CookieJar.h"
#include "transfer/CurlBindings.h"

#include <QLoggingCategory>

#include <cerrno>
#include <optional>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcTransferCookies, "ulvo.transfer.cookies")

// libcurl keeps the mode of a file that exists when it writes its cookie jar, so the file is made
// private before libcurl first writes it: created 0600, or, when something else created it first
// (a copied curl command run with the usual umask), made 0600. A link or anything but a regular
// file at the name is refused, so neither the chmod nor libcurl's write goes anywhere else.
std::optional<QvCurlError> makePrivateFile(const QString &path)
{
    const posix::FdResult created = posix::createPrivateFile(path);
    if (created.ok())
        return std::nullopt;
    int error = created.error;
    if (error == EEXIST)
        error = posix::makeFilePrivate(path);
    if (error == 0)
        return std::nullopt;
    const QString reason = error == ELOOP    ? QStringLiteral("it is a link")
                           : error == EINVAL ? QStringLiteral("it is not a regular file")
                                             : posix::errorText(error);
    qCWarning(lcTransferCookies) << "Cannot make the cookie file private:" << reason;
    return QvCurlError(CURLE_WRITE_ERROR,
                       QStringLiteral("Cookies cannot be stored: the cookie file “%1” cannot be "
                                      "made readable by you only (%2).")
                           .arg(path, reason));
}

} // namespace

TransferCookies::TransferCookies(const TransferPlan &plan) : m_plan(plan)
{}

std::optional<QvCurlError> TransferCookies::configure(CURL *curl)
{
    CurlOptionCheck options;
    // The empty name switches the engine on without reading a file.
    options.require(curlSetOption(curl, CURLOPT_COOKIEFILE, ""));
    if (m_plan.sendCookies)
        options.require(curlSetOption(curl, CURLOPT_COOKIEFILE, m_plan.cookieFile));
    if (m_plan.storeCookies) {
        if (auto refused = makePrivateFile(m_plan.cookieFile))
            return refused;
        if (m_plan.sendCookies)
            options.require(curlSetOption(curl, CURLOPT_COOKIEJAR, m_plan.cookieFile));
    }
    return options.failure();
}

void TransferCookies::collect(CURL *curl)
{
    if (!m_plan.storeCookies || m_plan.sendCookies)
        return;
    curl_slist *list = nullptr;
    if (curlGetInfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return;
    m_received = cookiesFromCurlList(list);
    curl_slist_free_all(list);
}

void TransferCookies::finish()
{
    if (m_received.isEmpty())
        return;
    CookieJar jar(m_plan.cookieFile);
    jar.merge(m_received);
    // A failed write leaves the old file whole; there is nobody to tell on the runner's thread.
    (void)jar.save(false);
}

QList<Cookie> cookiesFromCurlList(const curl_slist *list)
{
    QList<Cookie> cookies;
    for (const curl_slist *item = list; item; item = item->next) {
        if (auto cookie = parseCookieLine(QString::fromUtf8(item->data)))
            cookies.append(std::move(*cookie));
    }
    return cookies;
}

} // namespace ulvo
