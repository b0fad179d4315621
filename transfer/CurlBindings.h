#pragma once

#include "graph/QvCurlError.h"

#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <cstdint>
#include <optional>

namespace ulvo {

// libcurl's option and information calls take their value as a variadic argument whose C type
// depends on the option; passing an int where libcurl reads a long is undefined behaviour that
// no compiler reports. Every call goes through these typed entry points instead, one per C type,
// so each option receives exactly the type libcurl reads for it. Results are returned for the
// callers that care; an option libcurl refuses is simply not in force.
//
// Everything here runs on the thread of the transfer; nothing keeps state except the one-time
// global initialisation.

// curl_global_init is not safe while another thread uses libcurl, so it runs once per process
// (the first transfer pays for it) and libcurl's global state is never torn down.
void curlGlobalInit();

// The connection cache, name lookups and TLS sessions that the transfers of the calling thread
// share, so consecutive transfers to one server reuse its connection. One per thread: libcurl
// cannot share a connection cache between threads safely, and a project's transfers all run on
// its runner's thread. Released when the thread ends; null when libcurl cannot make one.
CURLSH *curlShareForThisThread();

// Owns one easy handle; curl_easy_cleanup when released (libcurl writes its cookie jar then).
class CurlEasy
{
public:
    // A new handle from curl_easy_init; isNull() when libcurl could not make one.
    static CurlEasy make();

    CurlEasy() = default;
    ~CurlEasy() { reset(); }
    CurlEasy(CurlEasy &&other) noexcept : m_handle(other.release()) {}
    CurlEasy &operator=(CurlEasy &&other) noexcept;
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *get() const { return m_handle; }
    bool isNull() const { return m_handle == nullptr; }
    // Cleans the handle up now (the cookie jar is written here).
    void reset();

private:
    explicit CurlEasy(CURL *handle) : m_handle(handle) {}
    CURL *release();

    CURL *m_handle = nullptr;
};

// Owns one libcurl header list (curl_slist_free_all when released). libcurl reads the list in
// place during the whole transfer, so it must outlive curl_easy_perform.
class QvCurlSlist
{
public:
    QvCurlSlist() = default;
    // Appends every line in order (libcurl copies each); an empty input gives no list.
    explicit QvCurlSlist(const QStringList &lines);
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
// the handle has been cleaned up, so its owner must outlive the handle's transfer.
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

// Option setters, one per C value type.
CURLcode curlSetOption(CURL *curl, CURLoption option, const char *text);
CURLcode curlSetOption(CURL *curl, CURLoption option, const QString &text);
CURLcode curlSetOption(CURL *curl, CURLoption option, long value);
CURLcode curlSetOption(CURL *curl, CURLoption option, void *data);
CURLcode curlSetOption(CURL *curl, CURLoption option, curl_slist *list);
CURLcode curlSetOption(CURL *curl, CURLoption option, curl_mime *mime);
// The *_LARGE options read a curl_off_t.
CURLcode curlSetOffset(CURL *curl, CURLoption option, curl_off_t value);
CURLcode curlSetHeaderFunction(CURL *curl, curl_write_callback callback);
CURLcode curlSetProgressFunction(CURL *curl, curl_xferinfo_callback callback);
CURLcode curlSetDebugFunction(CURL *curl, curl_debug_callback callback);
CURLcode curlSetReadFunction(CURL *curl, curl_read_callback callback);
CURLcode curlSetSeekFunction(CURL *curl, curl_seek_callback callback);
// CURLOPT_POSTREDIR: keep POST on 301, 302 and 303 (CURL_REDIR_POST_ALL) or follow HTTP.
CURLcode curlSetPostRedirect(CURL *curl, bool keepPost);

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
