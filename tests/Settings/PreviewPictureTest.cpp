// The preview picture that the front end carries: a baseline JPEG of the
// preview box's size, drawn alike by every run of the tool that makes it.
// That it shows the pond as the renderer draws it is checked against the
// renderer's own window in StillPondOnScreenTest.
#include "ImageFiles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The frame markers of the JPEG, in order, up to the start of the scan.
std::string FrameMarkers(const std::string& bytes)
{
    std::string markers;
    for (size_t i = 2; i + 4 <= bytes.size() && static_cast<unsigned char>(bytes[i]) == 0xFF;) {
        const unsigned char marker = static_cast<unsigned char>(bytes[i + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC)
            markers += std::to_string(marker - 0xC0) + " ";
        if (marker == 0xDA)
            break;
        i += 2 + (static_cast<size_t>(static_cast<unsigned char>(bytes[i + 2])) << 8)
            + static_cast<unsigned char>(bytes[i + 3]);
    }
    return markers;
}

class PreviewPictureTest : public CTempDirTest
{
};
} // namespace

TEST_F(PreviewPictureTest, BaselineJpegOfThePreviewSizeDrawnAlikeEveryTime)
{
    const std::string bytes = ReadBytes(MIREL_TEST_PREVIEW_PICTURE);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    // One frame, baseline (SOF0): no progressive scans to trip an old decoder.
    EXPECT_EQ(FrameMarkers(bytes), "0 ");
    const Content::CImage picture = Content::DecodeJpeg(bytes);
    EXPECT_EQ(picture.Width(), 152);
    EXPECT_EQ(picture.Height(), 112);

    // A second run of the tool, on its own display, draws the same picture:
    // the clocks are scripted and the random numbers seeded. A few pixels of
    // the fall's foam may differ.
    const std::string folder = TempPath("again");
    const std::string output = TempPath("again.txt");
    ASSERT_EQ(std::system(("'" + std::string(MIREL_TEST_PREVIEW_GENERATOR) + "' '" + MIREL_TEST_BIN_DIR + "' '" + folder
                              + "' > '" + output + "' 2>&1")
                              .c_str()),
        0)
        << ReadBytes(output);
    const Content::CImage again = Content::DecodeJpeg(ReadBytes(folder + "/program/Preview.jpg"));
    ASSERT_EQ(again.Width(), picture.Width());
    ASSERT_EQ(again.Height(), picture.Height());
    double sum = 0.0;
    int worst = 0;
    for (size_t i = 0; i < picture.Bytes().size(); ++i) {
        if (i % 4 == 3)
            continue;
        const int difference = std::abs(static_cast<int>(picture.Bytes()[i]) - static_cast<int>(again.Bytes()[i]));
        sum += difference;
        worst = std::max(worst, difference);
    }
    const double mean = sum / (3.0 * picture.Width() * picture.Height());
    RecordProperty("MeanDifference", std::to_string(mean));
    EXPECT_LT(mean, 0.5);
    EXPECT_LE(worst, 48);
}
