#include "platform/audio/AudioDecoder.h"

#include "TestSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Decodes the whole data; the terminal's error output meanwhile goes to a file,
// whose text comes back in pStderr.
std::vector<std::int16_t> DecodeAll(const std::string& data, int* pChannels, int* pRate, std::string* pStderr)
{
    std::fflush(stderr);
    char path[] = "/tmp/mirel-decoder-stderr-XXXXXX";
    const int capture = mkstemp(path);
    const int saved = dup(2);
    dup2(capture, 2);
    std::vector<std::int16_t> samples;
    int error = 0;
    if (auto pDecoder = OpenPcmDecoder(data.data(), data.size(), PcmDecoderOptions{}, &error)) {
        *pChannels = pDecoder->GetChannels();
        *pRate = pDecoder->GetRate();
        std::int16_t buffer[4096];
        long frames = 0;
        while ((frames = pDecoder->Read(buffer, 4096 / pDecoder->GetChannels())) > 0)
            samples.insert(samples.end(), buffer, buffer + frames * pDecoder->GetChannels());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    pStderr->clear();
    lseek(capture, 0, SEEK_SET);
    char text[4096];
    ssize_t got = 0;
    while ((got = read(capture, text, sizeof text)) > 0)
        pStderr->append(text, static_cast<std::size_t>(got));
    close(capture);
    unlink(path);
    return samples;
}
} // namespace

TEST(AudioDecoderTest, Mp3DecodesAndADamagedOneSaysNothingOnTheTerminal)
{
    const std::string mp3 = MakeMp3Sine(440.0, 2.0);
    // The middle second overwritten with noise: the frames there are broken, and
    // the music ends there or plays on past them.
    std::string damaged = mp3;
    std::uint32_t seed = 12345;
    for (std::size_t i = damaged.size() / 4; i < damaged.size() * 3 / 4; ++i) {
        seed = seed * 1103515245u + 12345u;
        damaged[i] = static_cast<char>(seed >> 16);
    }
    const struct
    {
        const char* m_Name;
        const std::string& m_Data;
        double m_MinSeconds;
    } cases[] = {{"whole", mp3, 1.9}, {"damaged", damaged, 0.3}};
    for (const auto& c : cases) {
        int channels = 0;
        int rate = 0;
        std::string console;
        const std::vector<std::int16_t> samples = DecodeAll(c.m_Data, &channels, &rate, &console);
        EXPECT_EQ(channels, 2) << c.m_Name;
        EXPECT_EQ(rate, 44100) << c.m_Name;
        EXPECT_GE(samples.size() / 2, static_cast<std::size_t>(c.m_MinSeconds * 44100)) << c.m_Name;
        // The sine is there before the damage: amplitude 0.5 has an RMS near 0.35 of full scale.
        double sum = 0.0;
        const std::size_t count = std::min<std::size_t>(samples.size(), 2 * 13000);
        for (std::size_t i = 0; i < count; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        EXPECT_NEAR(std::sqrt(sum / std::max<std::size_t>(count, 1)) / 32768.0, 0.35, 0.05) << c.m_Name;
        EXPECT_EQ(console, "") << c.m_Name;
    }
}
