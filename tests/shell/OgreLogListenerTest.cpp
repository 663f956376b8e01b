/*
 * Checks the listener that Install puts behind the engine's log manager. Each line gets an
 * "hh:mm:ss: " stamp and goes both to a file and to an in-memory copy that GetText returns. While
 * the listener is installed, PlatformLog lines go to the same file instead of the terminal. A
 * second Install replaces the listener and its file, and Uninstall closes the file and leaves no
 * log manager. The copy keeps a head and a tail with a marker counting the lines dropped between
 * them, and lines written from several threads at once must reach the file whole.
 */
#include "shell/OgreLogListener.h"

#include "Engine/util/EngineLog.h"

#include "TestEnvironment.h"

#include "platform/diag.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class OgreLogListenerTest : public CTempDirTest
{
protected:
    // Uninstall runs here even when the test already called it, so a second call must do no harm;
    // it also keeps one test's listener out of the next.
    void TearDown() override
    {
        OgreLogListener::Uninstall();
        CTempDirTest::TearDown();
    }

    std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Goes through Ogre's log manager as engine code does, so a listener must be installed; after
    // Uninstall there is no manager to ask.
    static void Log(const std::string& message, Ogre::LogMessageLevel level = Ogre::LML_NORMAL)
    {
        Ogre::LogManager::getSingleton().logMessage(message, level);
    }
};
} // namespace

TEST_F(OgreLogListenerTest, LinesReachTheFileAndTheCopyWithTimeStamps)
{
    // Spaces and folders the test never creates: the file read after Uninstall shows that the
    // listener made the path.
    const std::string path = TempPath("logs/new folder/Mirel Pond - Vandolin.log");
    OgreLogListener& listener = OgreLogListener::Install(path);
    EXPECT_EQ(OgreLogListener::GetInstance(), &listener);
    Log("*** --- Starting");
    Log("");
    Log("Something failed", Ogre::LML_CRITICAL);

    EXPECT_TRUE(std::regex_match(listener.GetText(),
        std::regex("\\d\\d:\\d\\d:\\d\\d: \\*\\*\\* --- Starting\n"
                   "\\d\\d:\\d\\d:\\d\\d: \n"
                   "\\d\\d:\\d\\d:\\d\\d: Something failed\n")))
        << listener.GetText();

    OgreLogListener::Uninstall(); // closes the file
    const std::string file = ReadFile(path);
    EXPECT_TRUE(std::regex_search(file, std::regex("\\d\\d:\\d\\d:\\d\\d: \\*\\*\\* --- Starting\n"))) << file;
    EXPECT_NE(file.find("Something failed"), std::string::npos);
}

TEST_F(OgreLogListenerTest, PlatformLinesJoinTheLogAndTheTerminalGetsNothing)
{
    // Before Install and after Uninstall, PlatformLog writes to stderr; in between, its line goes
    // only to the file, and nothing reaches stdout.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PlatformLog("before the log");
    OgreLogListener::Install(TempPath("run.log"));
    Log("an engine line");
    Log("an engine failure", Ogre::LML_CRITICAL);
    PlatformLog("X error: BadWindow");
    OgreLogListener::Uninstall();
    PlatformLog("after the log");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "before the log\nafter the log\n");
    const std::string file = ReadFile(TempPath("run.log"));
    EXPECT_NE(file.find(": X error: BadWindow\n"), std::string::npos) << file;
    EXPECT_NE(file.find(": an engine failure\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("after the log"), std::string::npos);
}

TEST_F(OgreLogListenerTest, NewListenerReplacesTheOldOneAndItsLog)
{
    OgreLogListener::Install(TempPath("first.log"));
    Log("to the first");
    // Installing again replaces the first listener: the first file keeps only what came before,
    // and the log manager stays up.
    OgreLogListener& second = OgreLogListener::Install(TempPath("second.log"));
    ASSERT_NE(Ogre::LogManager::getSingletonPtr(), nullptr);
    Log("to the second");

    EXPECT_EQ(OgreLogListener::GetInstance(), &second);
    EXPECT_EQ(second.GetText().find("to the first"), std::string::npos);
    EXPECT_NE(second.GetText().find("to the second"), std::string::npos);
    OgreLogListener::Uninstall();
    EXPECT_EQ(Ogre::LogManager::getSingletonPtr(), nullptr);
    EXPECT_NE(ReadFile(TempPath("first.log")).find("to the first"), std::string::npos);
    EXPECT_EQ(ReadFile(TempPath("first.log")).find("to the second"), std::string::npos);
    EXPECT_NE(ReadFile(TempPath("second.log")).find("to the second"), std::string::npos);
}

TEST_F(OgreLogListenerTest, CopyKeepsTheStartAndTheLatestLinesWithinItsCap)
{
    const OgreLogListener& listener = OgreLogListener::Install(TempPath("long.log"));
    Ogre::LogManager::getSingleton().getDefaultLog()->setDebugOutputEnabled(false);
    constexpr int kLines = 100000;
    const std::string padding(100, '.');
    // Each line runs to about 120 bytes (a 10-byte stamp, "line N ", 100 dots and a newline), so
    // 100000 of them far exceed the head and tail budgets and force the cut.
    for (int i = 0; i < kLines; ++i)
        Log("line " + std::to_string(i) + " " + padding);

    const std::string text = listener.GetText();
    EXPECT_LE(text.size(), OgreLogListener::kHeadBytes + OgreLogListener::kTailBytes + 100);
    EXPECT_GT(text.size(), OgreLogListener::kHeadBytes + OgreLogListener::kTailBytes - 1000);
    EXPECT_TRUE(std::regex_search(text.substr(0, 100), std::regex("^\\d\\d:\\d\\d:\\d\\d: line 0 \\.")));
    EXPECT_NE(text.find("line 99999 " + padding + "\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    // The marker says how many lines are missing, and the kept ones are whole.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\n\\[(\\d+) log lines left out\\]\n")));
    // The marker's own line ends in a newline, so kept lines are newlines minus one; 30001
    // newlines with "[70000 log lines left out]" add up to 100000.
    int kept = 0;
    for (const char c : text)
        kept += c == '\n';
    EXPECT_EQ(kept - 1 + std::stoi(match[1]), kLines);
    const std::size_t after = match.position(0) + match.length(0);
    // The text right after the marker begins with a stamped line, so the tail was cut at a line
    // boundary.
    EXPECT_TRUE(std::regex_search(text.substr(after, 20), std::regex("^\\d\\d:\\d\\d:\\d\\d: line \\d+")));
}

// The engine's own lines come on the main thread and take no lock; ours come
// from the sound and platform threads at the same time. Every line reaches the
// file once and whole.
TEST_F(OgreLogListenerTest, LinesFromSeveralThreadsAtOnceReachTheFileWhole)
{
    const std::string path = TempPath("threads.log");
    OgreLogListener::Install(path);
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    const std::string padding(60, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) {
                // Odd lines go through EngineLog and even ones through PlatformLog, so both paths
                // write while the main thread logs through the manager.
                if (i % 2)
                    EngineLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
                else
                    PlatformLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
            }
        });
    }
    for (int i = 0; i < kLines; ++i)
        Log("engine line " + std::to_string(i) + " " + padding);
    for (std::thread& thread : threads)
        thread.join();
    OgreLogListener::Uninstall();

    std::istringstream file(ReadFile(path));
    std::set<std::string> seen;
    int lines = 0;
    // Two writers' text mixed within a line would break this pattern: thread lines read "thread t
    // line i", main-thread ones "engine line i", each ending in exactly 60 dots.
    const std::regex whole("\\d\\d:\\d\\d:\\d\\d: ((thread \\d )?|engine )line \\d+ \\.{60}");
    for (std::string line; std::getline(file, line); ++lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "line " << lines << ": " << line;
        // Dropping the 10-character stamp leaves only the text, so the same line written twice
        // shows up as a duplicate even at different times.
        EXPECT_TRUE(seen.insert(line.substr(10)).second) << line;
    }
    // Four threads and the main thread write 3000 lines each, so the file must hold exactly 15000
    // lines.
    EXPECT_EQ(lines, (kThreads + 1) * kLines);
}
