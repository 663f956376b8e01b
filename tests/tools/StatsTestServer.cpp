// A small HTTP(S) server for the statistics tests: listens on 127.0.0.1 at a
// free port (written to --port-file), appends every request it receives to
// --record, and answers "200 OK" (or, with --silent, accepts and never
// answers). It ends by itself after --max-requests requests or --max-seconds.
//
//   mirel-test-http-server --port-file F --record F [--silent]
//       [--tls CERT KEY] [--max-requests N] [--max-seconds S]
//
// Each record: the request line, the header lines, an empty line, the body,
// then a line "--- end".
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
struct CConnection
{
    int m_Fd = -1;
    SSL* m_pSsl = nullptr;

    int Read(char* pBuffer, int size) { return m_pSsl ? SSL_read(m_pSsl, pBuffer, size) : static_cast<int>(read(m_Fd, pBuffer, size)); }
    void Write(const std::string& text)
    {
        if (m_pSsl)
            SSL_write(m_pSsl, text.data(), static_cast<int>(text.size()));
        else if (write(m_Fd, text.data(), text.size()) < 0)
            std::perror("write");
    }
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads one request (head and Content-Length body); false when the peer closed.
bool ReadRequest(CConnection& connection, std::string& pending, std::string& head, std::string& body)
{
    char buffer[4096];
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const int got = connection.Read(buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    head = pending.substr(0, headEnd);
    std::size_t length = 0;
    const std::string lower = Lower(head);
    const std::size_t field = lower.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
    while (pending.size() < headEnd + 4 + length) {
        const int got = connection.Read(buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    body = pending.substr(headEnd + 4, length);
    pending.erase(0, headEnd + 4 + length);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::string portFile;
    std::string recordFile;
    std::string certFile;
    std::string keyFile;
    bool bSilent = false;
    int maxRequests = 10;
    int maxSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port-file" && i + 1 < argc)
            portFile = argv[++i];
        else if (argument == "--record" && i + 1 < argc)
            recordFile = argv[++i];
        else if (argument == "--silent")
            bSilent = true;
        else if (argument == "--tls" && i + 2 < argc) {
            certFile = argv[++i];
            keyFile = argv[++i];
        } else if (argument == "--max-requests" && i + 1 < argc)
            maxRequests = std::atoi(argv[++i]);
        else if (argument == "--max-seconds" && i + 1 < argc)
            maxSeconds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
            return 2;
        }
    }
    // The default action of SIGALRM ends us: a test that forgets us costs nothing.
    alarm(static_cast<unsigned>(maxSeconds));

    SSL_CTX* pContext = nullptr;
    if (!certFile.empty()) {
        pContext = SSL_CTX_new(TLS_server_method());
        if (!pContext || SSL_CTX_use_certificate_chain_file(pContext, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(pContext, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            ERR_print_errors_fp(stderr);
            return 2;
        }
    }

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        return 2;
    }
    {
        const std::string temporary = portFile + ".new";
        std::ofstream(temporary) << ntohs(address.sin_port) << "\n";
        std::rename(temporary.c_str(), portFile.c_str());
    }

    std::vector<int> silentConnections;
    int requests = 0;
    while (requests < maxRequests) {
        CConnection connection;
        connection.m_Fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection.m_Fd < 0)
            continue;
        if (pContext) {
            connection.m_pSsl = SSL_new(pContext);
            SSL_set_fd(connection.m_pSsl, connection.m_Fd);
            if (SSL_accept(connection.m_pSsl) != 1) {
                // A client that refuses our certificate: no request.
                SSL_free(connection.m_pSsl);
                close(connection.m_Fd);
                continue;
            }
        }
        std::string pending;
        std::string head;
        std::string body;
        while (requests < maxRequests && ReadRequest(connection, pending, head, body)) {
            ++requests;
            std::ofstream(recordFile, std::ios::app) << head << "\r\n\r\n" << body << "\n--- end\n";
            if (bSilent)
                break;
            connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/plain\r\n\r\n");
        }
        if (bSilent) {
            // Keep it open, unanswered, until we end.
            silentConnections.push_back(connection.m_Fd);
            continue;
        }
        if (connection.m_pSsl) {
            SSL_shutdown(connection.m_pSsl);
            SSL_free(connection.m_pSsl);
        }
        close(connection.m_Fd);
    }
    // Let the last answer reach the client before the sockets go.
    if (bSilent)
        pause();
    return 0;
}
