// The "fnt0" reader: well-formed files and every way a file can lie about its sizes.
#include "Engine/FontFile.h"

#include "FontFileMaker.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
bool Parse(const std::string& bytes, CFontFile& file)
{
    return file.Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The header field at offset replaced by value.
std::string WithField(std::string bytes, size_t offset, std::int32_t value)
{
    // Overwrites the 4 bytes at offset, so any header field can be given a value that contradicts
    // the bytes that follow it.
    std::string field;
    PutInt32(field, value);
    bytes.replace(offset, 4, field);
    return bytes;
}
} // namespace

TEST(FontFileTest, ReadsHeaderGlyphsKerningAndTheEmbeddedImage)
{
    // Code 0xFFFE checks that the whole unsigned 16-bit range is read, and the pair (97, 98)
    // appears twice because both copies are expected back.
    const std::string bytes = MakeFontFile({{97, 1, 2, 3, 4, 5, 6, 10}, {0xFFFE, -1, -2, 8, 0, 6, 12, 9}},
        {{97, 98, -2}, {97, 98, -3}}, "IMAGE", 64, 32, 17);
    CFontFile file;
    ASSERT_TRUE(Parse(bytes, file));
    EXPECT_EQ(file.m_LineHeight, 17);
    EXPECT_EQ(file.m_TextureWidth, 64);
    EXPECT_EQ(file.m_TextureHeight, 32);
    ASSERT_EQ(file.m_Glyphs.size(), 2u);
    EXPECT_EQ(file.m_Glyphs[0].m_Code, 97);
    EXPECT_EQ(file.m_Glyphs[0].m_Height, 6);
    EXPECT_EQ(file.m_Glyphs[1].m_Code, 0xFFFE);
    EXPECT_EQ(file.m_Glyphs[1].m_OffsetY, -2);
    EXPECT_EQ(file.m_Glyphs[1].m_Advance, 9);
    ASSERT_EQ(file.m_Kerning.size(), 2u);
    EXPECT_EQ(file.m_Kerning[1].m_Amount, -3);
    ASSERT_EQ(file.m_TextureSize, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.m_pTexture), 5), "IMAGE");

    // The smallest file: a header with no glyphs, pairs or image.
    ASSERT_TRUE(Parse(MakeFontFile({}, {}), file));
    EXPECT_TRUE(file.m_Glyphs.empty());
    // A zero image size yields no image pointer rather than an empty one.
    EXPECT_EQ(file.m_pTexture, nullptr);
}

TEST(FontFileTest, RejectsFilesThatLieAboutTheirContents)
{
    // 32-byte header, one 32-byte glyph, one 8-byte pair and a 4-byte image: 76 bytes.
    const std::string good = MakeFontFile({{65, 0, 0, 0, 0, 4, 4, 5}}, {{65, 65, 1}}, "TGA!");
    std::string version2 = good;
    // Byte 4 is the '1' after "fnt0"; byte 3 below is the '0' of the magic.
    version2[4] = '2';
    std::string magic = good;
    magic[3] = '1';
    struct SCase
    {
        const char* m_Why;
        std::string m_Bytes;
    };
    // A count of 2 claims one record more than the bytes hold. For INT_MAX, 32 bytes times INT_MAX
    // does not fit in 32 bits. The last case carries exactly 65536 zeroed 32-byte glyphs, so only
    // the count itself is at fault.
    const SCase cases[] = {
        {"empty", std::string()},
        {"shorter than the header", good.substr(0, 31)},
        {"wrong magic", magic},
        {"version 2", version2},
        {"texture width 0", WithField(good, 12, 0)},
        {"texture height 0", WithField(good, 16, 0)},
        {"negative texture width", WithField(good, 12, -32)},
        {"negative image size", WithField(good, 20, -1)},
        {"negative glyph count", WithField(good, 24, -1)},
        {"negative kerning count", WithField(good, 28, -1)},
        {"image past the end", WithField(good, 20, 5)},
        {"glyphs past the end", WithField(good, 24, 2)},
        {"kerning past the end", WithField(good, 28, 2)},
        {"huge glyph count", WithField(good, 24, INT_MAX)},
        {"huge kerning count", WithField(good, 28, INT_MAX)},
        {"huge image size", WithField(good, 20, INT_MAX)},
        {"truncated image", good.substr(0, good.size() - 1)},
        {"more glyphs than 16-bit indices hold", WithField(MakeFontFile({}, {}), 24, 65536) + std::string(65536 * 32, '\0')},
    };
    CFontFile file;
    // A good parse comes first, so each rejected file must also leave no glyphs behind from the
    // earlier success.
    ASSERT_TRUE(Parse(good, file));
    for (const SCase& c : cases) {
        EXPECT_FALSE(Parse(c.m_Bytes, file)) << c.m_Why;
        EXPECT_TRUE(file.m_Glyphs.empty()) << c.m_Why;
    }
    // A null buffer is rejected even when its claimed size is nonzero.
    EXPECT_FALSE(file.Parse(nullptr, 100));

    // 65535 glyphs is the most there can be; the file may also carry trailing bytes.
    EXPECT_TRUE(Parse(WithField(MakeFontFile({}, {}), 24, 65535) + std::string(65535 * 32 + 3, '\0'), file));
    EXPECT_EQ(file.m_Glyphs.size(), 65535u);
}
