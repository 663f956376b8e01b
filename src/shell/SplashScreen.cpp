/*
 * Shows two start pictures and a turning busy indicator in a set of windows from one background
 * task. Start reads both pictures on the calling thread, under the archive lock when one is given,
 * and then launches the task. Draw opens a canvas for each window, lays the pictures out and draws
 * them once, then redraws only the indicator every 20 ms while m_bRunning holds. Stop clears that
 * flag and waits for the task, and the destructor calls Stop, so the task ends before the object
 * does. Windows must be added before Start, because the task reads m_Windows without a lock.
 */
#include "SplashScreen.h"

#include "platform/canvas.h"
#include "platform/crash.h"

#include <OgreArchive.h>
#include <OgreDataStream.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
// The indicator is drawn at this size and then scaled to the layout's m_IndicatorSize.
constexpr int kIndicatorPixels = 60;
constexpr std::uint32_t kBackground = 0xFE000000;
constexpr double kPi = 3.14159;
} // namespace

SplashScreen::CLayout SplashScreen::ComputeLayout(
    int windowWidth, int windowHeight, int firstWidth, int firstHeight, int secondHeight)
{
    CLayout layout;
    // Pictures are made for 1200 rows; smaller windows shrink them, larger
    // ones never enlarge them.
    layout.m_fScale = std::min(static_cast<float>(windowHeight) / 1200.0f, 1.0f);
    // Worked example: a 1920x1080 window, an 800x400 first picture and a second picture 100 high
    // give a scale of 0.9. The first picture becomes 720x360 at (600, 252), and the second becomes
    // 90 high at y 819. The indicator is 54 pixels, centred at (960, 756).
    layout.m_FirstWidth = static_cast<int>(static_cast<float>(firstWidth) * layout.m_fScale);
    layout.m_FirstHeight = static_cast<int>(static_cast<float>(firstHeight) * layout.m_fScale);
    layout.m_FirstX = (windowWidth - layout.m_FirstWidth) / 2;
    // The first picture is centred on two fifths of the height, the second on four fifths, and the
    // indicator sits at seven tenths.
    layout.m_FirstY = 2 * windowHeight / 5 - layout.m_FirstHeight / 2;
    layout.m_SecondHeight = static_cast<int>(static_cast<float>(secondHeight) * layout.m_fScale);
    layout.m_SecondY = 4 * windowHeight / 5 - layout.m_SecondHeight / 2;
    layout.m_IndicatorX = windowWidth / 2;
    layout.m_IndicatorY = 7 * windowHeight / 10;
    layout.m_IndicatorSize = static_cast<int>(layout.m_fScale * kIndicatorPixels);
    return layout;
}

SplashScreen::SplashScreen(
    const std::string& firstImage, const std::string& secondImage, Ogre::Archive* pArchive, std::mutex* pArchiveLock)
    : m_FirstImage(firstImage), m_SecondImage(secondImage), m_pArchive(pArchive), m_pArchiveLock(pArchiveLock)
{
}

SplashScreen::~SplashScreen()
{
    // The task runs until it is stopped.
    Stop();
}

void SplashScreen::AddWindow(HWND window)
{
    m_Windows.push_back(window);
}

void SplashScreen::Start()
{
    // A second start replaces the running task rather than waiting on it for ever.
    if (m_Task.valid()) {
        m_bRunning = false;
        m_Task.wait();
    }
    m_bRunning = true;
    // A missing or unreadable picture comes back null, and Draw then skips it. Turning the
    // unique_ptr into a shared_ptr lets the lambda capture it by copy.
    std::shared_ptr<CCanvasImage> pFirst = LoadImage(m_FirstImage);
    std::shared_ptr<CCanvasImage> pSecond = LoadImage(m_SecondImage);
    m_Task = std::async(std::launch::async, [this, pFirst, pSecond] {
        const CThreadSignalStack signalStack;
        Draw(pFirst, pSecond);
    });
}

// Without an earlier Start, m_Task is not valid, so Stop only clears the flag.
void SplashScreen::Stop()
{
    m_bRunning = false;
    // Ended on return: the windows are the caller's alone afterwards.
    if (m_Task.valid())
        m_Task.wait();
}

std::unique_ptr<CCanvasImage> SplashScreen::LoadImage(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // The lock stays empty when no mutex was given. Otherwise it is held until return, which
    // covers the exists, open and read calls and also the PNG decode in the return expression.
    std::unique_lock<std::mutex> lock;
    if (m_pArchiveLock)
        lock = std::unique_lock<std::mutex>(*m_pArchiveLock);
    std::string bytes;
    if (m_pArchive) {
        if (!m_pArchive->exists(name))
            return nullptr;
        Ogre::DataStreamPtr pStream = m_pArchive->open(name, true);
        if (!pStream || pStream->size() == 0)
            return nullptr;
        bytes.resize(pStream->size());
        // The second resize trims the buffer to the bytes actually read, so a short read leaves no
        // zero-filled tail.
        bytes.resize(pStream->read(bytes.data(), bytes.size()));
    } else {
        std::ifstream file(name, std::ios::binary);
        if (!file)
            return nullptr;
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return CCanvasImage::FromPng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void SplashScreen::Draw(std::shared_ptr<CCanvasImage> pFirst, std::shared_ptr<CCanvasImage> pSecond)
{
    struct CEntry
    {
        std::unique_ptr<CWindowCanvas> m_pCanvas;
        CLayout m_Layout;
    };
    CCanvasDisplay display;
    std::vector<CEntry> entries;
    for (HWND window : m_Windows) {
        // A window whose canvas cannot be opened gets no entry and is never drawn in.
        std::unique_ptr<CWindowCanvas> pCanvas = display.OpenWindow(window);
        if (!pCanvas)
            continue;
        // A missing picture passes zero sizes, so its part of the layout comes out empty.
        const CLayout layout = ComputeLayout(pCanvas->GetWidth(), pCanvas->GetHeight(),
            pFirst ? pFirst->GetWidth() : 0, pFirst ? pFirst->GetHeight() : 0, pSecond ? pSecond->GetHeight() : 0);
        pCanvas->Clear(kBackground);
        if (pFirst)
            pCanvas->DrawImage(*pFirst, layout.m_FirstX, layout.m_FirstY, layout.m_FirstWidth, layout.m_FirstHeight);
        // The second picture reuses the first picture's x and width, and only its own scaled
        // height.
        if (pSecond)
            pCanvas->DrawImage(*pSecond, layout.m_FirstX, layout.m_SecondY, layout.m_FirstWidth, layout.m_SecondHeight);
        entries.push_back({std::move(pCanvas), layout});
    }
    // Drawn once; only the indicator moves.
    pFirst.reset();
    pSecond.reset();

    CCanvasImage indicator(kIndicatorPixels, kIndicatorPixels);
    const auto start = std::chrono::steady_clock::now();
    while (m_bRunning) {
        // The factor 0.0007 makes t advance 0.7 per second, so one 1.5-long cycle of fmod takes
        // about 2.1 seconds.
        const double t =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() * 0.0007;
        indicator.Clear(kBackground);
        // Five dots chase each other round a circle, easing at both ends of
        // their turn and resting at the top for half a turn's time.
        for (double offset = 0.0; offset < 0.5; offset += 0.1) {
            const double p = std::fmod(offset + t, 1.5);
            // As p goes from 0 to 1, e eases from 0 to pi along a cosine. For p from 1 to 1.5, min
            // holds e at pi, which is the rest at the top.
            const double e = (0.5 - 0.5 * std::cos(std::min(p, 1.0) * kPi)) * kPi;
            // At e 0 the angle a is about 0, and at e pi it is about 2 pi, so each dot makes one
            // full turn per cycle; the cosine term only bends its speed. At p 0.5, a is about pi,
            // which puts the dot at the bottom.
            const double a = 2 * e + 0.5 * std::cos(kPi / 2 + 2 * e);
            // Angle 0 is straight up around the centre (30, 30) at radius 26.3. Subtracting 3.7,
            // half of the 7.4 diameter, turns the centre point into the ellipse box's corner.
            indicator.FillEllipse(30 + 26.3 * std::sin(a) - 3.7, 30 - 26.3 * std::cos(a) - 3.7, 7.4, 7.4, m_DotColour);
        }
        for (const CEntry& entry : entries) {
            // The 60-pixel indicator is scaled to n and centred on the layout's indicator point.
            const int n = entry.m_Layout.m_IndicatorSize;
            entry.m_pCanvas->DrawImage(
                indicator, entry.m_Layout.m_IndicatorX - n / 2, entry.m_Layout.m_IndicatorY - n / 2, n, n);
        }
        display.Flush();
        // The count rises only while the loop turns, so callers can see that the task is alive.
        ++m_StepCount;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The canvases go before their display connection.
    entries.clear();
}
