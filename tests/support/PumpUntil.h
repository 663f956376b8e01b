// Pumps our window events until a condition holds, for tests that wait on the
// X server, which answers asynchronously (about 2 s at the most).
#pragma once

#include "platform/winmsg.h"

#include <chrono>
#include <functional>
#include <thread>

inline bool PumpUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 400; ++i) {
        PumpWindowEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
