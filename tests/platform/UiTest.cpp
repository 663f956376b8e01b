// Message boxes in the recording back end that the end-to-end tests read.
#include "platform/ui.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

class UiTest : public CTempDirTest
{
};

TEST_F(UiTest, RecordedBoxIsOneLineWithCaptionTextAndType)
{
    const std::string record = TempPath("ui.txt");
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", record.c_str(), 1);
    EXPECT_EQ(MessageBoxW(nullptr, u"Can't find\nthe file \u00e4", u"Error!", MB_ICONERROR), IDOK);
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "MessageBox\tError!\tCan't find the file \xc3\xa4\t16");
}
