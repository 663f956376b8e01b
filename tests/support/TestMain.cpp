// main() of every test binary: the whole process runs with its user folders in a
// private temporary folder, whatever a test forgets to set.
#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
// GoogleTest reports the tests behind a failed environment or suite set-up as
// "[  SKIPPED ]", which CTest counts as skipped, not failed. End such a run as
// a failure before any test is reported.
class CSetUpFailureGuard : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const ::testing::UnitTest& unitTest = *::testing::UnitTest::GetInstance();
        const ::testing::TestSuite* pSuite = unitTest.current_test_suite();
        if (unitTest.ad_hoc_test_result().Failed() || (pSuite && pSuite->ad_hoc_test_result().Failed())) {
            std::fprintf(stderr, "Test set-up failed (see above): no test of this run can pass.\n");
            std::fflush(nullptr);
            ::_exit(1);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/mirel-tests-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 2;
    const std::string root = pattern + "/";
    PointUserFoldersAt(root);
    // No test, and no program a test starts, opens a real sound card: OpenAL
    // Soft's null back end runs in real time and plays nowhere.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    // The programs take their language from the desktop's when none is stored:
    // every test sees English texts, whatever the machine's language.
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C.UTF-8", 1);

    ::testing::InitGoogleTest(&argc, argv);
    // First in line, so that it runs before the printer reports the test.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* pPrinter = listeners.Release(listeners.default_result_printer());
    listeners.Append(new CSetUpFailureGuard);
    listeners.Append(pPrinter);
    const int result = RUN_ALL_TESTS();
    RemoveTree(root);
    return result;
}
