// What a statistics hit costs the frame that sends it: the body built and handed
// to the sender's queue, against a local server that accepts and never answers
// (the queue fills and further hits are dropped), against no network at all,
// and a frame without statistics. The frame never waits for the network, so
// all three should be microseconds.
#include "GoogleAnalytics.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace
{
// A listening socket nobody accepts on: connections complete in the backlog and
// requests are never answered.
class CSilentServer
{
public:
    CSilentServer()
    {
        m_Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_Fd, 16);
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_Url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~CSilentServer() { close(m_Fd); }
    const std::string& Url() const { return m_Url; }

private:
    int m_Fd = -1;
    std::string m_Url;
};

void SetUp(GoogleAnalytics& client)
{
    client.SetAppName("Mirel_Pond_-_Vandolin");
    client.SetAppVersion("1a2b3c4");
    client.SetScreenResolution("1920x1080");
    client.SetUserLanguage("en");
}

void BM_HitToSilentServer(benchmark::State& state)
{
    CSilentServer server;
    auto pClient = std::make_unique<GoogleAnalytics>("0123ABCD-0123-4567-89AB-0123456789AB", "UA-0",
        std::make_unique<HttpHitSender>(server.Url()));
    SetUp(*pClient);
    for (auto _ : state)
        pClient->SendEvent("supportSession");
    // The end hit and the two-second flush at exit come after the timed frames.
    pClient.reset();
}
BENCHMARK(BM_HitToSilentServer);

void BM_HitBuiltOnly(benchmark::State& state)
{
    GoogleAnalytics client("0123ABCD-0123-4567-89AB-0123456789AB", "UA-0", nullptr);
    SetUp(client);
    for (auto _ : state)
        client.SendEvent("supportSession");
}
BENCHMARK(BM_HitBuiltOnly);
} // namespace
