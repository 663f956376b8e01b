// The language of the texts in both programs: the stored "Language" value
// wins; without one, the desktop's language.
#pragma once

#include "platform/wstr.h"

#include <string>

// "de", "fr" or "ru" for the stored value "3: de" and so on, "en" for any other
// stored value; with none stored (bStored false), the desktop's language when
// it is one of those three, else "en".
WString ChooseUiLanguage(bool bStored, const WString& stored, const std::string& desktopLanguage);
