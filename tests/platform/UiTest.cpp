// Message boxes in the recording back end that the end-to-end tests read.
#include "platform/tray.h"
#include "platform/ui.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

// Only TempPath from CTempDirTest is used here, so each record file is written in a temporary
// folder of its own.
class UiTest : public CTempDirTest
{
};

TEST_F(UiTest, RecordedBoxIsOneLineWithCaptionTextAndType)
{
    const std::string record = TempPath("ui.txt");
    // Both variables are set just before the calls and unset just after them, so tests that run
    // later in the same process are not recorded.
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", record.c_str(), 1);
    EXPECT_EQ(MessageBoxW(nullptr, u"Can't find\nthe file \u00e4", u"Error!", MB_ICONERROR), IDOK);
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    // Caption, text and type are joined by tabs: the newline in the text becomes a space, ä is
    // written as the UTF-8 bytes C3 A4, and 16 is the value of MB_ICONERROR.
    EXPECT_EQ(line, "MessageBox\tError!\tCan't find the file \xc3\xa4\t16");
}

TEST_F(UiTest, RecordedTrayKeepsWhatWin32sBuffersHold)
{
    const std::string record = TempPath("ui.txt");
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", record.c_str(), 1);
    NOTIFYICONDATAW icon;
    icon.uIconResource = 100;
    icon.szTip = WString(200, u't');
    // Modifying fails while no icon has been added yet.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    NOTIFYICONDATAW balloon = icon;
    balloon.uFlags = NIF_INFO;
    balloon.uTimeout = 3000;
    balloon.szInfoTitle = WString(100, u'h');
    balloon.szInfo = WString(300, u'x');
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &icon));
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
    std::ifstream in(record);
    std::string add, shown, removed;
    std::getline(in, add);
    std::getline(in, shown);
    std::getline(in, removed);
    // Each text is cut to fit a Win32 buffer with room for its NUL: the tip to 128 − 1 = 127, the
    // balloon title to 64 − 1 = 63 and the balloon text to 256 − 1 = 255 characters.
    EXPECT_EQ(add, "TrayAdd\t" + std::string(127, 't') + "\t100");
    EXPECT_EQ(shown, "TrayBalloon\t" + std::string(63, 'h') + '\t' + std::string(255, 'x') + "\t3000");
    EXPECT_EQ(removed, "TrayDelete");
}
