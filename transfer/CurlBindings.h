#pragma once

#include "base/Result.h"
#include "graph/QvCurlError.h"

#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace ulvo {

// libcurl's option and information calls take their value as a variadic argument whose C type
// depends on the option; passing an int where libcurl reads a long is undefined behaviour that
// no compiler reports. Every call goes through these typed entry points instead, one per C type,
// so each option receives exactly the type libcurl reads for it. Every setter returns a
// CurlOptionResult that must be looked at: an option libcurl refuses (an unknown protocol name,
// a negative time-out, a text past libcurl's length limit) would otherwise leave the transfer
// running without it, and for the protocol limits that means without a safety rail.
//
// Everything here runs on the thread of the transfer; nothing keeps state except the one-time
// global initialisation and, per thread, the share and the kept handle.

// curl_global_init is not safe while another thread uses libcurl, so it runs once per process
// (the first transfer pays for it) and libcurl's global state is never torn down. Every call
// returns the code of that one initialisation.
CURLcode curlGlobalInit();

// The connection cache, name lookups and TLS sessions that the transfers of the calling thread
// share, so consecutive transfers to one server reuse its connection. One per thread: libcurl
// cannot share a connection cache between threads safely, and a project's transfers all run on
// its runner's thread. Released when the thread ends; null when libcurl cannot make one.
CURLSH *curlShareForThisThread();

// Owns one easy handle; curl_easy_cleanup when released.
class CurlEasy
{
public:
    // A new handle from curl_easy_init; isNull() when libcurl could not be initialised or could
    // not make one.
    static CurlEasy make();

    CurlEasy() = default;
    ~CurlEasy() { reset(); }
    CurlEasy(CurlEasy &&other) noexcept : m_handle(other.release()) {}
    CurlEasy &operator=(CurlEasy &&other) noexcept;
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *get() const { return m_handle; }
    bool isNull() const { return m_handle == nullptr; }
    // Cleans the handle up now.
    void reset();

private:
    explicit CurlEasy(CURL *handle) : m_handle(handle) {}
    CURL *release();

    CURL *m_handle = nullptr;
};

// The calling thread's easy handle, lent to one transfer. Making and cleaning up a handle (and
// the multi handle libcurl keeps inside it) for every transfer costs as much as a small transfer
// itself, so each thread keeps one between its transfers.
//
// When the lease ends, the handle goes back as a new one would be: its cookie engine is switched
// off with its cookies and the list of files to read them from (nothing is written; see
// flushCookies) and every option returns to its default, so nothing of the last transfer's
// options, callbacks or cookies reaches the next. What libcurl keeps across a reset (name
// lookups, connections, TLS sessions) lives in the thread's share anyway. The lease ends before
// anything its options point at goes, so it is declared after all of it.
class CurlEasyLease
{
public:
    // The kept handle, or a handle of its own while the kept one is lent out; isNull() when
    // libcurl cannot make one.
    static CurlEasyLease forThisThread();

    ~CurlEasyLease();
    CurlEasyLease(const CurlEasyLease &) = delete;
    CurlEasyLease &operator=(const CurlEasyLease &) = delete;

    CURL *get() const { return m_easy.get(); }
    bool isNull() const { return m_easy.isNull(); }
    // Writes the cookie jar (CURLOPT_COOKIEJAR) now, as cleaning the handle up would.
    void flushCookies();

private:
    explicit CurlEasyLease(CurlEasy easy) : m_easy(std::move(easy)) {}

    CurlEasy m_easy;
};

// Owns one libcurl header list (curl_slist_free_all when released). libcurl reads the list in
// place during the whole transfer, so it must outlive curl_easy_perform.
class QvCurlSlist
{
public:
    QvCurlSlist() = default;
    // Appends every line in order (libcurl copies each); an empty input gives no list. Fails
    // when libcurl cannot copy a line: a list short of a header must not be sent.
    static Result<QvCurlSlist, QvCurlError> make(const QStringList &lines);
    ~QvCurlSlist();
    QvCurlSlist(QvCurlSlist &&other) noexcept;
    QvCurlSlist &operator=(QvCurlSlist &&other) noexcept;
    QvCurlSlist(const QvCurlSlist &) = delete;
    QvCurlSlist &operator=(const QvCurlSlist &) = delete;

    curl_slist *rawSlist() const { return m_list; }

private:
    curl_slist *m_list = nullptr;
};

// Owns one MIME structure (curl_mime_free when released). The easy handle points at it until
// the handle is cleaned up or reset, so its owner must outlive the handle's lease.
class QvCurlMime
{
public:
    QvCurlMime() = default;
    explicit QvCurlMime(curl_mime *mime) : m_mime(mime) {}
    ~QvCurlMime();
    QvCurlMime(QvCurlMime &&other) noexcept;
    QvCurlMime &operator=(QvCurlMime &&other) noexcept;
    QvCurlMime(const QvCurlMime &) = delete;
    QvCurlMime &operator=(const QvCurlMime &) = delete;

    curl_mime *get() const { return m_mime; }

private:
    curl_mime *m_mime = nullptr;
};

// What libcurl answered to one option: its code, and the option, so that a refusal names it.
class [[nodiscard]] CurlOptionResult
{
public:
    CurlOptionResult(CURLoption option, CURLcode code) : m_option(option), m_code(code) {}

    bool ok() const { return m_code == CURLE_OK; }
    explicit operator bool() const { return ok(); }
    CURLoption option() const { return m_option; }
    CURLcode code() const { return m_code; }
    // libcurl's own name of the option, "CURLOPT_TIMEOUT" for instance.
    QString optionName() const;
    // The error a refusal fails the transfer with: libcurl's code, and a text that names the
    // option before libcurl's words for the code.
    QvCurlError error() const;

private:
    CURLoption m_option;
    CURLcode m_code;
};

// Keeps the first refusal of a run of option calls, so that a transfer is set up as one list
// of options and fails, before anything is sent, with the first one libcurl did not take.
class CurlOptionCheck
{
public:
    void require(const CurlOptionResult &result);
    // The first refusal's error; none while every option was taken.
    const std::optional<QvCurlError> &failure() const { return m_failure; }

private:
    std::optional<QvCurlError> m_failure;
};

// Option setters, one per C value type.
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, const char *text);
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, const QString &text);
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, long value);
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, void *data);
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, curl_slist *list);
CurlOptionResult curlSetOption(CURL *curl, CURLoption option, curl_mime *mime);
// The *_LARGE options read a curl_off_t.
CurlOptionResult curlSetOffset(CURL *curl, CURLoption option, curl_off_t value);
CurlOptionResult curlSetHeaderFunction(CURL *curl, curl_write_callback callback);
CurlOptionResult curlSetProgressFunction(CURL *curl, curl_xferinfo_callback callback);
CurlOptionResult curlSetDebugFunction(CURL *curl, curl_debug_callback callback);
CurlOptionResult curlSetReadFunction(CURL *curl, curl_read_callback callback);
CurlOptionResult curlSetSeekFunction(CURL *curl, curl_seek_callback callback);
// Called before each request of the transfer is sent, redirects included.
CurlOptionResult curlSetPrereqFunction(CURL *curl, curl_prereq_callback callback);
// CURLOPT_POSTREDIR: keep POST on 301, 302 and 303 (CURL_REDIR_POST_ALL) or follow HTTP.
CurlOptionResult curlSetPostRedirect(CURL *curl, bool keepPost);

// Information getters; the caller pre-sets the result, which stands when libcurl writes nothing.
// Also the *_T byte counts: curl_off_t is long on the targets we build for.
CURLcode curlGetInfo(CURL *curl, CURLINFO info, long *result);
CURLcode curlGetInfo(CURL *curl, CURLINFO info, double *result);
// A list the caller frees with curl_slist_free_all (CURLINFO_COOKIELIST).
CURLcode curlGetInfo(CURL *curl, CURLINFO info, curl_slist **result);
// A text information: the empty text when libcurl fills nothing, none when it reports the value
// as missing (the content type of a response without one).
std::optional<QString> curlInfoString(CURL *curl, CURLINFO info);

// The error of a failed transfer: the code and libcurl's text for it.
QvCurlError makeCurlError(CURLcode code);

} // namespace ulvo
