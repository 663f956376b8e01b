// main() of every test binary: the whole process runs with its user folders in a
// private temporary folder, whatever a test forgets to set.
#include "TestEnvironment.h"

#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/mirel-tests-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 2;
    const std::string root = pattern + "/";
    PointUserFoldersAt(root);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    RemoveTree(root);
    return result;
}
