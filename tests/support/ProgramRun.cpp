/*
 * Helpers for tests that run programs: polling against a deadline, spawning with the output sent
 * to a file, and reading process state from /proc. A private D-Bus session bus is also started,
 * and its address goes into the environment that spawned programs inherit through environ.
 */
#include "ProgramRun.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

bool WaitUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is polled every 20 ms and checked once more after the deadline, so a zero
    // limit still checks it once.
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int StartProgramWithConsole(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& consolePath)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error both append to consolePath, which is created if needed.
    for (const int fd : {1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, consolePath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t id = -1;
    if (posix_spawn(&id, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        id = -1;
    posix_spawn_file_actions_destroy(&actions);
    return id;
}

bool IsGone(int processId)
{
    const std::string stat = ReadText("/proc/" + std::to_string(processId) + "/stat");
    // The state letter follows ") " after the command name, and rfind skips any ')' inside that
    // name; a missing stat file or a zombie counts as gone.
    const size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || stat.compare(nameEnd + 2, 1, "Z") == 0;
}

int FindChildRunning(const std::string& program, int parentId)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code gone;
        // Only processes whose executable link equals the program's canonical path match; an
        // unreadable link yields an empty path and the entry is skipped.
        if (std::filesystem::read_symlink(entry.path() / "exe", gone) != wanted)
            continue;
        const std::string status = ReadText((entry.path() / "status").string());
        const size_t at = status.find("\nPPid:\t");
        const int id = std::atoi(entry.path().filename().c_str());
        // 7 is the length of "\nPPid:\t"; the first live match is returned, or 0 when there is
        // none.
        if (at != std::string::npos && std::atoi(status.c_str() + at + 7) == parentId && !IsGone(id))
            return id;
    }
    return 0;
}

int StartSessionBus()
{
    FILE* pBus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!pBus)
        return -1;
    char address[512] = {};
    char pid[64] = {};
    // dbus-daemon prints the address line first, then the pid line.
    const bool read = std::fgets(address, sizeof(address), pBus) && std::fgets(pid, sizeof(pid), pBus);
    pclose(pBus);
    if (!read)
        return -1;
    address[std::strcspn(address, "\n")] = 0;
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    return std::atoi(pid);
}

void StopSessionBus(int busId)
{
    // Only a positive id is signalled, since kill with 0 or -1 reaches a whole process group or
    // every process.
    if (busId > 0)
        kill(busId, SIGTERM);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
