// Inside the ui module: the GTK thread and the recording back end, shared by
// the boxes (ui.cpp) and the tray (tray.cpp).
#pragma once

#include "icon.h"

#include <gtk/gtk.h>

#include <functional>

#include <string>

// Starts the GTK thread on first use; false when GTK cannot run.
bool StartGtkThread();
// Queues work for the GTK thread. Never g_main_context_invoke: until the GTK
// loop owns the context, that runs the work on the calling thread.
void RunOnGtkThread(GSourceFunc function, gpointer pData);

bool IsOnGtkThread();
// Runs work on the GTK thread and waits for it; at once when called there.
// False (work not run) without GTK.
bool CallOnGtkThread(const std::function<void()>& work);
// On the GTK thread: a message box over pOwner (may be null); IDOK.
int ShowMessageBoxHere(GtkWindow* pOwner, const std::string& text, const std::string& caption, UINT type);
bool RecordMessageBox(const std::string& text, const std::string& caption, UINT type);
// A new pixbuf (unref it) of one picture of an icon.
GdkPixbuf* MakeIconPixbuf(const SIconPixels& pixels);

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
