// The front end's log: the Linux layer's report lines (a failed start, an X
// error) go to a file of their own in the log folder, never to the terminal.
#pragma once

// Sends the report lines to the log file from now on.
void OpenFrontEndLog();
