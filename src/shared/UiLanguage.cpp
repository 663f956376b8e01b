/*
 * Maps a stored "3: de"-style value, or without one the desktop tag, onto de, fr, ru or else en.
 */
#include "UiLanguage.h"

WString ChooseUiLanguage(bool bStored, const WString& stored, const std::string& desktopLanguage)
{
    for (const char* pTag : {"de", "fr", "ru"}) {
        const WString tag = Utf8ToUtf16(pTag);
        if (bStored ? stored == u"3: " + tag : desktopLanguage == pTag)
            return tag;
    }
    return u"en";
}
