// Fire-and-forget HTTP POSTs for the usage statistics: libcurl on one worker
// thread with one reused handle, so the caller (the frame) never waits for the
// network. HTTPS is verified (certificate and host); plain HTTP goes only to a
// loopback address, where the tests' own server listens.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The statistics' base address: $MIREL_STATS_URL when set, else the built-in one.
// Empty means statistics are off.
std::string GetStatisticsBaseUrl(const std::string& builtIn);
// True for "https://..." and for "http://" to 127.0.0.1, ::1 or localhost.
bool IsAllowedStatisticsUrl(const std::string& url);

class CHttpPoster
{
public:
    // Seconds on some steady clock; tests give a scripted one.
    using Clock = std::function<double()>;

    static constexpr std::size_t kQueueLimit = 64;
    static constexpr double kFlushLimitSeconds = 2.0;

    // baseUrl: scheme, host and optional port and path ("https://host/" or
    // "https://host/sub"); each post goes to baseUrl + "/" + object name.
    // headers: lines "Name: value". An extra authority for the server's
    // certificate comes from $MIREL_STATS_CAINFO.
    CHttpPoster(const std::string& baseUrl, std::vector<std::string> headers, std::string referer,
        Clock clock = Clock());
    // Waits at most kFlushLimitSeconds on the clock for the queued posts, then
    // abandons the rest.
    ~CHttpPoster();
    CHttpPoster(const CHttpPoster&) = delete;
    CHttpPoster& operator=(const CHttpPoster&) = delete;

    // Queues the post; false when it was dropped (queue full, or an address
    // that is not allowed).
    bool Post(const std::string& objectName, const std::string& body);

    // Posts finished (sent or failed), for tests.
    std::size_t GetFinishedCount() const;

private:
    struct CPost
    {
        std::string m_Url;
        std::string m_Body;
    };

    void Run();
    bool Transfer(void* pMulti, void* pEasy, const CPost& post);

    std::string m_BaseUrl;
    std::vector<std::string> m_Headers;
    std::string m_Referer;
    std::string m_CaInfo;
    Clock m_Clock;
    bool m_bAllowed = false;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<CPost> m_Queue;
    bool m_bBusy = false;
    bool m_bStopping = false;
    bool m_bAbandon = false;
    std::size_t m_nFinished = 0;
    // curl's multi handle, so the destructor can wake a transfer that waits.
    void* m_pMulti = nullptr;
    std::thread m_Thread;
};
