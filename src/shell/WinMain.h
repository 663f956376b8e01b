// The renderer's Windows-shaped entry: builds the application, starts it, runs
// the loop and ends in order. main() calls it with the arguments as one text.
#pragma once

#include "platform/winmsg.h"

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
