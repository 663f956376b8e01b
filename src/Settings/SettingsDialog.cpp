#include "SettingsDialog.h"

#include "RendererNotifier.h"
#include "SettingsDlg.h"

int ShowSettingsDialog(std::uint32_t)
{
    // No toolkit's views yet: nothing to show.
    return 0;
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
