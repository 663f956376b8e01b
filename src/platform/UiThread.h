// Inside the ui module: the GTK thread and the recording back end, shared by
// the boxes (ui.cpp) and the tray (tray.cpp).
#pragma once

#include <glib.h>

#include <string>

// Starts the GTK thread on first use; false when GTK cannot run.
bool StartGtkThread();
// Queues work for the GTK thread. Never g_main_context_invoke: until the GTK
// loop owns the context, that runs the work on the calling thread.
void RunOnGtkThread(GSourceFunc function, gpointer pData);

// MIREL_UI_BACKEND=record.
bool IsRecording();
// Appends one line to the record; false when it cannot be written.
bool Record(const std::string& line);
// Tabs and line breaks become blanks.
std::string OneLine(std::string text);
// The control file, empty when none is named.
std::string GetUiControlPath();

// Takes the icon away and ends the control's watch; before the GTK thread ends.
void ShutdownTray();
