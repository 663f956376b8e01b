// Writes the ".m3u" fuzzer's starting corpus into the folder given: each encoding
// the reader knows (UTF-8 with and without a byte-order mark, Latin-1, UTF-16 in
// both byte orders) naming the files the fuzzer puts beside its input, and a long
// list with lines at the path length limit.
#include "SeedFolder.h"

#include <string>

int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;

    const std::u16string list = u"#EXTM3U\r\n#EXTINF:123,Artist - Title\r\na.mp3\r\nb c.ogg\r\nM\u00fcsik.flac\r\n"
                                u"sub/d.mp3\r\n/no/such/file.mp3\r\n";
    seeds.Save("utf8.m3u", "\xEF\xBB\xBF#EXTM3U\na.mp3\r\nb c.ogg\r\r\nM\xC3\xBCsik.flac\nsub/d.mp3\n");
    seeds.Save("latin1.m3u", "caf\xE9.wav\nM\xFCsik.flac\n");
    for (const bool bigEndian : {false, true}) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : list) {
            const char high = static_cast<char>(c >> 8);
            const char low = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        seeds.Save(bigEndian ? "utf16be.m3u" : "utf16le.m3u", bytes);
    }

    // "./" steps name the same file at any length: lines just under, at and over
    // the limit, among many short ones.
    std::string longList;
    for (int i = 0; i < 2000; ++i)
        longList += (i % 2 ? "a.mp3\n" : "#EXTINF:1,x\n");
    for (const std::size_t length : {4095, 4096, 4097, 5000}) {
        std::string line;
        while (line.size() + 2 <= length - 5)
            line += "./";
        line += std::string(length - 5 - line.size(), '/') + "a.mp3\n";
        longList += line;
    }
    seeds.Save("long.m3u", longList);
    return 0;
}
