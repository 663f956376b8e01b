// The renderer as a user starts it with a playlist of thousands of files that
// nothing can play: the list is walked through behind the pond's frames, and a
// key still ends it at once.
#include "shared/Node.h"
#include "shared/WinUtils.h"

#include "ProgramRun.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace RendererRun;

class MusicPlaylistEndToEndTest : public CRendererRunTest
{
};

TEST_F(MusicPlaylistEndToEndTest, AKeyEndsThePondAtOnceWhileTenThousandUnplayableEntriesAreTried)
{
    // Regular files of the kinds the playlist dialog offers, holding no sound.
    const char* const kinds[] = {".wma", ".aac", ".mid"};
    const std::string noise(512, 'x');
    WString list;
    for (int i = 0; i < 10000; ++i) {
        const std::string file = TempPath("entry" + std::to_string(i) + kinds[i % 3]);
        std::ofstream(file, std::ios::binary) << noise;
        list += Utf8ToUtf16(file) + u"\n";
    }
    Node settings;
    settings.AtUtf8("UsePlaylist") = Node::Value(1);
    settings.AtUtf8("ShufflePlayList") = Node::Value(0);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", list, true), 0);

    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2)) << ReadText(LogPath());
    // The music starts with the first frame; once the twentieth entry has
    // failed the player is well into the list.
    ASSERT_TRUE(WaitForLogLine(TempPath("entry19") + kinds[19 % 3])) << ReadText(LogPath());
    const auto pressed = std::chrono::steady_clock::now();
    PressKey(XK_Escape);
    // A good list's pond ends within a second or two even on a busy machine;
    // the whole list tried in one frame held the key for many seconds.
    const int code = WaitForExit(id, 10000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    std::printf("Key press to exit: %.3f s\n", seconds);
    ASSERT_EQ(code, 0);
    const std::string log = ReadText(LogPath());
    ASSERT_NE(log.find("Deleting resources completed"), std::string::npos) << log;
    // The frames went on while the list was tried: the key ended the pond
    // long before the player had been through it once.
    EXPECT_EQ(log.find("Music: none of the 10000 tracks could be started"), std::string::npos) << log;
}
