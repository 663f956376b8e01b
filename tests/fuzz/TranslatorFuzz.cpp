// A "Languages.xml" beside the program is whatever a user put there: the table
// must read or refuse any bytes, and look-ups on what it read must not fault.
#include "shared/Translator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    CTranslator translator("", 0);
    if (!translator.LoadFromMemory(pData, size))
        return 0;
    translator.GetCodePage();
    translator.GetLanguageName();
    for (const char16_t* pLanguage : {u"en", u"de", u"fr", u"ru"}) {
        translator.SelectLanguage(pLanguage);
        for (const char16_t* pBlock : {u"Screensaver", u"Screensaver Settings Dialog"}) {
            translator.SelectTextBlock(pBlock);
            for (const char16_t* pText : {u"Exit", u"Error!", u"", u"%s %s Configuration"}) {
                WString found;
                const bool bFound = translator.Find(pText, found);
                // Whatever the table holds, a miss hands the text back unchanged.
                if (!bFound && found != pText)
                    std::abort();
                if (translator.Translate(pText) != found)
                    std::abort();
            }
        }
    }
    return 0;
}
