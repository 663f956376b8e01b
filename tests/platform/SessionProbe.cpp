// Started by ProcessTest. Without arguments: exits 0 when it finds itself
// started by a session manager, 1 otherwise. With "--seconds-since-start":
// prints the seconds since its own start and exits 0.
#include "platform/process.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--seconds-since-start") == 0) {
        std::printf("%.3f\n", GetSecondsSinceProcessStart());
        return 0;
    }
    return IsStartedBySessionManager() ? 0 : 1;
}
