/*
 * Builds the command that the Windows Run entry starts the renderer with: the renderer's path,
 * quoted, followed by /w. A stored value matches that command when the two are equal after folding
 * ASCII capitals to lower case.
 */
#include "shared/Autostart.h"

#include "platform/paths.h"

#include <filesystem>

const WCHAR kAutostartRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const WCHAR kAutostartValueName[] = u"QuillbrookAnimatedWallpaper";

namespace
{
WString Lowered(WString text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}
} // namespace

WString AutostartCommand()
{
    return AutostartCommand(Utf8ToUtf16(GetProgramFolder() + "mirel-pond"));
}

WString AutostartCommand(const WString& rendererPath)
{
    std::string renderer = Utf16ToUtf8(rendererPath);
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(renderer, error);
    // canonical fails when the path cannot be resolved, and the path is then kept as given.
    if (!error)
        renderer = resolved.string();
    return u"\"" + Utf8ToUtf16(renderer) + u"\" /w";
}

bool IsAutostartCommand(const WString& value)
{
    return !value.empty() && Lowered(value) == Lowered(AutostartCommand());
}
