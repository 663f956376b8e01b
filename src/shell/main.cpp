// The renderer's entry point. For now it reads the shared settings and reports
// what it found; the screensaver and wallpaper start-up grow from here.
#include "shared/Node.h"
#include "shared/WinUtils.h"
#include "platform/diag.h"

#include <string>

namespace
{
const WString kSettingsKey = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";

void LogTree(const Node& tree, const std::string& prefix)
{
    for (const auto& [key, value] : tree.GetEntries()) {
        const std::string path = prefix + WideToUtf8(key);
        switch (value.GetType()) {
        case Node::TypeNode:
            LogTree(*value.AsNode(), path + "/");
            break;
        case Node::TypeFloat:
            PlatformLog("  " + path + " = " + FormatFixed(value.AsFloat(), 6));
            break;
        case Node::TypeInt:
            PlatformLog("  " + path + " = " + FormatInt(value.AsInt()));
            break;
        case Node::TypeString:
            PlatformLog("  " + path + " = \"" + value.AsUtf8String() + "\"");
            break;
        default:
            break;
        }
    }
}
} // namespace

int main()
{
    Node settings;
    if (!settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSettingsKey)) {
        PlatformLog("Settings: nothing stored under HKEY_LOCAL_MACHINE\\" + WideToUtf8(kSettingsKey));
        return 0;
    }
    PlatformLog("Settings read from HKEY_LOCAL_MACHINE\\" + WideToUtf8(kSettingsKey) + ":");
    LogTree(settings, "");
    return 0;
}
