/*
 * Sends usage statistics as HTTP POSTs from one background worker. The constructor checks the base
 * address and starts the worker thread only when it passes. Post appends to a bounded queue under
 * m_Mutex and wakes the worker through m_Changed; Run takes one post at a time and hands it to
 * Transfer, which drives one reused curl easy handle through a multi handle so a wait can be
 * interrupted. The destructor sets m_bStopping, gives the queue a bounded time to drain, then sets
 * m_bAbandon and wakes curl so the worker leaves its transfer before the join.
 */
#include "http.h"

#include "crash.h"
#include "diag.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>

namespace
{
// Passed to curl as long, the type its timeout options take; the total limit includes the connect
// time.
constexpr long kConnectTimeoutSeconds = 5;
constexpr long kTotalTimeoutSeconds = 10;

// The host part of "scheme://[user@]host[:port][/path]", brackets of an IPv6
// address removed; empty when there is none.
std::string HostOf(const std::string& url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return std::string();
    std::size_t start = schemeEnd + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    // Without a port, find gives npos and substr keeps the whole authority.
    return authority.substr(0, authority.find(':'));
}

// Returning the full byte count tells curl the response body was consumed; returning less would
// end the transfer with a write error.
size_t DiscardResponse(char*, size_t size, size_t count, void*)
{
    return size * count;
}

double SteadySeconds()
{
    // Default clock for the flush limit; a steady clock is unaffected by changes to the wall
    // clock.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// curl_global_init is not thread-safe: done once, before any worker starts.
void InitCurlOnce()
{
    // A function-local static is initialized exactly once, even when posters are built on several
    // threads at the same time.
    static const bool s_bDone = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)s_bDone;
}
} // namespace

std::string GetStatisticsBaseUrl(const std::string& builtIn)
{
    // A set but empty variable still wins and gives "", which the header describes as statistics
    // off.
    const char* pUrl = std::getenv("MIREL_STATS_URL");
    return pUrl ? std::string(pUrl) : builtIn;
}

bool IsAllowedStatisticsUrl(const std::string& url)
{
    const std::string host = HostOf(url);
    // An empty URL, or one without "://", has no host and is refused.
    if (host.empty())
        return false;
    if (url.compare(0, 8, "https://") == 0)
        return true;
    // The machine id must not travel in the clear: plain HTTP stays on this machine.
    return url.compare(0, 7, "http://") == 0 && (host == "127.0.0.1" || host == "::1" || host == "localhost");
}

CHttpPoster::CHttpPoster(const std::string& baseUrl, std::vector<std::string> headers, std::string referer, Clock clock)
    : m_BaseUrl(baseUrl), m_Headers(std::move(headers)), m_Referer(std::move(referer)),
      m_Clock(clock ? std::move(clock) : Clock(SteadySeconds))
{
    while (!m_BaseUrl.empty() && m_BaseUrl.back() == '/')
        m_BaseUrl.pop_back();
    m_bAllowed = IsAllowedStatisticsUrl(m_BaseUrl);
    // A refused address starts no thread: Post returns false, and the destructor finds nothing to
    // join.
    if (!m_bAllowed) {
        PlatformLog("Statistics address refused (HTTPS, or HTTP to this machine only): " + m_BaseUrl);
        return;
    }
    if (const char* pCaInfo = std::getenv("MIREL_STATS_CAINFO"))
        m_CaInfo = pCaInfo;
    InitCurlOnce();
    // Started last, once every member that Run reads has been set.
    m_Thread = std::thread([this] {
        const CThreadSignalStack signalStack;
        Run();
    });
}

CHttpPoster::~CHttpPoster()
{
    if (!m_Thread.joinable())
        return;
    const double start = m_Clock();
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_bStopping = true;
    m_Changed.notify_all();
    // The last hits (the session's end) get a short while; a server that does
    // not answer must not hold up the exit.
    while ((!m_Queue.empty() || m_bBusy) && m_Clock() - start < kFlushLimitSeconds)
        m_Changed.wait_for(lock, std::chrono::milliseconds(20));
    // The 20 ms waits above recheck m_Clock, so a scripted test clock ends the flush as well as
    // real time can. From here the worker takes no more posts, and a running transfer sees
    // m_bAbandon at its next check.
    m_bAbandon = true;
    m_Queue.clear();
    // The wakeup cuts short the worker's poll of up to one second. Run nulls m_pMulti before
    // freeing the handle, so a freed handle is never woken.
    if (m_pMulti)
        curl_multi_wakeup(static_cast<CURLM*>(m_pMulti));
    lock.unlock();
    m_Thread.join();
}

bool CHttpPoster::Post(const std::string& objectName, const std::string& body)
{
    if (!m_bAllowed)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // At kQueueLimit (64) waiting posts, new ones are dropped until the worker takes one.
    if (m_bStopping || m_Queue.size() >= kQueueLimit)
        return false;
    m_Queue.push_back({m_BaseUrl + "/" + objectName, body});
    m_Changed.notify_all();
    return true;
}

std::size_t CHttpPoster::GetFinishedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nFinished;
}

void CHttpPoster::Run()
{
    CURLM* pMulti = curl_multi_init();
    CURL* pEasy = curl_easy_init();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_pMulti = pMulti;
    }
    for (;;) {
        CPost post;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Cleared and announced on each turn so the destructor's flush wait sees progress.
            m_bBusy = false;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_bStopping; });
            // An empty queue after the wait means m_bStopping is set, so the worker ends;
            // m_bAbandon ends it even with posts left.
            if (m_Queue.empty() || m_bAbandon)
                break;
            post = std::move(m_Queue.front());
            m_Queue.pop_front();
            m_bBusy = true;
        }
        // If curl could not create its handles, posts are still taken and counted, but never sent.
        if (pMulti && pEasy)
            Transfer(pMulti, pEasy, post);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Counted whatever Transfer returned.
        ++m_nFinished;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Cleared under the lock before cleanup, so the destructor never wakes a multi handle that
        // is being freed.
        m_pMulti = nullptr;
        m_bBusy = false;
        m_Changed.notify_all();
    }
    if (pEasy)
        curl_easy_cleanup(pEasy);
    if (pMulti)
        curl_multi_cleanup(pMulti);
}

bool CHttpPoster::Transfer(void* pMultiHandle, void* pEasyHandle, const CPost& post)
{
    CURLM* pMulti = static_cast<CURLM*>(pMultiHandle);
    CURL* pEasy = static_cast<CURL*>(pEasyHandle);
    // The list is built for each post and freed only after the handle is removed, because the easy
    // handle refers to it while the transfer runs.
    curl_slist* pHeaders = nullptr;
    for (const std::string& header : m_Headers)
        pHeaders = curl_slist_append(pHeaders, header.c_str());
    // An empty User-Agent header, and no "Expect: 100-continue" wait.
    pHeaders = curl_slist_append(pHeaders, "User-Agent;");
    pHeaders = curl_slist_append(pHeaders, "Expect:");

    curl_easy_setopt(pEasy, CURLOPT_URL, post.m_Url.c_str());
    curl_easy_setopt(pEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed; a 3xx answer ends up as false below, since only 2xx counts.
    curl_easy_setopt(pEasy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(pEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pEasy, CURLOPT_POST, 1L);
    // curl does not copy POSTFIELDS, so the body must outlive the transfer; Run's post does.
    curl_easy_setopt(pEasy, CURLOPT_POSTFIELDS, post.m_Body.data());
    curl_easy_setopt(pEasy, CURLOPT_POSTFIELDSIZE, static_cast<long>(post.m_Body.size()));
    curl_easy_setopt(pEasy, CURLOPT_HTTPHEADER, pHeaders);
    curl_easy_setopt(pEasy, CURLOPT_REFERER, m_Referer.c_str());
    curl_easy_setopt(pEasy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(pEasy, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(pEasy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pEasy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(pEasy, CURLOPT_WRITEFUNCTION, DiscardResponse);
    // curl resolves names on a thread of its own and, when a transfer is
    // removed before the name server answered, waits for that thread: as long
    // as the system's resolver settings allow (10 s and more). This leaves the
    // thread behind instead, so the exit's flush limit holds.
    curl_easy_setopt(pEasy, CURLOPT_QUICK_EXIT, 1L);
    if (!m_CaInfo.empty())
        curl_easy_setopt(pEasy, CURLOPT_CAINFO, m_CaInfo.c_str());

    // A multi handle lets the loop below check m_bAbandon between waits, which a blocking easy
    // perform would not allow.
    curl_multi_add_handle(pMulti, pEasy);
    CURLcode result = CURLE_OK;
    bool bDone = false;
    bool bAbandoned = false;
    while (!bDone) {
        int running = 0;
        if (curl_multi_perform(pMulti, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Reads every pending message; the CURLMSG_DONE one carries the transfer's result.
        while (CURLMsg* pMessage = curl_multi_info_read(pMulti, &queued)) {
            if (pMessage->msg == CURLMSG_DONE) {
                result = pMessage->data.result;
                bDone = true;
            }
        }
        if (bDone)
            break;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_bAbandon) {
                bAbandoned = true;
                break;
            }
        }
        // Waits up to 1000 ms for activity; curl_multi_wakeup from the destructor ends the wait
        // early.
        curl_multi_poll(pMulti, nullptr, 0, 1000, nullptr);
    }
    // Removed on every path so the same easy handle can be added again for the next post.
    curl_multi_remove_handle(pMulti, pEasy);
    curl_slist_free_all(pHeaders);

    if (bAbandoned) {
        PlatformLog("Statistics: hit abandoned at exit");
        return false;
    }
    if (result != CURLE_OK) {
        PlatformLog(std::string("Statistics: hit lost: ") + curl_easy_strerror(result));
        return false;
    }
    long status = 0;
    curl_easy_getinfo(pEasy, CURLINFO_RESPONSE_CODE, &status);
    PlatformLog("Statistics: request complete: HTTP " + std::to_string(status));
    // Only 2xx counts as delivered: a 302 or a 500 returns false.
    return status >= 200 && status < 300;
}
