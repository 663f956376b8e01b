/*
 * Builds the two dialogs the front end knows, the settings dialog and the playlist dialog, as
 * plain control tables, and hands them out by template id. Each table is built once, on the first
 * lookup, and kept for the whole process. The texts are the untranslated source strings; the
 * dialog logic has the translator replace them on the live view.
 */
#include "DialogTemplates.h"

#include "DialogView.h"

namespace
{
using K = EControlKind;

// Controls in template order, which is the tab order (the sound row comes
// last, as it was added last). Columns: 0 the left controls, 1 the labels of
// the right-hand controls, 2 and 3 the right-hand controls.
SDialogTemplate MakeSettingsTemplate()
{
    SDialogTemplate dialog;
    dialog.m_Caption = u"Settings";
    // Ids the settings logic may address but this table lacks (1001, 1012, 1030 and 1031) become
    // null controls in the view, so calls on them do nothing and read zero or empty.
    dialog.m_Controls = {
        {1002, K::DropDownList, u"", 1, 0, 1, 2, 199, 0},
        {1013, K::CheckBox, u"Show a blank screen on all monitors", 1, 2, 1, 2},
        {1023, K::CheckBox, u"Exit on mouse move", 3, 0, 1, 4},
        {1068, K::CheckBox, u"Antialiasing", 4, 0},
        {1069, K::DropDownList, u"", 4, 2, 1, 2, 123, 0},
        {1079, K::CheckBox, u"Start with my session", 6, 0, 1, 4},
        {1032, K::CheckBox, u"Enable music", 9, 0},
        {1044, K::TrackBar, u"", 9, 2, 1, 2, 132, 0},
        {1078, K::CheckBox, u"Play my music", 10, 0},
        {4, K::PushButton, u"Edit Playlist...", 10, 2, 1, 2},
        {6, K::PushButton, u"Visit...", 12, 2, 1, 2},
        {3, K::PushButton, u"Restore Defaults", 13, 0},
        {1, K::DefaultButton, u"OK", 13, 2},
        {2, K::PushButton, u"Cancel", 13, 3},
        {0, K::GroupBox, u"Products", 11, 0, 2, 4},
        {1027, K::Label, u"Please take a look at our web site for more great 3D screensavers", 12, 0, 1, 2},
        {0, K::GroupBox, u"Options", 2, 0, 3, 4},
        {1015, K::GroupBox, u"Monitor selection", 0, 0, 2, 4},
        {1045, K::RightLabel, u"Music volume: 100%", 9, 1},
        {1070, K::RightLabel, u"Antialiasing quality:", 4, 1},
        {0, K::GroupBox, u"Sound options", 7, 0, 4, 4},
        {0, K::GroupBox, u"Animated wallpaper options", 5, 0, 2, 4},
        {1022, K::CheckBox, u"Enable sounds", 8, 0},
        {1046, K::TrackBar, u"", 8, 2, 1, 2, 132, 0},
        {1047, K::RightLabel, u"Sounds volume: 100%", 8, 1},
    };
    return dialog;
}

SDialogTemplate MakePlaylistTemplate()
{
    SDialogTemplate dialog;
    dialog.m_Caption = u"Playlist";
    dialog.m_bToolWindow = true;
    // Both OK (1) and Cancel (2) use the ids the playlist logic switches on, so renumbering a row
    // here means changing PlaylistControl too.
    dialog.m_Controls = {
        {1, K::DefaultButton, u"OK", 2, 1},
        {2, K::PushButton, u"Cancel", 2, 2},
        {1082, K::ListView, u"", 0, 0, 1, 4, 218, 148},
        {1080, K::PushButton, u"Add...", 1, 0},
        {1081, K::PushButton, u"Remove", 1, 1},
        {0, K::GroupBox, u"", 0, 0, 2, 4},
        {1074, K::CheckBox, u"Shuffle", 1, 2, 1, 2},
    };
    return dialog;
}
} // namespace

const SDialogTemplate* FindDialogTemplate(int templateId)
{
    // Function-local statics, so each table is built once on the first call, whichever id is asked
    // for. The pointers handed out stay valid until the program ends.
    static const SDialogTemplate s_Settings = MakeSettingsTemplate();
    static const SDialogTemplate s_Playlist = MakePlaylistTemplate();
    if (templateId == kSettingsDialogTemplate)
        return &s_Settings;
    if (templateId == kPlaylistDialogTemplate)
        return &s_Playlist;
    // An unknown id yields null, and CGtkDialogKit::CreateDialog then returns no view.
    return nullptr;
}
