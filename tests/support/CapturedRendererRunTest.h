// End-to-end runs of the renderer whose sound OpenAL Soft's wave writer puts
// into a WAV file, written in real time from the moment the device opens, so
// the file grows with the time the renderer plays.
#pragma once

#include "RendererRunTest.h"
#include "WaveCapture.h"

#include <filesystem>
#include <string>
#include <vector>

class CCapturedRendererRunTest : public CRendererRunTest
{
protected:
    void SetUp() override
    {
        CRendererRunTest::SetUp();
        StartWaveWriter(TempPath("alsoft.conf"), CapturePath());
    }

    void TearDown() override
    {
        StopWaveWriter();
        CRendererRunTest::TearDown();
    }

    std::string CapturePath() const { return TempPath("capture.wav"); }

    // Seconds of sound written so far.
    double CapturedSeconds(const CCapture& format) const { return ::CapturedSeconds(CapturePath(), format); }

    // Starts the renderer and waits for its first pond frame; false when it
    // does not come. The capture's format and the place in the capture where
    // the log showed that frame are handed back.
    bool StartAndWaitForFirstFrame(int& id, CCapture& format, double& firstFrame,
        const std::vector<std::string>& arguments = {}, size_t windows = 2)
    {
        // The writer truncates the file as it opens it; an earlier run's capture must not be taken for it.
        std::filesystem::remove(CapturePath());
        ForgetOutput();
        id = Start(arguments);
        if (id <= 0)
            return false;
        // The header is written when the device opens, before the scene starts.
        if (!WaitUntil(
                [&] {
                    format = CCapture();
                    return ReadCapture(CapturePath(), format);
                },
                RendererRun::kStartLimitMs))
            return false;
        if (!WaitForFirstFrame())
            return false;
        firstFrame = CapturedSeconds(format);
        return WaitForRunning(windows);
    }
};
