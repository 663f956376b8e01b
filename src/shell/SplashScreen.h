// The start picture and a busy indicator in the shell's windows while the scene
// loads on the main thread. The pictures are read on the calling thread at
// Start; one background task draws them once and then turns the indicator
// every 20 ms until Stop.
//
//   auto pSplash = std::make_shared<SplashScreen>("SplashScreen.png", "", pArchive, &archiveMutex);
//   pSplash->AddWindow(window); pSplash->SetDotColour(0xFF008521); pSplash->Start();
//   ... load ...
//   pSplash->Stop();
#pragma once

#include "platform/winmsg.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ogre
{
class Archive;
}
class CCanvasImage;

class SplashScreen
{
public:
    // Where the pictures and the indicator go in a window of a size.
    struct CLayout
    {
        float m_fScale = 1.0f;
        int m_FirstX = 0;
        int m_FirstY = 0;
        int m_FirstWidth = 0;
        int m_FirstHeight = 0;
        int m_SecondY = 0;
        int m_SecondHeight = 0;
        int m_IndicatorX = 0;
        int m_IndicatorY = 0;
        int m_IndicatorSize = 0;
    };
    static CLayout ComputeLayout(int windowWidth, int windowHeight, int firstWidth, int firstHeight,
        int secondHeight);

    // Without an archive the names are file paths. The lock, when given, is
    // held for every read of the archive.
    SplashScreen(const std::string& firstImage, const std::string& secondImage, Ogre::Archive* pArchive,
        std::mutex* pArchiveLock);
    // Stops the task and waits for it.
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // Before Start.
    void AddWindow(HWND window);
    void SetDotColour(std::uint32_t argb) { m_DotColour = argb; }
    void Start();
    // Ends the task (within one animation step) and waits for it.
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    // Indicator steps drawn so far (the task is alive and turning).
    unsigned GetStepCount() const { return m_StepCount; }

private:
    std::unique_ptr<CCanvasImage> LoadImage(const std::string& name);
    void Draw(std::shared_ptr<CCanvasImage> pFirst, std::shared_ptr<CCanvasImage> pSecond);

    std::uint32_t m_DotColour = 0xFF008521;
    std::string m_FirstImage;
    std::string m_SecondImage;
    std::atomic<bool> m_bRunning{false};
    std::atomic<unsigned> m_StepCount{0};
    std::vector<HWND> m_Windows;
    std::future<void> m_Task;
    Ogre::Archive* m_pArchive = nullptr;
    std::mutex* m_pArchiveLock = nullptr;
};
