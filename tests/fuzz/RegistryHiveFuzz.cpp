// The settings store's file reader takes whatever is on disk: it must refuse
// or read any bytes without fault, and what it reads must write back unchanged.
#include "platform/RegistryHive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), size);
    CRegKeyData root;
    if (!ParseHiveText(text, root))
        return 0;
    // A hive that reads writes back to a text that reads to the same text again.
    const std::string written = WriteHiveText(root, "fuzz");
    CRegKeyData again;
    if (!ParseHiveText(written, again) || WriteHiveText(again, "fuzz") != written)
        std::abort();
    return 0;
}
