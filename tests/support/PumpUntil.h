// Pumps our window events until a condition holds, for tests that wait on the
// X server, which answers asynchronously (within a few seconds even on a busy
// machine; the limit only matters when the condition never comes).
#pragma once

#include "platform/winmsg.h"

#include <chrono>
#include <functional>
#include <thread>

inline bool PumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        PumpWindowEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
