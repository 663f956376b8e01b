// The input size a fuzz target's format needs, as a default: libFuzzer reads its
// flags after LLVMFuzzerInitialize, so a target adds "-max_len=N" there unless
// the command line gives one. Without it libFuzzer stays at 4096 bytes or the
// largest seed, too small for packs with real meshes or fonts with images.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

inline void SetDefaultMaxLen(int* pArgc, char*** pArgv, std::size_t maxLen)
{
    for (int i = 1; i < *pArgc; ++i) {
        if (std::strncmp((*pArgv)[i], "-max_len=", 9) == 0)
            return;
    }
    // Kept for the whole run: libFuzzer holds on to the pointers.
    static std::string s_Flag;
    static std::vector<char*> s_Args;
    s_Flag = "-max_len=" + std::to_string(maxLen);
    s_Args.assign(*pArgv, *pArgv + *pArgc);
    s_Args.push_back(s_Flag.data());
    s_Args.push_back(nullptr);
    *pArgc += 1;
    *pArgv = s_Args.data();
}
