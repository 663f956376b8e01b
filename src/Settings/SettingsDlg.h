// The settings dialog's logic: fills the controls from the settings tree,
// follows the user's changes (enable rules, labels, live changes sent to a
// running renderer) and saves on OK. It works on a view addressed by control
// ids (DialogView.h), so it runs in tests without a display.
#pragma once

#include "DialogView.h"
#include "DisplayLists.h"
#include "RendererNotifier.h"
#include "SettingsDefaults.h"

#include "shared/Node.h"

#include <functional>
#include <set>
#include <string>

// Control ids of template 2003.
enum SettingsControl
{
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_RESTORE_DEFAULTS = 3,
    IDC_EDIT_PLAYLIST = 4,
    IDC_VISIT = 6,
    IDC_MODE_LIST = 1001,
    IDC_MONITOR_LIST = 1002,
    IDC_USE_DESKTOP_MODE = 1012,
    IDC_BLACK_SCREENS = 1013,
    IDC_ENABLE_SOUNDS = 1022,
    IDC_EXIT_ON_MOUSE_MOVE = 1023,
    IDC_HIGH_QUALITY_GRAPHICS = 1030,
    IDC_HIGH_QUALITY_TEXTURES = 1031,
    IDC_ENABLE_MUSIC = 1032,
    IDC_MUSIC_VOLUME = 1044,
    IDC_MUSIC_VOLUME_LABEL = 1045,
    IDC_SOUND_VOLUME = 1046,
    IDC_SOUND_VOLUME_LABEL = 1047,
    IDC_ANTIALIASING = 1068,
    IDC_ANTIALIASING_LIST = 1069,
    IDC_ANTIALIASING_LABEL = 1070,
    IDC_PLAY_MY_MUSIC = 1078,
    IDC_RUN_AT_STARTUP = 1079,
};

// What the dialog reaches beyond its view; tests replace each.
struct CSettingsDlgServices
{
    // Makes the playlist dialog's view and owns the open-file dialog.
    IDialogKit* m_pKit = nullptr;
    IRendererPoster* m_pPoster = nullptr;
    CDefaultsProbes m_Probes;
    const CDisplayInfo* m_pDisplay = nullptr;
    // The installed renderer; "" when none is found.
    std::function<WString()> m_FindRenderer;
    std::function<void(const std::string&)> m_OpenAddress;
};

// The machine's own: the window system's notifier must outlive the dialog.
CSettingsDlgServices RealSettingsDlgServices(IDialogKit& kit, IRendererPoster& poster);

// "%.01i" in a translated format replaced by the value, "%%" by "%": the
// formats come from a file, so they never reach printf.
WString FormatPercent(const WString& format, int value);

// The web-site address for a language tag ("de", "fr", "ru", else the default),
// with the page's query where the address is a web one.
std::string GetVisitAddress(const WString& languageTag);

class CSettingsDlgBase
{
public:
    CSettingsDlgBase(IDialogView& view, CSettingsDlgServices services);
    virtual ~CSettingsDlgBase() = default;
    CSettingsDlgBase(const CSettingsDlgBase&) = delete;
    CSettingsDlgBase& operator=(const CSettingsDlgBase&) = delete;

    // Initialises, shows the dialog and waits until it closes; 0.
    int DoModal();
    virtual void OnInitDialog();
    // The user's change to a control, as the view reports it.
    virtual void OnEvent(int controlId, EViewEvent event);

    Node& GetSettings() { return m_Settings; }

protected:
    virtual void SaveSettings() = 0;
    virtual void SetDefaults() {}
    virtual void ApplyToControls() = 0;

    // Saves the stored tree with this dialog's entries applied; false (after
    // the error box) when the store refuses.
    bool WriteSettings();
    // The entry is this dialog's: OK saves it over what the store holds then.
    void SetSetting(const char* name, int value);
    int ReadSetting(const char* name);

    void OnOK();
    void OnCancel();
    void OnVisitWebSite();
    void OnMonitorChanged();
    void OnShowBlackScreens();

    IDialogView& m_View;
    CSettingsDlgServices m_Services;
    Node m_Settings;
    // As initialisation set them: OK saves those the store lacks.
    Node m_Defaults;
    // Names of the top-level entries this dialog has set.
    std::set<WString> m_Edited;
    // A write on OK failed: the registry error box is due.
    bool m_bWriteFailed = false;
};

class CSettingsDlg : public CSettingsDlgBase
{
public:
    using CSettingsDlgBase::CSettingsDlgBase;

    void OnInitDialog() override;
    void OnEvent(int controlId, EViewEvent event) override;

    // Controls from the settings tree and the Run value.
    void FillControls();
    // The seven live settings, in the order the renderer expects them.
    void NotifyAll();

protected:
    void SaveSettings() override;
    void SetDefaults() override;
    void ApplyToControls() override;

private:
    void OnHScroll(int controlId);
    void OnEnableMusic();
    void OnEnableSounds();
    void OnAntialiasing();
    void OnPlayMyMusic();
    void OnEditPlaylist();
    void OnRestoreDefaults();

    void FillRunAtStartup();
    void FillAntialiasingCombo();
    void FillMonitorCombo();
    void SetVolumeLabel(int labelId, const char16_t* format, int value);
    int GetAntialiasingValue();

    void NotifyHighQualityGraphics();
    void NotifyMusicVolume();
    void NotifyMusicEnabled();
    void NotifySoundVolume();
    void NotifySoundsEnabled();
    void NotifyHighQualityTextures();
    void NotifyAntialiasing();

    // The Run value that starts this renderer; "" when no renderer is found.
    WString m_RunCommand;
    // The box's state as filled: OK writes the Run value only when it differs.
    bool m_bRunCheckedAsFilled = false;
};
