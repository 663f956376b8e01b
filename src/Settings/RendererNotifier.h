// Tells a running renderer about settings the user changes while the settings
// dialog is open: a registered window message (code in wParam, value in
// lParam) posted to the renderer's window, which reaches another process as an
// X ClientMessage.
#pragma once

#include "platform/winmsg.h"
#include "platform/wstr.h"

#include <cstdint>
#include <functional>

// What the settings dialog posts; tests record it.
class IRendererPoster
{
public:
    virtual ~IRendererPoster() = default;
    // Nothing happens when no renderer runs.
    virtual void Post(int code, int value) = 0;
};

// The codes, in the renderer's numbering.
enum SettingChangeCode
{
    kChangeHighQualityGraphics = 0,
    kChangeMusicVolume = 1,
    kChangeMusicEnabled = 2,
    kChangeSoundVolume = 3,
    kChangeSoundsEnabled = 4,
    kChangeHighQualityTextures = 5,
    kChangeAntialiasing = 6,
};

extern const WCHAR kSettingsChangeMessage[];
extern const WCHAR kRendererWindowClass[];

// The last window of the renderer's class in the whole window tree: window
// managers reparent top-level windows and the wallpaper sits inside its host,
// so every level is searched. Null when there is none.
HWND FindRendererWindow();

class CRendererNotifier : public IRendererPoster
{
public:
    // After a search that found nothing, how long "no renderer" is believed.
    static constexpr std::uint32_t kNoRendererCacheMs = 500;

    // Registers the message and searches once. getTickCount: the clock of the
    // "no renderer" cache.
    explicit CRendererNotifier(std::function<std::uint32_t()> getTickCount = {});
    void Post(int code, int value) override;
    HWND GetRendererWindow() const { return m_hRenderer; }

private:
    void Search();

    std::function<std::uint32_t()> m_GetTickCount;
    UINT m_nMessage = 0;
    HWND m_hRenderer = nullptr;
    std::uint32_t m_nLastSearch = 0;
};
