// The tests' statistics server (tests/tools/StatsTestServer.cpp) on 127.0.0.1 at
// a free port; the including test defines MIREL_TEST_HTTP_SERVER (its path).
#pragma once

#include "platform/process.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Owns one server process for its lifetime. The constructor starts it and waits for its port, and
// the destructor ends it. The requests the server records are read back from a file in the test's
// folder.
class CStatsServer
{
public:
    // folder ends in "/"; options are the server's own (--silent, --tls C K, ...).
    CStatsServer(const std::string& folder, const std::vector<std::string>& options)
        : m_PortFile(folder + "server-port"), m_RecordFile(folder + "server-requests")
    {
        std::vector<std::string> arguments{MIREL_TEST_HTTP_SERVER, "--port-file", m_PortFile, "--record", m_RecordFile};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_Id = SpawnProcess(arguments);
        // Polls the port file up to 500 times, 10 ms apart, for about five seconds in all. If no
        // port appears, m_Port stays empty and IsRunning reports false, but the destructor still
        // ends the process.
        for (int i = 0; i < 500 && m_Port.empty(); ++i) {
            std::ifstream in(m_PortFile);
            std::getline(in, m_Port);
            if (m_Port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CStatsServer()
    {
        // A zero wait shows whether the server has already exited. Only a running server is
        // terminated, and it is then given up to five seconds to go.
        if (m_Id > 0 && WaitForProcess(m_Id, 0) == -1) {
            TerminateProcess(m_Id, true);
            WaitForProcess(m_Id, 5000);
        }
    }
    CStatsServer(const CStatsServer&) = delete;
    CStatsServer& operator=(const CStatsServer&) = delete;

    bool IsRunning() const { return !m_Port.empty(); }
    std::string Url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const
    {
        return scheme + "://" + host + ":" + m_Port;
    }

    // Each request as its head, an empty line and its body.
    std::vector<std::string> Requests() const
    {
        std::ifstream in(m_RecordFile);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<std::string> requests;
        const std::string all = text.str();
        const std::string end = "\n--- end\n";
        // Splits the record at each end marker, and text after the last marker is left out. For
        // example, "A\n--- end\nB" gives one request, "A".
        for (std::size_t start = 0, found; (found = all.find(end, start)) != std::string::npos; start = found + end.size())
            requests.push_back(all.substr(start, found - start));
        return requests;
    }

private:
    std::string m_PortFile;
    std::string m_RecordFile;
    std::string m_Port;
    int m_Id = -1;
};
