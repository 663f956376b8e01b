// Single-instance objects: who owns a name, how a second process learns it, and
// that a name comes free when its owner dies.
#include "platform/named_sync.h"
#include "platform/wstr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A name no other test (or run) uses.
WString UniqueName(const char16_t* base)
{
    return base + Utf8ToUtf16(std::to_string(getpid()));
}
} // namespace

TEST(NamedSyncTest, MutexHasOneOwnerAndPassesOnWhenReleased)
{
    const WString name = UniqueName(u"Mirel mutex ");
    HANDLE first = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

    HANDLE second = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(second, 20), WAIT_TIMEOUT);

    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_EQ(WaitForSingleObject(second, 1000), WAIT_OBJECT_0);
    // Now the first is the one that waits.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    CloseHandle(first);
    CloseHandle(second);

    // Closing the owner frees the name.
    HANDLE third = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(third);
}

TEST(NamedSyncTest, NameOfAKilledOwnerComesFree)
{
    const WString name = UniqueName(u"Mirel killed ");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CreateMutexW(nullptr, TRUE, name.c_str());
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    HANDLE waiting = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(waiting, 2000), WAIT_OBJECT_0);
    CloseHandle(waiting);
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedSyncTest, AutoResetEventWakesOneTestAndOpensOnlyWhenCreated)
{
    const WString name = UniqueName(u"Mirel event ");
    EXPECT_EQ(OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    // Several sets before a test count once: the test resets it.
    EXPECT_TRUE(SetEvent(opened));
    EXPECT_TRUE(SetEvent(opened));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // A waiting test wakes when another process sets it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(50 * 1000);
        HANDLE other = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
        _exit(other && SetEvent(other) ? 0 : 1);
    }
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    CloseHandle(opened);
    CloseHandle(event);
    EXPECT_EQ(OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()), nullptr);
}

TEST(NamedSyncTest, LookingForAnEventNeverTakesItsNameFromItsCreator)
{
    const WString name = UniqueName(u"Mirel looked-for event ");
    std::atomic<bool> bCreating{true};
    int refused = 0;
    std::thread creator([&] {
        for (int round = 0; round < 5000; ++round) {
            HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
            // Nobody else creates this event: only a look-up could hold the name.
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                ++refused;
            CloseHandle(event);
        }
        bCreating = false;
    });
    while (bCreating) {
        if (HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()))
            CloseHandle(opened);
    }
    creator.join();
    EXPECT_EQ(refused, 0);
}
