// Writes the hive reader fuzzer's starting corpus into the folder given: hives as
// large as real use never makes them, so the fuzzer starts near the limits (a key
// path at the depth limit, thousands of keys) instead of growing there by chance.
#include "SeedFolder.h"
#include "platform/RegistryHive.h"

#include <string>

namespace
{
std::vector<BYTE> Utf16Bytes(std::u16string_view text)
{
    std::vector<BYTE> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;

    // One key path at the depth limit, with names the form must escape on the way.
    CRegKeyData deep;
    std::vector<WString> path;
    for (std::size_t level = 0; level < kMaxKeyDepth; ++level) {
        path.push_back(level % 64 == 0 ? u"[Odd=\\\"Name\" 100%]" : u"k" + Utf8ToUtf16(FormatInt(level)));
        if (level % 64 == 63)
            deep.AddPath(path).SetValue(u"Level", 4, {static_cast<BYTE>(level), 0, 0, 0});
    }
    seeds.Save("deep.reg", WriteHiveText(deep, "deep"));

    // Thousands of keys with values of every kind (about 1 MB).
    CRegKeyData wide;
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            CRegKeyData& key = wide.AddPath({u"Software", u"Vendor " + Utf8ToUtf16(FormatInt(i)),
                u"Key \u00e4\u4e2d " + Utf8ToUtf16(FormatInt(j))});
            key.SetValue(u"Text", 1, Utf16Bytes(u"3: some text"));
            key.SetValue(u"Number", 4, {static_cast<BYTE>(j), static_cast<BYTE>(i), 0, 0});
            key.SetValue(u"", 3, {});
            key.SetValue(u"Multi", 7, Utf16Bytes(std::u16string_view(u"a\0b", 3)));
        }
    }
    seeds.Save("wide.reg", WriteHiveText(wide, "wide"));

    // A small hive as another system's editor leaves it.
    std::string crlf;
    for (const char c : WriteHiveText(deep, "crlf").substr(0, 4096)) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    seeds.Save("crlf.reg", crlf.substr(0, crlf.rfind('\n') + 1));
    return 0;
}
