#include "pond/WaterStartFile.h"

#include "Engine/util/StringUtils.h"
#include "platform/crand.h"

namespace
{
// A state file that does not fit the grid is drawn past, but not for ever.
constexpr int kMaxAttempts = 10;
} // namespace

int LoadRandomWaterFile(int count, const std::function<bool(const std::string&)>& load)
{
    if (count < 1)
        return -1;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int i = CRand() % count;
        if (load(FormatString("Water%d.dat", i + 1)))
            return i;
    }
    return -1;
}

std::string SceneWaterFileName(int count)
{
    return FormatString("Water%d.dat", CRand() % (count < 0 ? 1 : count + 1));
}
