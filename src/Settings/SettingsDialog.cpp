/*
 * Opens the settings dialog: the kit builds the view from its template, a renderer notifier is
 * made for live updates, and the dialog runs modally until it is closed.
 */
#include "SettingsDialog.h"

#include "GtkDialogKit.h"
#include "RendererNotifier.h"
#include "SettingsDlg.h"

int ShowSettingsDialog(std::uint32_t owner)
{
    CGtkDialogKit kit;
    return RunSettingsDialog(kit, owner);
}

int RunSettingsDialog(IDialogKit& kit, std::uint32_t owner)
{
    const std::unique_ptr<IDialogView> pView = kit.CreateDialog(kSettingsDialogTemplate, nullptr, owner);
    if (!pView)
        return 0;
    CRendererNotifier notifier;
    CSettingsDlg dialog(*pView, RealSettingsDlgServices(kit, notifier));
    return dialog.DoModal();
}
