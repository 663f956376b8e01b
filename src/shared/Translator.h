// The translation table: texts are looked up by their English wording in the
// selected text block and come back in the selected language. The table is read
// from a translation XML file or, failing that, from the copy compiled into the
// program. Main thread only.
//
// <Root>
//   <Languages><Language Tag="en" Codepage="1252" Name="English"/>...</Languages>
//   <TextBlock Tag="Screensaver">
//     <Var Tag="English text"><String Lang="de" Text="Deutscher Text"/>...</Var>
//   </TextBlock>
// </Root>
#pragma once

#include "platform/wstr.h"

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A window whose texts the table translates: it hands each text of its widgets,
// at every depth, to the function and shows what comes back. The toolkit walks
// its own widgets, so this table needs none of its headers.
class ITranslatableWindow
{
public:
    virtual ~ITranslatableWindow() = default;
    virtual void TranslateTexts(const std::function<WString(const WString&)>& translate) = 0;
};

class CTranslator
{
public:
    // Loads the table (see Load) and selects "en" when the document has it;
    // otherwise the first language stays selected.
    CTranslator(const std::string& fileName, unsigned int resourceId);
    CTranslator(const CTranslator&) = delete;
    CTranslator& operator=(const CTranslator&) = delete;

    // The process-wide table. CreateInstance destroys the previous one first.
    static CTranslator& CreateInstance(const std::string& fileName, unsigned int resourceId);
    static CTranslator* GetInstance();
    static void DestroyInstance();

    // Reads fileName when it is there and holds a usable table, else the compiled-in
    // resource. A relative fileName is looked for in the program's folder only; an
    // empty one always takes the resource. True when a document with languages was
    // read; each such document adds its languages and text blocks.
    bool Load(const std::string& fileName, unsigned int resourceId);
    // Parses a translation XML held in memory; trailing line ends and NULs are ignored.
    bool LoadFromMemory(const void* pData, std::size_t nSize);

    // Exact, case-sensitive tags; false (and no change) for an unknown one.
    bool SelectLanguage(const WString& tag);
    bool SelectTextBlock(const WString& tag);

    WString GetLanguageTag() const;
    unsigned int GetCodePage() const;
    WString GetLanguageName() const;

    // True when the selected block holds the text; result is then its wording in
    // the selected language, or the English one when that language has none.
    bool Find(const WString& text, WString& result) const;
    // The wording found by Find, or the text itself.
    WString Translate(const WString& text) const;
    // The window's title and texts in the selected language and block; texts
    // the block lacks stay as they are.
    void TranslateWindow(ITranslatableWindow& window) const;

private:
    bool AddDocument(const std::shared_ptr<pugi::xml_document>& pDocument);

    std::vector<std::shared_ptr<pugi::xml_document>> m_Documents;
    std::vector<pugi::xml_node> m_Languages;
    std::vector<pugi::xml_node> m_TextBlocks;
    pugi::xml_node m_SelectedLanguage;
    pugi::xml_node m_SelectedTextBlock;
};

// The text in the process-wide table's language, or as it is while there is no table.
WString TranslateText(const WString& text);
