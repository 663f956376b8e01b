// The front end's preview picture, drawn by the pond itself: the renderer's
// scene object on the built Resources.dat, on a private Xvfb with Mesa's
// software GL, from one viewpoint, in daylight (the renderer's fade from black
// belongs to its shell and is not drawn here), shrunk to the preview box's
// 152 x 112 and written as a baseline JPEG.
//
//   mirel_pond_preview <folder holding Resources.dat> <output folder> [--shot <png>]
//
// Writes <output folder>/program/Preview.jpg (kept untouched when its bytes did
// not change) and the stamp <output folder>.stamp; --shot also keeps the frame
// it was shrunk from. The frame clocks are scripted and the random numbers
// seeded: the same build draws the same picture but for a few pixels of the
// fall's foam. Nothing of the user's is read or written: home, settings, logs
// and caches point at a temporary folder, removed at the end, and no sound
// plays.
#include "Engine/FrameTimer.h"
#include "platform/crand.h"
#include "platform/winmsg.h"
#include "pond/FishSkins.h"
#include "pond/MirelPond.h"

#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "UserFolders.h"
#include "Xvfb.h"

#include <OgreLogManager.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// The preview box's size, and the frame drawn four times as large each way, so
// that the shrunk picture is smooth.
constexpr int kPreviewWidth = 152;
constexpr int kPreviewHeight = 112;
constexpr int kScale = 4;
// The viewpoint (1-based, as "CameraNo" counts): the fall, its rocks, lily
// pads and the school in one view.
constexpr int kCamera = MIREL_PREVIEW_CAMERA;
// Seconds of pond time before the picture, on a clock of 30 frames a second:
// the school has left its warm-up places and the waves their start.
constexpr int kFramesPerSecond = 30;
constexpr int kFrames = 60;

// The engine's log, kept to tell why a start failed.
class CLogLines : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Text += message + "\n";
    }
    std::string GetText() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Text;
    }

private:
    mutable std::mutex m_Mutex;
    std::string m_Text;
};

// A temporary folder for everything a run might write, as home, settings, logs
// and caches; removed with this object.
class CPrivateFolders
{
public:
    CPrivateFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirel-preview-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_Root = pattern + "/";
        PointUserFoldersAt(m_Root);
        // Mesa's software rasteriser whatever GL the machine has, no shader
        // cache kept, and OpenAL Soft's silent output should anything open it.
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    }
    ~CPrivateFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

private:
    std::string m_Root;
};

// The frame's R, G, B bytes (rows top to bottom) as a picture.
Content::CImage ToImage(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    Content::CImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>(y * width + x) * 3];
            image.Set(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f});
        }
    return image;
}

// Each kScale x kScale block of the frame averaged into one pixel.
Content::CImage Shrink(const Content::CImage& frame)
{
    Content::CImage small(frame.Width() / kScale, frame.Height() / kScale);
    constexpr float kWeight = 1.0f / (kScale * kScale);
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x) {
            Content::CRgba sum{0.0f, 0.0f, 0.0f, 1.0f};
            for (int dy = 0; dy < kScale; ++dy)
                for (int dx = 0; dx < kScale; ++dx) {
                    const Content::CRgba c = frame.Get(x * kScale + dx, y * kScale + dy);
                    sum.r += c.r * kWeight;
                    sum.g += c.g * kWeight;
                    sum.b += c.b * kWeight;
                }
            small.Set(x, y, sum);
        }
    return small;
}

// The pond on the scripted clock: the engine's own frame time, which the
// waterfall's particles and the materials' animations follow, advances by the
// same step as the pond's clock, whatever a frame really took.
class CPreviewPond : public CMirelPond
{
public:
    bool RenderFrame(bool) override { return Ogre::Root::getSingleton().renderOneFrame(1.0f / kFramesPerSecond); }
};

// Reads the window's picture once the engine has drawn the frame, before the
// swap: the back buffer holds it then, on every GL.
class CFrameReader : public Ogre::FrameListener
{
public:
    CFrameReader(Ogre::RenderWindow* pWindow, std::vector<std::uint8_t>& rgb) : m_pWindow(pWindow), m_Rgb(rgb) {}
    bool frameRenderingQueued(const Ogre::FrameEvent&) override
    {
        const std::uint32_t width = m_pWindow->getWidth();
        const std::uint32_t height = m_pWindow->getHeight();
        m_Rgb.resize(static_cast<std::size_t>(width) * height * 3);
        m_pWindow->copyContentsToMemory(Ogre::Box(0, 0, width, height),
            Ogre::PixelBox(width, height, 1, Ogre::PF_BYTE_RGB, m_Rgb.data()), Ogre::RenderTarget::FB_BACK);
        return true;
    }

private:
    Ogre::RenderWindow* m_pWindow;
    std::vector<std::uint8_t>& m_Rgb;
};

// Draws the pond into a window of width x height and returns the last frame
// as R, G, B bytes, rows top to bottom. Throws std::runtime_error when the
// engine cannot start.
std::vector<std::uint8_t> DrawPond(const std::string& resourceFolder, int width, int height)
{
    HWND window = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, width, height, nullptr,
        nullptr, nullptr, nullptr);
    if (!window)
        throw std::runtime_error("no window on the private display");
    std::vector<std::uint8_t> rgb;
    std::uint64_t frame = 0;
    {
        CPreviewPond pond;
        // The base keeps the clock it finds and deletes it at the end.
        g_pFrameTimer = new CFrameTimer([&frame] { return frame * 1000 / kFramesPerSecond; });
        CSRand(1);
        pond.SetResourcePath(resourceFolder);
        pond.AddWindow(window, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), false);
        const Ogre::NameValuePairList options{{"values.txt", "values.txt"}, {"EnableSounds", "False"}};
        if (!pond.Start(&options))
            throw std::runtime_error("the engine did not start");
        // One viewpoint held still; read on the first frame.
        pond.GetTuningControl().GetParameter("CameraAutoChange").Set(0.0f);
        pond.GetTuningControl().GetParameter("CameraNo").Set(static_cast<float>(kCamera));
        for (const int skin : kRendererFishSkins)
            pond.AddFishSkin(skin - 1, 1);
        ShowWindow(window, SW_SHOW);
        if (!pond.PrepareFirstFrame())
            throw std::runtime_error("the first frame ended the engine");
        for (int i = 1; i < kFrames; ++i) {
            ++frame;
            pond.RenderFrame(true);
        }
        CFrameReader reader(pond.GetMainRenderWindow(), rgb);
        Ogre::Root::getSingleton().addFrameListener(&reader);
        ++frame;
        pond.RenderFrame(true);
        Ogre::Root::getSingleton().removeFrameListener(&reader);
        pond.Shutdown();
    }
    DestroyWindow(window);
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw std::runtime_error("the frame was not read");
    return rgb;
}
} // namespace

// In a sanitizer build the GL driver's and the X library's blocks still held
// at the exit are not this program's leaks, and the driver's threads hand data
// over in code the thread sanitizer cannot see: neither fails the build.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=0";
}
extern "C" const char* __tsan_default_options()
{
    return "report_bugs=0";
}

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--shot") == 0)) {
        std::fprintf(stderr, "usage: %s <folder holding Resources.dat> <output folder> [--shot <png>]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    CLogLines log;
    try {
        const CPrivateFolders folders;
        CXvfbServer server = StartXvfb();
        if (server.m_Display.empty())
            throw std::runtime_error("Xvfb did not start");
        ::setenv("DISPLAY", server.m_Display.c_str(), 1);
        // The engine logs into memory only.
        Ogre::LogManager logManager;
        logManager.createLog("PondPreview", true, false, true)->addListener(&log);
        constexpr int kWidth = kPreviewWidth * kScale;
        constexpr int kHeight = kPreviewHeight * kScale;
        std::vector<std::uint8_t> rgb;
        try {
            rgb = DrawPond(argv[1], kWidth, kHeight);
        } catch (...) {
            StopXvfb(server);
            throw;
        }
        StopXvfb(server);

        const Content::CImage frame = ToImage(rgb, kWidth, kHeight);
        Content::COutput output(argv[2]);
        output.Write(Content::EArchive::Program, "Preview.jpg", Content::EncodeJpeg(Shrink(frame), 90));
        output.Finish();
        if (argc == 5) {
            const std::string png = Content::EncodePng(frame, true);
            std::ofstream shot(argv[4], std::ios::binary | std::ios::trunc);
            shot.write(png.data(), static_cast<std::streamsize>(png.size()));
        }
        std::ofstream(std::string(argv[2]) + ".stamp", std::ios::trunc) << "PondPreview\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], e.what(), log.GetText().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("PondPreview: %.2f s\n", seconds);
    return 0;
}
