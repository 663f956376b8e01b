/*
 * Loads translation tables from XML and looks texts up in them. Load tries a file beside the
 * program, or an absolute path, and then the built-in resource. AddDocument keeps each parsed
 * document in m_Documents, since the stored language and text-block nodes point into it, and it
 * selects the first language and text block of the newest document; the constructor then selects
 * "en" where that exists. Find matches a Var by its Tag in the selected text block and takes the
 * wording in the selected language, then English, then the tag itself.
 */
#include "Translator.h"

#include "platform/paths.h"
#include "platform/resources.h"

#include <charconv>
#include <cstring>

namespace
{
// Null until the first CreateInstance and again after DestroyInstance; TranslateText then returns
// texts unchanged.
std::unique_ptr<CTranslator> s_pInstance;

// The translation files are UTF-8; pugixml's own detection also takes UTF-16/32
// files that carry a byte-order mark.
constexpr unsigned int kParseOptions = pugi::parse_default;

WString AttributeText(const pugi::xml_node& node, const char* name)
{
    return Utf8ToUtf16(node.attribute(name).as_string());
}

bool HasLanguages(const pugi::xml_document& document)
{
    return document.child("Root").child("Languages").child("Language");
}

// The wording of a Var in one language: the last String for it wins.
const char* WordingIn(const pugi::xml_node& var, const char* language)
{
    const char* pWording = nullptr;
    for (const pugi::xml_node& string : var.children("String")) {
        // A String without a Lang reads as empty, so it never matches a non-empty language tag.
        if (std::strcmp(string.attribute("Lang").as_string(), language) == 0)
            pWording = string.attribute("Text").as_string();
    }
    return pWording;
}
} // namespace

CTranslator::CTranslator(const std::string& fileName, unsigned int resourceId)
{
    Load(fileName, resourceId);
    // Without an "en" language, the selection made by AddDocument stays.
    SelectLanguage(u"en");
}

CTranslator& CTranslator::CreateInstance(const std::string& fileName, unsigned int resourceId)
{
    // The old table goes first, so two full tables never live side by side.
    s_pInstance.reset();
    s_pInstance = std::make_unique<CTranslator>(fileName, resourceId);
    return *s_pInstance;
}

CTranslator* CTranslator::GetInstance()
{
    return s_pInstance.get();
}

WString TranslateText(const WString& text)
{
    const CTranslator* pTranslator = CTranslator::GetInstance();
    return pTranslator ? pTranslator->Translate(text) : text;
}

void CTranslator::DestroyInstance()
{
    s_pInstance.reset();
}

bool CTranslator::Load(const std::string& fileName, unsigned int resourceId)
{
    if (!fileName.empty()) {
        // Never the current folder: whoever starts the program chooses that.
        const std::string folder = GetProgramFolder();
        // A relative name is appended directly to the program folder. When no folder is known, the
        // file is not tried and only the resource is used.
        const std::string path = fileName.front() == '/' ? fileName : folder.empty() ? std::string() : folder + fileName;
        if (!path.empty() && FileExists(path)) {
            auto pDocument = std::make_shared<pugi::xml_document>();
            // A damaged file falls back to the built-in table.
            if (pDocument->load_file(path.c_str(), kParseOptions, pugi::encoding_auto) && HasLanguages(*pDocument))
                return AddDocument(pDocument);
        }
    }
    const SResourceData resource = FindResourceData(resourceId);
    // With no table loaded, no text block is selected, and Find returns every text unchanged.
    if (!resource.IsFound() || resource.nSize == 0)
        return false;
    return LoadFromMemory(resource.pData, resource.nSize);
}

bool CTranslator::LoadFromMemory(const void* pData, std::size_t nSize)
{
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    // Stored copies may end in CR LF or a NUL; only those bytes are dropped.
    while (nSize > 0 && (pBytes[nSize - 1] == '\r' || pBytes[nSize - 1] == '\n' || pBytes[nSize - 1] == '\0'))
        --nSize;
    if (nSize == 0)
        return false;
    // An exception, such as a failed allocation, counts as a failed load.
    try {
        auto pDocument = std::make_shared<pugi::xml_document>();
        if (!pDocument->load_buffer(pBytes, nSize, kParseOptions, pugi::encoding_auto))
            return false;
        return AddDocument(pDocument);
    } catch (const std::exception&) {
        return false;
    }
}

bool CTranslator::AddDocument(const std::shared_ptr<pugi::xml_document>& pDocument)
{
    const pugi::xml_node root = pDocument->child("Root");
    const pugi::xml_node firstLanguage = root.child("Languages").child("Language");
    if (!firstLanguage)
        return false;

    // Languages from a later document go after the earlier ones. SelectLanguage searches in this
    // order, so when two documents share a tag, the earlier document's language wins.
    const std::size_t firstNew = m_Languages.size();
    for (pugi::xml_node language = firstLanguage; language; language = language.next_sibling("Language"))
        m_Languages.push_back(language);
    m_SelectedLanguage = m_Languages[firstNew];

    const std::size_t firstNewBlock = m_TextBlocks.size();
    for (const pugi::xml_node& block : root.children("TextBlock"))
        m_TextBlocks.push_back(block);
    // A document without TextBlocks leaves the earlier text block selected.
    if (m_TextBlocks.size() > firstNewBlock)
        m_SelectedTextBlock = m_TextBlocks[firstNewBlock];

    m_Documents.push_back(pDocument);
    return true;
}

bool CTranslator::SelectLanguage(const WString& tag)
{
    for (const pugi::xml_node& language : m_Languages) {
        if (AttributeText(language, "Tag") == tag) {
            m_SelectedLanguage = language;
            return true;
        }
    }
    return false;
}

bool CTranslator::SelectTextBlock(const WString& tag)
{
    for (const pugi::xml_node& block : m_TextBlocks) {
        if (AttributeText(block, "Tag") == tag) {
            m_SelectedTextBlock = block;
            return true;
        }
    }
    return false;
}

WString CTranslator::GetLanguageTag() const
{
    return AttributeText(m_SelectedLanguage, "Tag");
}

unsigned int CTranslator::GetCodePage() const
{
    // Decimal, leading blanks allowed, 0 when there is no number.
    std::string_view text = m_SelectedLanguage.attribute("Codepage").as_string();
    // Blanks are skipped, and from_chars stops at the first non-digit: " 1252" and "1252abc" give
    // 1252. An empty text, "x" or a number too large for unsigned leaves 0.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    unsigned int codePage = 0;
    std::from_chars(text.data(), text.data() + text.size(), codePage);
    return codePage;
}

WString CTranslator::GetLanguageName() const
{
    return AttributeText(m_SelectedLanguage, "Name");
}

bool CTranslator::Find(const WString& text, WString& result) const
{
    result = text;
    if (!m_SelectedTextBlock)
        return false;
    const std::string key = Utf16ToUtf8(text);
    const char* language = m_SelectedLanguage.attribute("Tag").as_string();
    for (const pugi::xml_node& var : m_SelectedTextBlock.children("Var")) {
        // The first Var whose tag matches wins, and the comparison is byte-exact on the UTF-8
        // text, so a difference in letter case is a miss.
        if (key != var.attribute("Tag").as_string())
            continue;
        // A text nobody translated yet is better shown in English than not at all.
        const char* pWording = WordingIn(var, language);
        if (!pWording || !*pWording)
            pWording = WordingIn(var, "en");
        // An empty Text counts as missing: a Var tagged "Open" with no wording in the selected
        // language or in "en" yields "Open".
        if (!pWording || !*pWording)
            pWording = var.attribute("Tag").as_string();
        result = Utf8ToUtf16(pWording);
        return true;
    }
    return false;
}

WString CTranslator::Translate(const WString& text) const
{
    WString result;
    // The found flag is dropped: an unknown text comes back as itself.
    Find(text, result);
    return result;
}

void CTranslator::TranslateWindow(ITranslatableWindow& window) const
{
    window.TranslateTexts([this](const WString& text) { return Translate(text); });
}
