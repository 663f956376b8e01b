// What a generated sound is made of, for the content checks: a decoded file's
// mono mix, the power spectrum of a stretch of it, the share of its energy
// between two frequencies, its strongest frequency, and how noise-like it is.
#pragma once

#include "platform/audio/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SoundSpectrum
{
constexpr double kRate = 44100.0;

// The mean of a file's channels, -1..1; empty when it does not decode.
inline std::vector<float> DecodeMono(const std::string& bytes)
{
    int error = 0;
    std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(bytes.data(), bytes.size(), {}, &error);
    if (!pDecoder)
        return {};
    const std::size_t channels = static_cast<std::size_t>(pDecoder->GetChannels());
    const std::size_t frames = pDecoder->GetTotalFrames();
    std::vector<std::int16_t> pcm(frames * channels);
    std::size_t done = 0;
    while (done < frames) {
        const long got = pDecoder->Read(pcm.data() + done * channels, static_cast<long>(frames - done));
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    std::vector<float> mono(done);
    for (std::size_t i = 0; i < done; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += pcm[i * channels + c] / 32768.0f;
        mono[i] = sum / static_cast<float>(channels);
    }
    return mono;
}

// Power per bin (size / 2 + 1 bins, bin k at k x rate / size Hz) of the
// Hann-windowed samples [from, from + length), zero-padded to size, a power
// of two.
inline std::vector<double> Power(const std::vector<float>& samples, std::size_t from, std::size_t length, std::size_t size)
{
    std::vector<std::complex<double>> bins(size);
    for (std::size_t i = 0; i < length && from + i < samples.size(); ++i)
        bins[i] = samples[from + i] * (0.5 - 0.5 * std::cos(6.283185307179586 * static_cast<double>(i) / static_cast<double>(length)));
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (std::size_t span = 2; span <= size; span <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -6.283185307179586 / static_cast<double>(span));
        for (std::size_t at = 0; at < size; at += span) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < span / 2; ++k, w *= turn) {
                const std::complex<double> odd = bins[at + k + span / 2] * w;
                bins[at + k + span / 2] = bins[at + k] - odd;
                bins[at + k] += odd;
            }
        }
    }
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(bins[k]);
    return power;
}

// The whole sound's power spectrum: windows of 8192 samples, half overlapping.
inline std::vector<double> LongPower(const std::vector<float>& samples)
{
    constexpr std::size_t kSize = 8192;
    std::vector<double> sum(kSize / 2 + 1, 0.0);
    for (std::size_t from = 0; from == 0 || from + kSize <= samples.size(); from += kSize / 2) {
        const std::vector<double> power = Power(samples, from, kSize, kSize);
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += power[k];
    }
    return sum;
}

inline double Hz(std::size_t bin, const std::vector<double>& power)
{
    return static_cast<double>(bin) * kRate / (2.0 * static_cast<double>(power.size() - 1));
}

// The share (0..1) of the energy above 20 Hz that lies in [low, high) Hz.
inline double Share(const std::vector<double>& power, double low, double high)
{
    double inside = 0.0;
    double total = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double frequency = Hz(k, power);
        if (frequency < 20.0)
            continue;
        total += power[k];
        if (frequency >= low && frequency < high)
            inside += power[k];
    }
    return inside / std::max(total, 1e-30);
}

inline double StrongestHz(const std::vector<double>& power)
{
    return Hz(static_cast<std::size_t>(std::max_element(power.begin() + 1, power.end()) - power.begin()), power);
}

// Geometric over arithmetic mean of the power from 200 Hz to 16 kHz: near 0
// for a tone, about 0.5 for white noise.
inline double Flatness(const std::vector<double>& power)
{
    double logs = 0.0;
    double sum = 0.0;
    int count = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double frequency = Hz(k, power);
        if (frequency < 200.0 || frequency > 16000.0)
            continue;
        logs += std::log(power[k] + 1e-30);
        sum += power[k];
        ++count;
    }
    return std::exp(logs / count) / std::max(sum / count, 1e-30);
}
} // namespace SoundSpectrum
