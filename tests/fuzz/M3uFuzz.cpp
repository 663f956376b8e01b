// ".m3u" files come from anywhere: decoding must take any bytes, and only lines
// that name existing files may reach the list.
#include "FuzzTempFolder.h"
#include "shared/MusicPlaylist.h"
#include "shared/WinUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
WString s_BaseFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder with a few files for the lines to find.
    const std::string folder = MakeFuzzTempFolder("m3u-fuzz");
    for (const char* name : {"a.mp3", "b c.ogg", "M\xC3\xBCsik.flac", "caf\xC3\xA9.wav"})
        std::ofstream(folder + name) << "x";
    std::filesystem::create_directories(folder + "sub");
    std::ofstream(folder + "sub/d.mp3") << "x";
    s_BaseFolder = Utf8ToWide(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(pData), size);
    const WString text = CMusicPlaylist::DecodeM3u(bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Lines come out without CR endings or NULs, and the text ends with a line feed.
        if (text[i] == u'\0' || (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            std::abort();
    }
    if (!text.empty() && text.back() != u'\n')
        std::abort();

    CMusicPlaylist playlist;
    playlist.Load(text, s_BaseFolder);
    for (std::size_t i = 0; i < playlist.GetCount(); ++i) {
        if (!FileExists(playlist.GetItem(i)))
            std::abort();
    }
    WString joined;
    playlist.Join(joined);
    CMusicPlaylist again;
    again.Load(joined, u"");
    if (again.GetCount() != playlist.GetCount())
        std::abort();
    return 0;
}
