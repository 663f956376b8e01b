// The preview picture that the front end carries: a baseline JPEG of the
// preview box's size, the same bytes in every build, and a pond to look at.
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <jpeglib.h>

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

TEST_F(PreviewPictureTest, BaselineJpegOfThePreviewSizeMadeAlikeEveryTime)
{
    const std::string bytes = ReadBytes(MIREL_TEST_PREVIEW_PICTURE);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    // One frame, baseline (SOF0): no progressive scans to trip an old decoder.
    EXPECT_EQ(FrameMarkers(bytes), "0 ");

    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors{};
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_EQ(jpeg_read_header(&decompressor, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(decompressor.image_width, 152u);
    EXPECT_EQ(decompressor.image_height, 112u);
    jpeg_start_decompress(&decompressor);
    std::vector<unsigned char> rgb(152 * 112 * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(decompressor.output_scanline) * 152 * 3;
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);

    // Green banks round the edge; koi-orange somewhere in the water.
    long edge[3] = {0, 0, 0};
    int orange = 0;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 152; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * 152 + static_cast<size_t>(x)) * 3];
            if (x < 4 || y < 4 || x >= 148 || y >= 108)
                for (int c = 0; c < 3; ++c)
                    edge[c] += p[c];
            if (p[0] > 180 && p[1] > 70 && p[1] < 150 && p[2] < 60)
                ++orange;
        }
    EXPECT_GT(edge[1], edge[0]);
    EXPECT_GT(edge[1], edge[2]);
    EXPECT_GT(orange, 20);

    // A second run of the generator gives the same bytes.
    const std::string folder = TempPath("again");
    ASSERT_EQ(std::system(("'" + std::string(MIREL_TEST_PREVIEW_GENERATOR) + "' '" + folder + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(ReadBytes(folder + "/program/Preview.jpg"), bytes);
}
