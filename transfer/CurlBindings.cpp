/*
 * Wraps libcurl's C calls in owning types and typed functions, and keeps one share and one spare
 * easy handle per thread. A transfer takes a lease, which moves the spare handle out of the
 * thread's state or makes a new one, and sets its options through the setters while a
 * CurlOptionCheck remembers the first refusal. When the lease ends, its destructor clears the
 * handle and puts it back if the slot is free. Creating either the share or a handle first goes
 * through curlGlobalInit, so no caller has to initialise libcurl itself.
 */
#include "transfer/CurlBindings.h"

#include <type_traits>
#include <utility>

namespace ulvo {

// The long getters also receive byte counts. On a target where long has 32 bits and curl_off_t 64,
// libcurl would write past the caller's variable, so the build stops here instead.
static_assert(std::is_same_v<curl_off_t, long>, "the long entry points carry curl_off_t values");

CURLcode curlGlobalInit()
{
    // The language runs a static local's initialiser once, and other threads that arrive meanwhile
    // wait for it. A failure is remembered too: it is returned on each later call and not retried.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    return result;
}

namespace {

// What libcurl keeps for the calling thread's transfers. The kept handle is cleaned up first,
// while the share it is attached to still exists.
struct ThreadCurl
{
    ThreadCurl()
    {
        if (curlGlobalInit() != CURLE_OK)
            return;
        share = curl_share_init();
        if (!share)
            return;
        for (const curl_lock_data data :
             {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
            // A share without all three would reuse less than it claims: the thread's
            // transfers then share nothing, which is still correct, only slower.
            if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
                // The member becomes null before the cleanup, so the destructor does not free the
                // share again and curlShareForThisThread reports that there is none.
                curl_share_cleanup(std::exchange(share, nullptr));
                return;
            }
        }
    }
    ~ThreadCurl()
    {
        // Members are destroyed only after this body has run. Without the explicit reset the
        // handle would still be attached when the share is cleaned up, and libcurl refuses to free
        // a share that is in use.
        kept.reset();
        if (share)
            curl_share_cleanup(share);
    }
    ThreadCurl(const ThreadCurl &) = delete;
    ThreadCurl &operator=(const ThreadCurl &) = delete;

    CURLSH *share = nullptr;
    CurlEasy kept;
};

ThreadCurl &threadCurl()
{
    // Built at the thread's first use and destroyed when the thread ends, so no lock is needed
    // around it.
    thread_local ThreadCurl state;
    return state;
}

} // namespace

CURLSH *curlShareForThisThread()
{
    return threadCurl().share;
}

CurlEasyLease CurlEasyLease::forThisThread()
{
    ThreadCurl &state = threadCurl();
    // Moving the handle out leaves `kept` null, and that is the only mark that it is lent. A
    // second lease taken on the same thread meanwhile finds null and makes its own handle.
    if (!state.kept.isNull())
        return CurlEasyLease(std::move(state.kept));
    return CurlEasyLease(CurlEasy::make());
}

CurlEasyLease::~CurlEasyLease()
{
    if (m_easy.isNull())
        return;
    CURL *curl = m_easy.get();
    // Without the engine libcurl drops the cookies it holds and the files it was still to read.
    if (!curlSetOption(curl, CURLOPT_COOKIEFILE, static_cast<const char *>(nullptr))) {
        m_easy.reset();
        return;
    }
    // The reset restores options but keeps cookies, which is why the engine had to be switched off
    // separately above.
    curl_easy_reset(curl);
    // libcurl refuses a new receive buffer size while the handle still holds the buffer of a
    // transfer that failed before its end (a redirect to a refused scheme, for one): such a handle
    // would refuse the next transfer's setting, so it is not kept.
    if (!curlSetOption(curl, CURLOPT_BUFFERSIZE, long(CURL_MAX_WRITE_SIZE))) {
        m_easy.reset();
        return;
    }
    // The slot takes one handle. If two leases overlapped, the first to end fills it, and the
    // other's handle is cleaned up by the destructor of m_easy.
    ThreadCurl &state = threadCurl();
    if (state.kept.isNull())
        state.kept = std::move(m_easy);
}

// Call this before the lease ends when the cookies must reach the file: the destructor drops them
// without writing. A null lease does nothing.
void CurlEasyLease::flushCookies()
{
    if (!m_easy.isNull())
        (void)curlSetOption(m_easy.get(), CURLOPT_COOKIELIST, "FLUSH");
}

CurlEasy CurlEasy::make()
{
    if (curlGlobalInit() != CURLE_OK)
        return CurlEasy();
    return CurlEasy(curl_easy_init());
}

CurlEasy &CurlEasy::operator=(CurlEasy &&other) noexcept
{
    // Assigning a handle to itself would otherwise clean it up and then keep nothing. Releasing
    // `other` leaves exactly one owner.
    if (this != &other) {
        reset();
        m_handle = other.release();
    }
    return *this;
}

void CurlEasy::reset()
{
    // Nulling the member makes a second reset, or the destructor after a reset, do nothing.
    if (m_handle)
        curl_easy_cleanup(std::exchange(m_handle, nullptr));
}

CURL *CurlEasy::release()
{
    return std::exchange(m_handle, nullptr);
}

Result<QvCurlSlist, QvCurlError> QvCurlSlist::make(const QStringList &lines)
{
    QvCurlSlist list;
    for (const QString &line : lines) {
        // The first append starts from null and creates the list. On failure libcurl leaves the
        // existing list untouched, so `list` still owns it and frees the partial list on the early
        // return. The UTF-8 temporary lives until the call has returned, which is long enough
        // because libcurl copies the text.
        curl_slist *grown = curl_slist_append(list.m_list, line.toUtf8().constData());
        if (!grown)
            return QvCurlError(CURLE_OUT_OF_MEMORY,
                               QStringLiteral("The header list cannot be built: ") +
                                   QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
        list.m_list = grown;
    }
    return list;
}

QvCurlSlist::~QvCurlSlist()
{
    // libcurl accepts null here, so an empty or moved-from list needs no check.
    curl_slist_free_all(m_list);
}

QvCurlSlist::QvCurlSlist(QvCurlSlist &&other) noexcept
    : m_list(std::exchange(other.m_list, nullptr))
{}

QvCurlSlist &QvCurlSlist::operator=(QvCurlSlist &&other) noexcept
{
    // Without this test, self-assignment would free the list and then take over the dangling
    // pointer.
    if (this != &other) {
        curl_slist_free_all(m_list);
        m_list = std::exchange(other.m_list, nullptr);
    }
    return *this;
}

QvCurlMime::~QvCurlMime()
{
    // A null structure is accepted, as after a move.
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

// The name comes from libcurl's own option table. An option the running library does not know is
// shown by its number instead.
QString CurlOptionResult::optionName() const
{
    // libcurl names its options without the prefix of their C constants.
    if (const curl_easyoption *known = curl_easy_option_by_id(m_option))
        return QStringLiteral("CURLOPT_") + QString::fromUtf8(known->name);
    return QStringLiteral("libcurl option %1").arg(int(m_option));
}

QvCurlError CurlOptionResult::error() const
{
    return QvCurlError(std::uint32_t(m_code),
                       QStringLiteral("libcurl refused %1: %2")
                           .arg(optionName(), QString::fromUtf8(curl_easy_strerror(m_code))));
}

void CurlOptionCheck::require(const CurlOptionResult &result)
{
    // Later refusals are ignored, as they may only follow from the first. The option calls
    // themselves are not stopped: each has already been made when its result arrives here, so the
    // caller must read failure() before it starts the transfer.
    if (!result && !m_failure)
        m_failure = result.error();
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, const char *text)
{
    return {option, curl_easy_setopt(curl, option, text)};
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, const QString &text)
{
    // libcurl copies every text option at the call except POSTFIELDS, which is never set here.
    return {option, curl_easy_setopt(curl, option, text.toUtf8().constData())};
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, long value)
{
    return {option, curl_easy_setopt(curl, option, value)};
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, void *data)
{
    return {option, curl_easy_setopt(curl, option, data)};
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, curl_slist *list)
{
    return {option, curl_easy_setopt(curl, option, list)};
}

CurlOptionResult curlSetOption(CURL *curl, CURLoption option, curl_mime *mime)
{
    return {option, curl_easy_setopt(curl, option, mime)};
}

// This has its own name because curl_off_t is long here: as an overload of curlSetOption it would
// have the same signature as the long one.
CurlOptionResult curlSetOffset(CURL *curl, CURLoption option, curl_off_t value)
{
    return {option, curl_easy_setopt(curl, option, value)};
}

// The exact callback type in the signature makes the compiler reject a function of another shape,
// which a variadic argument would let through. The same holds for the callback setters below.
CurlOptionResult curlSetHeaderFunction(CURL *curl, curl_write_callback callback)
{
    return {CURLOPT_HEADERFUNCTION, curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, callback)};
}

CurlOptionResult curlSetProgressFunction(CURL *curl, curl_xferinfo_callback callback)
{
    return {CURLOPT_XFERINFOFUNCTION, curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, callback)};
}

CurlOptionResult curlSetDebugFunction(CURL *curl, curl_debug_callback callback)
{
    return {CURLOPT_DEBUGFUNCTION, curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, callback)};
}

CurlOptionResult curlSetReadFunction(CURL *curl, curl_read_callback callback)
{
    return {CURLOPT_READFUNCTION, curl_easy_setopt(curl, CURLOPT_READFUNCTION, callback)};
}

CurlOptionResult curlSetSeekFunction(CURL *curl, curl_seek_callback callback)
{
    return {CURLOPT_SEEKFUNCTION, curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, callback)};
}

CurlOptionResult curlSetPrereqFunction(CURL *curl, curl_prereq_callback callback)
{
    return {CURLOPT_PREREQFUNCTION, curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, callback)};
}

CurlOptionResult curlSetPostRedirect(CURL *curl, bool keepPost)
{
    // Both branches are long, since that is what libcurl reads for this option.
    return {CURLOPT_POSTREDIR,
            curl_easy_setopt(curl, CURLOPT_POSTREDIR, keepPost ? long(CURL_REDIR_POST_ALL) : 0L)};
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
    // The preset is what a failed call leaves behind, so a failure gives the empty text and only a
    // null written by libcurl gives none.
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
