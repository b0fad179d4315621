#include "transfer/CurlBindings.h"

#include <mutex>
#include <type_traits>
#include <utility>

namespace ulvo {

static_assert(std::is_same_v<curl_off_t, long>, "the long entry points carry curl_off_t values");

void curlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CURLSH *curlShareForThisThread()
{
    struct ThreadShare
    {
        ThreadShare()
        {
            curlGlobalInit();
            share = curl_share_init();
            if (!share)
                return;
            for (const curl_lock_data data :
                 {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
                curl_share_setopt(share, CURLSHOPT_SHARE, data);
        }
        ~ThreadShare()
        {
            if (share)
                curl_share_cleanup(share);
        }
        CURLSH *share = nullptr;
    };
    thread_local ThreadShare threadShare;
    return threadShare.share;
}

CurlEasy CurlEasy::make()
{
    curlGlobalInit();
    return CurlEasy(curl_easy_init());
}

CurlEasy &CurlEasy::operator=(CurlEasy &&other) noexcept
{
    if (this != &other) {
        reset();
        m_handle = other.release();
    }
    return *this;
}

void CurlEasy::reset()
{
    if (m_handle)
        curl_easy_cleanup(std::exchange(m_handle, nullptr));
}

CURL *CurlEasy::release()
{
    return std::exchange(m_handle, nullptr);
}

QvCurlSlist::QvCurlSlist(const QStringList &lines)
{
    for (const QString &line : lines) {
        curl_slist *grown = curl_slist_append(m_list, line.toUtf8().constData());
        if (!grown)
            break;
        m_list = grown;
    }
}

QvCurlSlist::~QvCurlSlist()
{
    curl_slist_free_all(m_list);
}

QvCurlSlist::QvCurlSlist(QvCurlSlist &&other) noexcept
    : m_list(std::exchange(other.m_list, nullptr))
{}

QvCurlSlist &QvCurlSlist::operator=(QvCurlSlist &&other) noexcept
{
    if (this != &other) {
        curl_slist_free_all(m_list);
        m_list = std::exchange(other.m_list, nullptr);
    }
    return *this;
}

QvCurlMime::~QvCurlMime()
{
    curl_mime_free(m_mime);
}

QvCurlMime::QvCurlMime(QvCurlMime &&other) noexcept : m_mime(std::exchange(other.m_mime, nullptr))
{}

QvCurlMime &QvCurlMime::operator=(QvCurlMime &&other) noexcept
{
    if (this != &other) {
        curl_mime_free(m_mime);
        m_mime = std::exchange(other.m_mime, nullptr);
    }
    return *this;
}

CURLcode curlSetOption(CURL *curl, CURLoption option, const char *text)
{
    return curl_easy_setopt(curl, option, text);
}

CURLcode curlSetOption(CURL *curl, CURLoption option, const QString &text)
{
    // libcurl copies every text option at the call except POSTFIELDS, which is never set here.
    return curl_easy_setopt(curl, option, text.toUtf8().constData());
}

CURLcode curlSetOption(CURL *curl, CURLoption option, long value)
{
    return curl_easy_setopt(curl, option, value);
}

CURLcode curlSetOption(CURL *curl, CURLoption option, void *data)
{
    return curl_easy_setopt(curl, option, data);
}

CURLcode curlSetOption(CURL *curl, CURLoption option, curl_slist *list)
{
    return curl_easy_setopt(curl, option, list);
}

CURLcode curlSetOption(CURL *curl, CURLoption option, curl_mime *mime)
{
    return curl_easy_setopt(curl, option, mime);
}

CURLcode curlSetOffset(CURL *curl, CURLoption option, curl_off_t value)
{
    return curl_easy_setopt(curl, option, value);
}

CURLcode curlSetHeaderFunction(CURL *curl, curl_write_callback callback)
{
    return curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, callback);
}

CURLcode curlSetProgressFunction(CURL *curl, curl_xferinfo_callback callback)
{
    return curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, callback);
}

CURLcode curlSetDebugFunction(CURL *curl, curl_debug_callback callback)
{
    return curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, callback);
}

CURLcode curlSetReadFunction(CURL *curl, curl_read_callback callback)
{
    return curl_easy_setopt(curl, CURLOPT_READFUNCTION, callback);
}

CURLcode curlSetSeekFunction(CURL *curl, curl_seek_callback callback)
{
    return curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, callback);
}

CURLcode curlSetPostRedirect(CURL *curl, bool keepPost)
{
    return curl_easy_setopt(curl, CURLOPT_POSTREDIR, keepPost ? long(CURL_REDIR_POST_ALL) : 0L);
}

CURLcode curlGetInfo(CURL *curl, CURLINFO info, long *result)
{
    return curl_easy_getinfo(curl, info, result);
}

CURLcode curlGetInfo(CURL *curl, CURLINFO info, double *result)
{
    return curl_easy_getinfo(curl, info, result);
}

CURLcode curlGetInfo(CURL *curl, CURLINFO info, curl_slist **result)
{
    return curl_easy_getinfo(curl, info, result);
}

std::optional<QString> curlInfoString(CURL *curl, CURLINFO info)
{
    const char *text = "";
    curl_easy_getinfo(curl, info, &text);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

QvCurlError makeCurlError(CURLcode code)
{
    return QvCurlError(std::uint32_t(code), QString::fromUtf8(curl_easy_strerror(code)));
}

} // namespace ulvo
