// Exits 0 when it finds itself started by a session manager, 1 otherwise.
#include "platform/process.h"

int main()
{
    return IsStartedBySessionManager() ? 0 : 1;
}
