// Statistics posts against the tests' own server on 127.0.0.1: what arrives,
// what is refused, and that a server that never answers costs nothing but the hit.
#include "platform/http.h"
#include "platform/process.h"

#include "StatsServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <netdb.h>

namespace
{
// The name server of this test binary, standing in for the system's: names
// under ".never-answers.test" wait for an answer that does not come (until the
// test lets them go, or a minute passes), names under ".answers.test" are this
// machine, every other name goes to the real resolver. Tests never ask a real
// name server.
std::mutex g_NameServerMutex;
std::condition_variable g_NameServerReleased;
bool g_bNameServerReleased = false;
int g_nStalledNames = 0;

bool EndsWith(const char* pName, const char* pEnd)
{
    const std::size_t length = std::strlen(pName);
    const std::size_t endLength = std::strlen(pEnd);
    return length >= endLength && std::strcmp(pName + length - endLength, pEnd) == 0;
}

// Lookups that wait on the name server now.
int StalledNames()
{
    std::lock_guard<std::mutex> lock(g_NameServerMutex);
    return g_nStalledNames;
}

// Until more than count lookups wait on the name server (a minute at the most).
bool WaitForStalledNames(int count)
{
    std::unique_lock<std::mutex> lock(g_NameServerMutex);
    return g_NameServerReleased.wait_for(lock, std::chrono::minutes(1), [count] { return g_nStalledNames > count; });
}

// Lets the stalled resolves go and waits until they have returned, so the
// threads left behind finish before the test does.
void ReleaseStalledNames()
{
    std::unique_lock<std::mutex> lock(g_NameServerMutex);
    g_bNameServerReleased = true;
    g_NameServerReleased.notify_all();
    g_NameServerReleased.wait_for(lock, std::chrono::seconds(30), [] { return g_nStalledNames == 0; });
}
} // namespace

// Found before the C library's by every caller in this process, libcurl too.
extern "C" int getaddrinfo(const char* pNode, const char* pService, const addrinfo* pHints, addrinfo** ppResult)
{
    using RealGetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto s_pReal = reinterpret_cast<RealGetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (pNode && EndsWith(pNode, ".never-answers.test")) {
        std::unique_lock<std::mutex> lock(g_NameServerMutex);
        ++g_nStalledNames;
        g_NameServerReleased.notify_all();
        g_NameServerReleased.wait_for(lock, std::chrono::minutes(1), [] { return g_bNameServerReleased; });
        --g_nStalledNames;
        g_NameServerReleased.notify_all();
        return EAI_AGAIN;
    }
    if (pNode && EndsWith(pNode, ".answers.test"))
        return s_pReal("127.0.0.1", pService, pHints, ppResult);
    return s_pReal(pNode, pService, pHints, ppResult);
}

namespace
{
using HttpTest = CTempDirTest;

const std::vector<std::string> kHeaders{"Accept-Encoding:gzip, deflate", "Content-Type: text/plain; charset=UTF-8"};

// A clock that stands still: a poster's destructor then waits for every queued
// post, however long a busy machine takes to send them, where its two seconds
// on the real clock would abandon the rest.
double StillClock()
{
    return 0.0;
}

bool WaitForRequests(const CStatsServer& server, std::size_t count)
{
    for (int i = 0; i < 1000 && server.Requests().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.Requests().size() >= count;
}

// Makes a certificate authority and a server certificate for 127.0.0.1 signed by it.
bool MakeCertificates(const std::string& folder)
{
    const std::vector<std::vector<std::string>> steps{
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Mirel Test CA",
            "-keyout", folder + "ca.key", "-out", folder + "ca.pem"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", folder + "server.key",
            "-out", folder + "server.csr"},
        {"openssl", "x509", "-req", "-in", folder + "server.csr", "-CA", folder + "ca.pem", "-CAkey", folder + "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", folder + "san.cnf", "-out", folder + "server.pem"},
    };
    std::ofstream(folder + "san.cnf") << "subjectAltName=IP:127.0.0.1\n";
    for (const auto& step : steps) {
        const int id = SpawnProcess(step);
        if (id < 0 || WaitForProcess(id, 60000) != 0)
            return false;
    }
    return true;
}
} // namespace

TEST_F(HttpTest, OnlyHttpsOrLoopbackHttpIsAllowed)
{
    const struct
    {
        const char* m_Url;
        bool m_bAllowed;
    } cases[] = {
        {"https://stats.example.org", true},
        {"https://stats.example.org:8443/base", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost/x", true},
        {"http://[::1]:80", true},
        {"http://stats.example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://user@stats.example.org", false},
        {"ftp://127.0.0.1", false},
        {"", false},
        {"127.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedStatisticsUrl(c.m_Url), c.m_bAllowed) << c.m_Url;

    setenv("MIREL_STATS_URL", "http://127.0.0.1:1", 1);
    EXPECT_EQ(GetStatisticsBaseUrl("https://built.in"), "http://127.0.0.1:1");
    unsetenv("MIREL_STATS_URL");
    EXPECT_EQ(GetStatisticsBaseUrl(""), "");
}

TEST_F(HttpTest, PostsArriveInOrderWithTheirHeaders)
{
    CStatsServer server(m_TempDir, {"--max-requests", "3", "--max-seconds", "60"});
    ASSERT_TRUE(server.IsRunning());
    {
        CHttpPoster poster(server.Url() + "/", kHeaders, "Application", StillClock);
        EXPECT_TRUE(poster.Post("collect", "v=1&n=1"));
        EXPECT_TRUE(poster.Post("collect", "v=1&n=2"));
    }
    // The destructor flushed both.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string& request = requests[static_cast<std::size_t>(i)];
        EXPECT_EQ(request.rfind("POST /collect HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nAccept-Encoding:gzip, deflate\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nReferer: Application\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nUser-Agent:\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("Cookie"), std::string::npos);
        EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "v=1&n=" + std::to_string(i + 1));
    }
}

TEST_F(HttpTest, ServerThatIsDownCostsOnlyTheHit)
{
    int port = 0;
    {
        // A free port, closed again: nobody listens there.
        CStatsServer server(m_TempDir, {"--max-requests", "0", "--max-seconds", "5"});
        ASSERT_TRUE(server.IsRunning());
        port = std::stoi(server.Url().substr(server.Url().rfind(':') + 1));
    }
    CHttpPoster poster("http://127.0.0.1:" + std::to_string(port), kHeaders, "Application");
    EXPECT_TRUE(poster.Post("collect", "v=1"));
    for (int i = 0; i < 500 && poster.GetFinishedCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(poster.GetFinishedCount(), 1u);
    EXPECT_TRUE(poster.Post("collect", "v=1"));
}

TEST_F(HttpTest, RefusedAddressSendsNothing)
{
    CStatsServer server(m_TempDir, {"--max-requests", "1", "--max-seconds", "30"});
    ASSERT_TRUE(server.IsRunning());
    {
        // The same server under a name that is not loopback for certain.
        CHttpPoster poster("http://127.0.0.1.nip.invalid:" + server.Url().substr(server.Url().rfind(':') + 1),
            kHeaders, "Application");
        EXPECT_FALSE(poster.Post("collect", "v=1"));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, SilentServerFillsTheBoundedQueueAndTheExitWaitsOnlyTwoSeconds)
{
    CStatsServer server(m_TempDir, {"--silent", "--max-requests", "100", "--max-seconds", "60"});
    ASSERT_TRUE(server.IsRunning());
    // A scripted clock that moves a quarter second whenever it is read.
    std::atomic<int> reads{0};
    auto poster = std::make_unique<CHttpPoster>(server.Url(), kHeaders, "Application", [&reads] {
        return 0.25 * reads++;
    });
    ASSERT_TRUE(poster->Post("collect", "first"));
    ASSERT_TRUE(WaitForRequests(server, 1));
    // The first is on the wire; 64 more wait, the rest are dropped.
    int accepted = 0;
    for (int i = 0; i < 80; ++i)
        accepted += poster->Post("collect", "more") ? 1 : 0;
    EXPECT_EQ(accepted, static_cast<int>(CHttpPoster::kQueueLimit));
    const auto before = std::chrono::steady_clock::now();
    poster.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // The clock said 2 s were up after about eight reads: the pending transfer was abandoned.
    EXPECT_LE(reads.load(), 12);
    RecordProperty("SecondsToLetGoOfASilentServer", std::to_string(seconds));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTest, HttpsNeedsTheServersAuthority)
{
    ASSERT_TRUE(MakeCertificates(m_TempDir));
    CStatsServer server(m_TempDir, {"--tls", m_TempDir + "server.pem", m_TempDir + "server.key", "--max-requests", "5",
                                       "--max-seconds", "60"});
    ASSERT_TRUE(server.IsRunning());
    {
        // Verification is on: an unknown authority gets nothing through.
        CHttpPoster poster(server.Url("https"), kHeaders, "Application");
        EXPECT_TRUE(poster.Post("collect", "unverified"));
        for (int i = 0; i < 500 && poster.GetFinishedCount() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(server.Requests().empty());
    setenv("MIREL_STATS_CAINFO", (m_TempDir + "ca.pem").c_str(), 1);
    {
        CHttpPoster poster(server.Url("https"), kHeaders, "Application", StillClock);
        EXPECT_TRUE(poster.Post("collect", "verified"));
    }
    unsetenv("MIREL_STATS_CAINFO");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4), "verified");
}

TEST_F(HttpTest, NameServerThatNeverAnswersHoldsTheExitOnlyForTheFlush)
{
    const struct
    {
        const char* m_pName;
        const char* m_pUrl;
        const char* m_pProxy;
    } cases[] = {
        {"the server's name", "https://stats.never-answers.test", nullptr},
        {"the proxy's name", "https://stats.answers.test", "http://proxy.never-answers.test:3128"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.m_pName);
        if (test.m_pProxy)
            setenv("https_proxy", test.m_pProxy, 1);
        const int stalled = StalledNames();
        auto pPoster = std::make_unique<CHttpPoster>(test.m_pUrl, kHeaders, "Application");
        EXPECT_TRUE(pPoster->Post("collect", "end of session"));
        // The exit comes while the hit's lookup waits on the name server.
        ASSERT_TRUE(WaitForStalledNames(stalled));
        const auto before = std::chrono::steady_clock::now();
        pPoster.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        unsetenv("https_proxy");
        RecordProperty(std::string("SecondsToExitWithASilentNameServerFor") + (test.m_pProxy ? "Proxy" : "Server"),
            std::to_string(seconds));
        EXPECT_GE(seconds, CHttpPoster::kFlushLimitSeconds - 0.1);
        // Ended while that lookup still waits (until the test lets it go, or
        // for a minute): the name server did not hold the exit.
        EXPECT_GT(StalledNames(), stalled) << "the exit waited for the name server";
    }
    ReleaseStalledNames();
}
