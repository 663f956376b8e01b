/*
 * Runs the settings dialog. CSettingsDlgBase holds the view, the event dispatch, the settings
 * tree, the set of edited names and the save path. CSettingsDlg adds the sound, music,
 * antialiasing, monitor and autostart controls. On open, defaults are measured, stored values are
 * loaded over them and the controls are filled; each control change is posted at once to a running
 * renderer. OK copies the controls into the tree and writes only the edited names over what the
 * key holds then. Cancel refills the controls from the tree and posts every value again.
 */
#include "SettingsDlg.h"

#include "PlaylistDlg.h"
#include "RunMode.h"

#include "shared/Autostart.h"
#include "shared/Translator.h"
#include "shared/WinUtils.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace
{
// The translation table compiled into the front end.
constexpr unsigned kTranslationResource = 11;
const WString kTextBlock = u"Screensaver Settings Dialog";
const WString kVersion = u"1.0";

// Each "%s" of the format replaced by the next argument.
WString FormatCaption(const WString& format, const std::vector<WString>& arguments)
{
    WString text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%s" with no argument left is copied as text, and extra arguments are ignored; "%s %s
        // Configuration" with two arguments has both replaced.
        if (format.compare(i, 2, u"%s") == 0 && next < arguments.size()) {
            text += arguments[next++];
            // Steps over the "s" of the consumed pair.
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

const CDisplayInfo& DisplayOf(const CSettingsDlgServices& services)
{
    // Without one: no monitors, no sample counts, both lists empty.
    static const CDisplayInfo s_NoDisplay;
    return services.m_pDisplay ? *services.m_pDisplay : s_NoDisplay;
}

std::string PercentEncoded(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Every byte outside letters, digits and "/-_.~" becomes %XX: a blank turns into "%20", and
    // the UTF-8 bytes C3 A9 into "%C3%A9".
    for (const unsigned char c : path) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (bPlain) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}
} // namespace

WString FormatPercent(const WString& format, int value)
{
    WString text;
    for (size_t i = 0; i < format.size(); ++i) {
        // Only the exact "%.01i" is replaced, by the plain decimal value, and "%%" gives one "%":
        // "Music volume: %.01i%%" with 15 gives "Music volume: 15%".
        if (format.compare(i, 5, u"%.01i") == 0) {
            text += Utf8ToWide(std::to_string(value));
            // Together with the loop's own step, this passes all five characters of "%.01i".
            i += 4;
        } else if (format.compare(i, 2, u"%%") == 0) {
            text += u'%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string GetVisitAddress(const WString& languageTag)
{
    // English is used for any tag other than the three listed.
    const char* pAddress = MIREL_VISIT_ADDRESS;
    if (languageTag == u"de")
        pAddress = MIREL_VISIT_ADDRESS_DE;
    else if (languageTag == u"fr")
        pAddress = MIREL_VISIT_ADDRESS_FR;
    else if (languageTag == u"ru")
        pAddress = MIREL_VISIT_ADDRESS_RU;
    // The query goes only on a web address, never on the file address built below.
    if (*pAddress)
        return std::string(pAddress) + "?source=mirelpondvandolin&url=settings_more";
    // No web site yet: the help page installed with the programs. A query
    // would make the desktop look for a file of that name.
    const std::string page = WideToUtf8(kProductName) + ".html";
    std::string path = GetProgramFolder() + page;
    // The copy in the program folder is preferred; otherwise the one in the Windows folder is
    // used.
    if (!FileExists(path))
        path = GetWindowsFolder() + page;
    // Encoding keeps the blanks and any other bytes of the product name from breaking the file
    // address.
    return "file://" + PercentEncoded(path);
}

// The kit and the poster are held by pointer, so both must outlive the dialog; RunSettingsDialog
// keeps them alive across DoModal.
CSettingsDlgServices RealSettingsDlgServices(IDialogKit& kit, IRendererPoster& poster)
{
    CSettingsDlgServices services;
    services.m_pKit = &kit;
    services.m_pPoster = &poster;
    services.m_Probes = RealDefaultsProbes();
    services.m_pDisplay = &GetDisplayInfo();
    services.m_FindRenderer = FindMainExecutable;
    services.m_OpenAddress = [](const std::string& address) { OpenWithDesktop(address); };
    return services;
}

// --- CSettingsDlgBase ---

CSettingsDlgBase::CSettingsDlgBase(IDialogView& view, CSettingsDlgServices services)
    : m_View(view)
    , m_Services(std::move(services))
{
}

int CSettingsDlgBase::DoModal()
{
    // OnEvent is virtual, so events reach CSettingsDlg's handlers through this lambda, which holds
    // this for the whole modal run.
    m_View.SetHandler([this](int controlId, EViewEvent event) { OnEvent(controlId, event); });
    OnInitDialog();
    return m_View.RunModal();
}

void CSettingsDlgBase::OnInitDialog()
{
    // OnVisitWebSite later reads the chosen language back through CTranslator::GetInstance.
    CTranslator& translator = CTranslator::CreateInstance("", kTranslationResource);
    translator.SelectLanguage(GetUiLanguage());
    translator.SelectTextBlock(kTextBlock);
    translator.TranslateWindow(m_View);
}

void CSettingsDlgBase::OnEvent(int controlId, EViewEvent event)
{
    // Closing the window counts as Cancel, so the renderer is reset as well.
    if (event == EViewEvent::Close) {
        OnCancel();
        return;
    }
    // The monitor list reacts to a chosen selection, not to a click.
    if (event == EViewEvent::SelectionChosen && controlId == IDC_MONITOR_LIST) {
        OnMonitorChanged();
        return;
    }
    // Every remaining case here is a click; other events are ignored.
    if (event != EViewEvent::Clicked)
        return;
    switch (controlId) {
    case IDC_OK:
        OnOK();
        break;
    case IDC_CANCEL:
        OnCancel();
        break;
    case IDC_VISIT:
        OnVisitWebSite();
        break;
    case IDC_BLACK_SCREENS:
        OnShowBlackScreens();
        break;
    default:
        break;
    }
}

void CSettingsDlgBase::SetSetting(const char* name, int value)
{
    m_Settings.AtUtf8(name) = Node::Value(value);
    // The name is stored in wide form, matching the entry names that WriteSettings looks up in
    // m_Settings.
    m_Edited.insert(Utf8ToWide(name));
}

int CSettingsDlgBase::ReadSetting(const char* name)
{
    // A value of another type reads as 0, as a missing one does.
    const Node::Value& value = m_Settings.AtUtf8(name);
    return value.GetType() == Node::TypeInt ? value.AsInt() : 0;
}

bool CSettingsDlgBase::WriteSettings()
{
    // The wallpaper's tray writes into the same key while the dialog is open:
    // save what is stored now, with this dialog's entries over it.
    Node stored;
    // Read fresh at save time, not taken from what was loaded when the dialog opened.
    stored.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSettingsKey);
    // Defaults fill only names the key lacks or holds unset, so a value written since the dialog
    // opened is kept.
    for (const auto& [name, value] : m_Defaults.GetEntries()) {
        const auto found = stored.GetEntries().find(name);
        if (found == stored.GetEntries().end() || found->second.GetType() == Node::TypeUnset)
            stored.At(name) = value;
    }
    // Only names this dialog touched overwrite; an untouched setting keeps whatever the key now
    // holds.
    for (const WString& name : m_Edited)
        stored.At(name) = m_Settings.At(name);
    // The result decides whether OnOK shows the registry error box.
    return stored.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey);
}

void CSettingsDlgBase::OnOK()
{
    // SaveSettings runs first: it copies the controls into m_Settings and may already set
    // m_bWriteFailed from the Run value.
    SaveSettings();
    if (!WriteSettings())
        m_bWriteFailed = true;
    // One box for both: the settings and the Run value.
    if (m_bWriteFailed)
        ShowRegistryErrorBox(m_View);
    // The dialog closes with 0 whether or not the writes succeeded.
    m_View.EndDialog(0);
}

void CSettingsDlgBase::OnCancel()
{
    // The running renderer goes back to what the dialog holds.
    ApplyToControls();
    m_View.EndDialog(0);
}

void CSettingsDlgBase::OnVisitWebSite()
{
    const CTranslator* pTranslator = CTranslator::GetInstance();
    // With no translator instance, the English address is used.
    const WString tag = pTranslator ? pTranslator->GetLanguageTag() : WString(u"en");
    if (m_Services.m_OpenAddress)
        m_Services.m_OpenAddress(GetVisitAddress(tag));
}

void CSettingsDlgBase::OnMonitorChanged()
{
    const int selection = m_View.GetCurSel(IDC_MONITOR_LIST);
    // With no selection, nothing changes and no name is marked.
    if (selection < 0)
        return;
    // The global qualifier calls the free function, not this method; it updates the tree from the
    // item data, and its result decides whether the black-screens box is enabled.
    const bool bSingle = ::OnMonitorChanged(m_View.GetItemData(IDC_MONITOR_LIST, selection), m_Settings);
    // Both names are marked whatever the free function changed, so OK writes both.
    m_Edited.insert(u"EnableMultiMonitorMode");
    m_Edited.insert(u"CurMonitor");
    m_View.Enable(IDC_BLACK_SCREENS, bSingle);
}

void CSettingsDlgBase::OnShowBlackScreens()
{
    // Written to the tree at once, not in SaveSettings, and marked as edited.
    SetSetting("ShowBlackScreens", m_View.GetCheck(IDC_BLACK_SCREENS) ? 1 : 0);
}

// --- CSettingsDlg ---

void CSettingsDlg::OnInitDialog()
{
    // The base selects the language and translates the controls before they are filled.
    CSettingsDlgBase::OnInitDialog();
    // Stored values replace the defaults; the defaults stay where nothing is
    // stored, or when the key cannot be read.
    ::SetDefaults(m_Defaults, m_Services.m_Probes);
    // m_Defaults stays apart so that WriteSettings can fill names the key lacks at save time.
    m_Settings = m_Defaults;
    m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSettingsKey);
    FillControls();
    // The caption format is translated before the product name and version are put in.
    m_View.SetTitle(FormatCaption(TranslateText(u"%s %s Configuration"), {kProductName, kVersion}));
}

void CSettingsDlg::OnEvent(int controlId, EViewEvent event)
{
    // Slider moves are handled only here; the base ignores them.
    if (event == EViewEvent::Scrolled) {
        OnHScroll(controlId);
        return;
    }
    if (event == EViewEvent::Clicked) {
        // These three clicks return before the base handler and the cases below.
        switch (controlId) {
        case IDC_ENABLE_MUSIC:
            OnEnableMusic();
            return;
        case IDC_ENABLE_SOUNDS:
            OnEnableSounds();
            return;
        case IDC_ANTIALIASING:
            OnAntialiasing();
            return;
        default:
            break;
        }
    }
    // Every other event goes to the base, including OK and Cancel; clicks then also reach the
    // cases below.
    CSettingsDlgBase::OnEvent(controlId, event);
    if (event != EViewEvent::Clicked)
        return;
    switch (controlId) {
    case IDC_EDIT_PLAYLIST:
        OnEditPlaylist();
        break;
    case IDC_PLAY_MY_MUSIC:
        OnPlayMyMusic();
        break;
    case IDC_RESTORE_DEFAULTS:
        OnRestoreDefaults();
        break;
    default:
        // The Run box is read on OK.
        break;
    }
}

void CSettingsDlg::FillControls()
{
    // The stored flag is inverted: "DisableOnMouseActivate" 0 means the exit box is checked.
    m_View.SetCheck(IDC_EXIT_ON_MOUSE_MOVE, ReadSetting("DisableOnMouseActivate") == 0);
    FillRunAtStartup();

    const bool bMusic = ReadSetting("DisableMusic") == 0;
    const bool bPlaylist = ReadSetting("UsePlaylist") != 0;
    m_View.SetCheck(IDC_ENABLE_MUSIC, bMusic);
    m_View.SetCheck(IDC_PLAY_MY_MUSIC, bPlaylist);
    const int musicVolume = ReadSetting("MusicVolumePercentage");
    m_View.SetRange(IDC_MUSIC_VOLUME, 0, 100);
    m_View.SetPos(IDC_MUSIC_VOLUME, musicVolume);
    // The label shows the stored value, even one beyond the slider's range.
    SetVolumeLabel(IDC_MUSIC_VOLUME_LABEL, u"Music volume: %.01i%%", musicVolume);
    // Volume, its label and the playlist box depend on music; Edit Playlist needs both music and
    // the playlist box.
    for (const int id : {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC})
        m_View.Enable(id, bMusic);
    m_View.Enable(IDC_EDIT_PLAYLIST, bMusic && bPlaylist);

    const bool bSounds = ReadSetting("DisableSound") == 0;
    const int soundVolume = ReadSetting("SoundsVolumePercentage");
    m_View.SetCheck(IDC_ENABLE_SOUNDS, bSounds);
    m_View.SetRange(IDC_SOUND_VOLUME, 0, 100);
    m_View.SetPos(IDC_SOUND_VOLUME, soundVolume);
    SetVolumeLabel(IDC_SOUND_VOLUME_LABEL, u"Sound volume: %.01i%%", soundVolume);
    m_View.Enable(IDC_SOUND_VOLUME, bSounds);
    m_View.Enable(IDC_SOUND_VOLUME_LABEL, bSounds);

    const bool bAntialiasing = ReadSetting("Antialiasing") != 0;
    m_View.SetCheck(IDC_ANTIALIASING, bAntialiasing);
    // The list is filled even while the box is unchecked, so it already holds a choice when the
    // user checks it.
    FillAntialiasingCombo();
    m_View.Enable(IDC_ANTIALIASING_LABEL, bAntialiasing);
    m_View.Enable(IDC_ANTIALIASING_LIST, bAntialiasing);

    // This also sets and enables the black-screens box.
    FillMonitorCombo();
}

void CSettingsDlg::FillRunAtStartup()
{
    // The wallpaper's tray writes and compares the same text, built from the
    // renderer's resolved path; no renderer, nothing the box could start.
    const WString renderer = m_Services.m_FindRenderer ? m_Services.m_FindRenderer() : WString();
    // An empty command disables the box below and makes SaveSettings leave the Run value alone.
    m_RunCommand = renderer.empty() ? WString() : AutostartCommand(renderer);
    WString stored;
    ReadRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, stored, true);
    // Checked only when the Run value matches the command exactly; a value naming another path
    // reads as unchecked.
    m_bRunCheckedAsFilled = !m_RunCommand.empty() && stored == m_RunCommand;
    m_View.SetCheck(IDC_RUN_AT_STARTUP, m_bRunCheckedAsFilled);
    m_View.Enable(IDC_RUN_AT_STARTUP, !m_RunCommand.empty());
}

void CSettingsDlg::FillAntialiasingCombo()
{
    const CListModel list = FillAntialiasingList(DisplayOf(m_Services), m_Settings);
    // Cleared first, so a refill after Restore Defaults or Cancel does not add the entries twice.
    m_View.ClearItems(IDC_ANTIALIASING_LIST);
    for (const CListEntry& entry : list.m_Entries)
        m_View.AddItem(IDC_ANTIALIASING_LIST, entry.m_Text, entry.m_nItemData);
    m_View.SetCurSel(IDC_ANTIALIASING_LIST, list.m_nSelection);
}

void CSettingsDlg::FillMonitorCombo()
{
    m_View.ClearItems(IDC_MONITOR_LIST);
    m_View.SetCheck(IDC_BLACK_SCREENS, ReadSetting("ShowBlackScreens") != 0);
    const CListModel list = FillMonitorList(DisplayOf(m_Services), m_Settings);
    // While the monitor list is disabled, the black-screens box is disabled as well, whatever the
    // setting holds.
    m_View.Enable(IDC_BLACK_SCREENS, list.m_bEnabled);
    m_View.Enable(IDC_MONITOR_LIST, list.m_bEnabled);
    for (const CListEntry& entry : list.m_Entries)
        m_View.AddItem(IDC_MONITOR_LIST, entry.m_Text, entry.m_nItemData);
    m_View.SetCurSel(IDC_MONITOR_LIST, list.m_nSelection);
}

void CSettingsDlg::SetVolumeLabel(int labelId, const char16_t* format, int value)
{
    // The format is translated first, so a translated text must keep "%.01i" and "%%" for the
    // number and the sign to appear.
    m_View.SetText(labelId, FormatPercent(TranslateText(format), value));
}

int CSettingsDlg::GetAntialiasingValue()
{
    // An unchecked box gives 0, whatever the list shows.
    if (!m_View.GetCheck(IDC_ANTIALIASING))
        return 0;
    const int selection = m_View.GetCurSel(IDC_ANTIALIASING_LIST);
    // The item data, not the row index, is the value that is stored and posted; no selection also
    // gives 0.
    return selection < 0 ? 0 : m_View.GetItemData(IDC_ANTIALIASING_LIST, selection);
}

void CSettingsDlg::SaveSettings()
{
    // HighQualityGraphics and HighQualityTextures have no control here: they
    // keep their loaded values.
    SetSetting("Antialiasing", GetAntialiasingValue());
    SetSetting("UsePlaylist", m_View.GetCheck(IDC_PLAY_MY_MUSIC) ? 1 : 0);
    SetSetting("MusicVolumePercentage", m_View.GetPos(IDC_MUSIC_VOLUME));
    // Inverted as on fill: a checked exit box stores 0.
    SetSetting("DisableOnMouseActivate", m_View.GetCheck(IDC_EXIT_ON_MOUSE_MOVE) ? 0 : 1);
    SetSetting("DisableMusic", m_View.GetCheck(IDC_ENABLE_MUSIC) ? 0 : 1);
    SetSetting("SoundsVolumePercentage", m_View.GetPos(IDC_SOUND_VOLUME));
    SetSetting("DisableSound", m_View.GetCheck(IDC_ENABLE_SOUNDS) ? 0 : 1);

    // Only a change the user made reaches the Run value: a value this dialog
    // cannot recognise stays as it is.
    const bool bChecked = m_View.GetCheck(IDC_RUN_AT_STARTUP);
    // Nothing is written when no renderer was found or the box is as it was filled, so a foreign
    // value left unchecked stays.
    if (m_RunCommand.empty() || bChecked == m_bRunCheckedAsFilled)
        return;
    // Unchecking passes an empty text; a nonzero result counts as failure, which OnOK reports
    // together with the settings write.
    if (WriteRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName,
            bChecked ? m_RunCommand : WString(), true) != 0)
        m_bWriteFailed = true;
}

void CSettingsDlg::SetDefaults()
{
    // The machine is measured again: monitors (and with them the screen height
    // and the video memory) may have changed since the dialog opened.
    Node defaults;
    ::SetDefaults(defaults, m_Services.m_Probes);
    // Every default is marked as edited, so OK writes all sixteen even where they equal the stored
    // values; CurMonitor is not among them and keeps its value.
    for (const auto& [name, value] : defaults.GetEntries()) {
        m_Settings.At(name) = value;
        m_Edited.insert(name);
    }
}

void CSettingsDlg::ApplyToControls()
{
    // Refilling from m_Settings drops unsaved control changes, and posting everything afterwards
    // brings the renderer back in step with the tree.
    FillControls();
    NotifyAll();
}

void CSettingsDlg::NotifyAll()
{
    // Posts all seven codes; graphics and textures come from the tree, since no control shows
    // them.
    NotifyAntialiasing();
    NotifyMusicVolume();
    NotifyMusicEnabled();
    NotifySoundVolume();
    NotifySoundsEnabled();
    NotifyHighQualityGraphics();
    NotifyHighQualityTextures();
}

void CSettingsDlg::OnHScroll(int controlId)
{
    // The label and the renderer follow the slider's live position; the tree is updated only on
    // OK.
    if (controlId == IDC_MUSIC_VOLUME) {
        SetVolumeLabel(IDC_MUSIC_VOLUME_LABEL, u"Music volume: %.01i%%", m_View.GetPos(IDC_MUSIC_VOLUME));
        NotifyMusicVolume();
    } else if (controlId == IDC_SOUND_VOLUME) {
        SetVolumeLabel(IDC_SOUND_VOLUME_LABEL, u"Sound volume: %.01i%%", m_View.GetPos(IDC_SOUND_VOLUME));
        NotifySoundVolume();
    }
}

void CSettingsDlg::OnEnableMusic()
{
    const bool bMusic = m_View.GetCheck(IDC_ENABLE_MUSIC);
    for (const int id : {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC})
        m_View.Enable(id, bMusic);
    // Edit Playlist also needs the playlist box to be checked.
    m_View.Enable(IDC_EDIT_PLAYLIST, bMusic && m_View.GetCheck(IDC_PLAY_MY_MUSIC));
    NotifyMusicEnabled();
}

void CSettingsDlg::OnEnableSounds()
{
    const bool bSounds = m_View.GetCheck(IDC_ENABLE_SOUNDS);
    m_View.Enable(IDC_SOUND_VOLUME, bSounds);
    m_View.Enable(IDC_SOUND_VOLUME_LABEL, bSounds);
    NotifySoundsEnabled();
}

void CSettingsDlg::OnAntialiasing()
{
    const bool bAntialiasing = m_View.GetCheck(IDC_ANTIALIASING);
    m_View.Enable(IDC_ANTIALIASING_LIST, bAntialiasing);
    m_View.Enable(IDC_ANTIALIASING_LABEL, bAntialiasing);
    NotifyAntialiasing();
}

void CSettingsDlg::OnPlayMyMusic()
{
    // Music is not tested here; the playlist box itself is disabled while music is off.
    m_View.Enable(IDC_EDIT_PLAYLIST, m_View.GetCheck(IDC_PLAY_MY_MUSIC));
}

void CSettingsDlg::OnEditPlaylist()
{
    if (!m_Services.m_pKit)
        return;
    // Owned by this dialog's view, with no outside owner window.
    const std::unique_ptr<IDialogView> pView = m_Services.m_pKit->CreateDialog(kPlaylistDialogTemplate, &m_View, 0);
    if (!pView)
        return;
    // The playlist dialog gets m_Settings; once it closes, ShufflePlayList is added to the edited
    // names only when its shuffle changed.
    CPlaylistDlg playlist(*pView, m_Settings, m_Services.m_pKit->GetFileChooser());
    playlist.DoModal();
    if (playlist.HasShuffleChanged())
        m_Edited.insert(u"ShufflePlayList");
}

void CSettingsDlg::OnRestoreDefaults()
{
    // The defaults go into the tree and are shown and posted at once; nothing reaches the registry
    // until OK.
    SetDefaults();
    FillControls();
    NotifyAll();
}

void CSettingsDlg::NotifyHighQualityGraphics()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeHighQualityGraphics, ReadSetting("HighQualityGraphics"));
}

void CSettingsDlg::NotifyMusicVolume()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeMusicVolume, m_View.GetPos(IDC_MUSIC_VOLUME));
}

void CSettingsDlg::NotifyMusicEnabled()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeMusicEnabled, m_View.GetCheck(IDC_ENABLE_MUSIC) ? 1 : 0);
}

void CSettingsDlg::NotifySoundVolume()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeSoundVolume, m_View.GetPos(IDC_SOUND_VOLUME));
}

void CSettingsDlg::NotifySoundsEnabled()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeSoundsEnabled, m_View.GetCheck(IDC_ENABLE_SOUNDS) ? 1 : 0);
}

void CSettingsDlg::NotifyHighQualityTextures()
{
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeHighQualityTextures, ReadSetting("HighQualityTextures"));
}

void CSettingsDlg::NotifyAntialiasing()
{
    // With the box unchecked, this posts 0.
    if (m_Services.m_pPoster)
        m_Services.m_pPoster->Post(kChangeAntialiasing, GetAntialiasingValue());
}
