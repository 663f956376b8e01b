// The dialogs' views on GTK 3 (platform/dialog): each view is a dialog made
// from the program's template, its controls addressed by control id.
#pragma once

#include "DialogView.h"

#include <functional>

class CGtkDialog;

class CGtkDialogKit : public IDialogKit
{
public:
    std::unique_ptr<IDialogView> CreateDialog(int templateId, IDialogView* pOwner, std::uint32_t ownerWindow) override;
    IFileChooser& GetFileChooser() override;

    // For tests: told of every dialog this kit makes, before its logic fills it.
    void SetCreatedHook(std::function<void(CGtkDialog& dialog, int templateId)> hook);

private:
    std::function<void(CGtkDialog&, int)> m_CreatedHook;
};
