// The front end's dialog templates: the settings dialog (2003) and the
// playlist dialog (162), as data the GTK kit lays out.
#pragma once

#include "platform/dialog.h"

// Null for a template the program does not have.
const SDialogTemplate* FindDialogTemplate(int templateId);
