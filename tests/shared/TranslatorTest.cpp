/*
 * Tests CTranslator, which maps English wording to the selected language within the selected text
 * block of an XML table of Languages and TextBlock/Var/String entries. A table comes from memory
 * through LoadFromMemory, from a compiled-in resource chosen by number, or from a file named in
 * the constructor. A file that loads takes the place of the resource, and a damaged or unfound one
 * yields to it. Lookups fall back to English and then to the key itself, and unknown language or
 * block tags are refused without changing the selection. Further tests cover where a relative file
 * name is looked for and the process-wide instance.
 */
#include "shared/Translator.h"

#include "TestEnvironment.h"
#include "platform/paths.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The real table is compiled into this test under the renderer's number.
constexpr unsigned int kRendererTable = 104;

// A small table that exercises the lookup rules: a duplicate Exit Var, two German Strings in one
// Var, Vars with only English or with nothing, a Codepage with a leading space, and a second Exit
// in another block that is reached only after switching blocks.
const char* const kSmallTable = R"xml(<?xml version="1.0" encoding="utf-8"?>
<Root>
  <Languages>
    <Language Tag="en" Codepage="1252" Name="English"/>
    <Language Tag="de" Codepage=" 1252" Name="Deutsch"/>
    <Language Tag="ru" Codepage="1251" Name="Русский"/>
  </Languages>
  <TextBlock Tag="Other">
    <Var Tag="Exit"><String Lang="de" Text="Ende (anderer Block)"/></Var>
  </TextBlock>
  <TextBlock Tag="Screensaver">
    <Var Tag="Exit"><String Lang="en" Text="Exit"/><String Lang="de" Text="Beenden"/></Var>
    <Var Tag="Exit"><String Lang="de" Text="second entry"/></Var>
    <Var Tag="Stop"><String Lang="de" Text="old"/><String Lang="de" Text="Anhalten"/></Var>
    <Var Tag="Only English"><String Lang="en" Text="Only English, translated"/></Var>
    <Var Tag="Nothing at all"/>
    <Var Tag="Two&#10;lines"><String Lang="de" Text="Zwei&#10;Zeilen"/></Var>
  </TextBlock>
</Root>
)xml";

// Binary mode writes the bytes unchanged, so the damaged-table cases get exactly the text they are
// given.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Loads kSmallTable into a translator with no file and resource number 0; a failed load is
// recorded as a test failure, but the translator is still returned.
std::unique_ptr<CTranslator> SmallTable()
{
    auto pTranslator = std::make_unique<CTranslator>("", 0);
    EXPECT_TRUE(pTranslator->LoadFromMemory(kSmallTable, std::char_traits<char>::length(kSmallTable)));
    return pTranslator;
}

class TranslatorFileTest : public CTempDirTest
{
};
} // namespace

TEST(TranslatorTest, LooksUpByEnglishWordingInSelectedLanguageAndBlock)
{
    // An empty file name and resource 0 mean the table here comes only from LoadFromMemory.
    CTranslator translator("", 0);
    ASSERT_TRUE(translator.LoadFromMemory(kSmallTable, std::char_traits<char>::length(kSmallTable)));
    // The first loaded language and block are selected until told otherwise.
    EXPECT_EQ(translator.GetLanguageTag(), u"en");
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
    ASSERT_TRUE(translator.SelectLanguage(u"de"));
    EXPECT_EQ(translator.GetLanguageName(), u"Deutsch");
    // The Codepage attribute is " 1252" with a leading space, and it still reads as 1252.
    EXPECT_EQ(translator.GetCodePage(), 1252u);

    // Each case checks Find's result, Find's out-string, and that Translate returns the same
    // wording, so Translate agrees with Find even when nothing is found.
    const struct
    {
        const char16_t* pText;
        const char16_t* pExpected;
        bool bFound;
    } cases[] = {
        {u"Exit", u"Beenden", true},                            // the first of two entries wins
        {u"Stop", u"Anhalten", true},                           // the later String of one language wins
        {u"Only English", u"Only English, translated", true},   // no German: the English wording
        {u"Nothing at all", u"Nothing at all", true},           // no wording at all: the key itself
        {u"Two\nlines", u"Zwei\nZeilen", true},                 // line breaks survive the attribute
        {u"Unknown text", u"Unknown text", false},
        {u"exit", u"exit", false},                              // case-sensitive
        {u"", u"", false},
    };
    for (const auto& c : cases) {
        WString found;
        // When Find returns false it still fills found with the key itself, as the Unknown text,
        // exit and empty cases expect.
        EXPECT_EQ(translator.Find(c.pText, found), c.bFound) << Utf16ToUtf8(c.pText);
        EXPECT_EQ(found, c.pExpected) << Utf16ToUtf8(c.pText);
        EXPECT_EQ(translator.Translate(c.pText), c.pExpected) << Utf16ToUtf8(c.pText);
    }

    ASSERT_TRUE(translator.SelectTextBlock(u"Other"));
    // The Other block's Exit now wins, which shows that lookups search only the selected block.
    EXPECT_EQ(translator.Translate(u"Exit"), u"Ende (anderer Block)");
}

TEST(TranslatorTest, UnknownTagsAreRefusedAndChangeNothing)
{
    const auto pTranslator = SmallTable();
    CTranslator& translator = *pTranslator;
    ASSERT_TRUE(translator.SelectLanguage(u"ru"));
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
    // Tags are compared case-sensitively: DE is refused although de exists.
    EXPECT_FALSE(translator.SelectLanguage(u"xx"));
    EXPECT_FALSE(translator.SelectLanguage(u"DE"));
    EXPECT_FALSE(translator.SelectTextBlock(u"screensaver"));
    EXPECT_EQ(translator.GetLanguageTag(), u"ru");
    // Russian stays selected with its codepage 1251 after the three refused calls.
    EXPECT_EQ(translator.GetCodePage(), 1251u);
    EXPECT_EQ(translator.Translate(u"Stop"), u"Stop"); // no Russian String: English
}

TEST(TranslatorTest, DocumentsWithoutLanguagesOrBlocks)
{
    const std::string noBlocks = R"(<Root><Languages><Language Tag="en"/></Languages></Root>)";
    const std::string noLanguages = R"(<Root><Languages/><TextBlock Tag="Screensaver"/></Root>)";
    const std::string broken = R"(<Root><Languages><Language Tag="en"/></Languages)";

    CTranslator translator("", 0);
    // An empty Languages list, an unclosed document and zero bytes are all refused; after them the
    // translator still has nothing to search.
    EXPECT_FALSE(translator.LoadFromMemory(noLanguages.data(), noLanguages.size()));
    EXPECT_FALSE(translator.LoadFromMemory(broken.data(), broken.size()));
    EXPECT_FALSE(translator.LoadFromMemory("", 0));
    WString found;
    EXPECT_FALSE(translator.Find(u"Exit", found));

    ASSERT_TRUE(translator.LoadFromMemory(noBlocks.data(), noBlocks.size()));
    EXPECT_EQ(translator.GetLanguageTag(), u"en");
    // A missing Codepage attribute gives 0, and a table without blocks still loads, so every text
    // then translates to itself.
    EXPECT_EQ(translator.GetCodePage(), 0u);
    EXPECT_EQ(translator.Translate(u"Exit"), u"Exit");
}

TEST(TranslatorTest, StoredCopiesLoseOnlyTrailingLineEndsAndNuls)
{
    // A copy that does not end in CR LF must not lose its closing ">".
    const std::string table = R"(<Root><Languages><Language Tag="en"/></Languages><TextBlock Tag="B"/></Root>)";
    // The tails are nothing, CR LF, LF, and CR LF NUL; the three-argument std::string constructor
    // keeps the NUL, where a literal alone would end at it.
    for (const std::string& tail : {std::string(), std::string("\r\n"), std::string("\n"), std::string("\r\n\0", 3)}) {
        const std::string bytes = table + tail;
        CTranslator translator("", 0);
        EXPECT_TRUE(translator.LoadFromMemory(bytes.data(), bytes.size())) << tail.size();
    }
}

TEST(TranslatorTest, CompiledInTableHasEveryTextInEveryLanguage)
{
    // Reads the compiled-in table directly with pugixml, independently of CTranslator, to check
    // its content.
    const SResourceData resource = FindResourceData(kRendererTable);
    ASSERT_TRUE(resource.IsFound());
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(resource.pData, resource.nSize));

    std::set<std::string> languages;
    for (const pugi::xml_node& language : document.child("Root").child("Languages").children("Language"))
        languages.insert(language.attribute("Tag").as_string());
    EXPECT_EQ(languages, (std::set<std::string>{"en", "de", "fr", "ru"}));

    std::set<std::string> blocks;
    int vars = 0;
    for (const pugi::xml_node& block : document.child("Root").children("TextBlock")) {
        blocks.insert(block.attribute("Tag").as_string());
        std::set<std::string> tags;
        for (const pugi::xml_node& var : block.children("Var")) {
            ++vars;
            const std::string tag = var.attribute("Tag").as_string();
            // insert's second member is false when the tag was already in the set, which catches a
            // Var listed twice in one block.
            EXPECT_TRUE(tags.insert(tag).second) << "twice in one block: " << tag;
            std::map<std::string, std::string> wordings;
            for (const pugi::xml_node& string : var.children("String"))
                wordings[string.attribute("Lang").as_string()] = string.attribute("Text").as_string();
            for (const std::string& language : languages)
                EXPECT_FALSE(wordings[language].empty()) << tag << " has no " << language;
            // The English wording must equal the Var's tag, since lookups are keyed by the English
            // text.
            EXPECT_EQ(wordings["en"], tag);
            // Formats keep their conversions in every language.
            for (const auto& [language, wording] : wordings)
                EXPECT_EQ(std::count(wording.begin(), wording.end(), '%'), std::count(tag.begin(), tag.end(), '%'))
                    << tag << " in " << language;
        }
    }
    EXPECT_EQ(blocks, (std::set<std::string>{"Screensaver", "Screensaver Settings Dialog"}));
    // More than 40 Vars in all guards against a truncated table.
    EXPECT_GT(vars, 40);
}

TEST(TranslatorTest, CompiledInTableServesEveryLanguage)
{
    CTranslator translator("", kRendererTable);
    // Built from a resource, the translator starts in English, whereas LoadFromMemory selects the
    // first language it loaded.
    EXPECT_EQ(translator.GetLanguageTag(), u"en"); // not the document's first language
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
    const std::pair<const char16_t*, const char16_t*> exits[] = {
        {u"en", u"Exit"}, {u"de", u"Beenden"}, {u"fr", u"Quitter"}, {u"ru", u"Выход"}};
    for (const auto& [language, wording] : exits) {
        ASSERT_TRUE(translator.SelectLanguage(language));
        EXPECT_EQ(translator.Translate(u"Exit"), wording);
        // An unknown text comes back unchanged in every language.
        EXPECT_EQ(translator.Translate(u"Not a text of ours"), u"Not a text of ours");
    }
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver Settings Dialog"));
    ASSERT_TRUE(translator.SelectLanguage(u"de"));
    EXPECT_EQ(translator.Translate(u"Cancel"), u"Abbrechen");
}

TEST(TranslatorTest, ProcessWideTableIsReplacedWhole)
{
    // No instance is expected before the first CreateInstance in this process.
    EXPECT_EQ(CTranslator::GetInstance(), nullptr);
    CTranslator& first = CTranslator::CreateInstance("", kRendererTable);
    EXPECT_EQ(CTranslator::GetInstance(), &first);
    // GetInstance then points at the new instance; the test does not use first again.
    CTranslator& second = CTranslator::CreateInstance("", 999);
    EXPECT_EQ(CTranslator::GetInstance(), &second);
    // Resource 999 is not found, so the new instance has no table and Exit translates to itself.
    EXPECT_EQ(second.Translate(u"Exit"), u"Exit"); // no such resource: English
    CTranslator::DestroyInstance();
    EXPECT_EQ(CTranslator::GetInstance(), nullptr);
}

TEST_F(TranslatorFileTest, FileReplacesCompiledInTableAndDamagedFileFallsBack)
{
    const std::string path = TempPath("Languages.xml");
    // The file shadows the compiled-in table completely: German lookups come from it, and fr is
    // refused because the file lists only en, de and ru.
    WriteFile(path, kSmallTable);
    {
        CTranslator translator(path, kRendererTable);
        ASSERT_TRUE(translator.SelectLanguage(u"de"));
        ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
        EXPECT_EQ(translator.Translate(u"Stop"), u"Anhalten");
        EXPECT_FALSE(translator.SelectLanguage(u"fr")); // the file has no French
    }
    // Three damaged files (unclosed, without Languages, empty); each time the translator falls
    // back to the compiled-in table, which has French.
    for (const char* damaged : {"<Root><Languages>", "<Root><TextBlock Tag=\"Screensaver\"/></Root>", ""}) {
        WriteFile(path, damaged);
        CTranslator translator(path, kRendererTable);
        EXPECT_TRUE(translator.SelectLanguage(u"fr")) << damaged;
        ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
        EXPECT_EQ(translator.Translate(u"Exit"), u"Quitter") << damaged;
    }
}

TEST_F(TranslatorFileTest, RelativeNameIsLookedForBesideTheProgramOnly)
{
    // A table in the current folder is not taken...
    const std::string name = "TranslatorTest-" + m_TempDir.substr(m_TempDir.size() - 7, 6) + ".xml";
    WriteFile(TempPath(name), kSmallTable);
    // With the temporary folder as the current one, the table sits exactly where a relative name
    // would be found if the current folder were searched.
    std::filesystem::current_path(m_TempDir);
    {
        CTranslator translator(name, kRendererTable);
        // French still being available shows that the compiled-in table was used, not the file in
        // the current folder.
        EXPECT_TRUE(translator.SelectLanguage(u"fr")) << "took the current folder's table";
    }
    // ...one beside the program is.
    const std::string besideProgram = GetProgramFolder() + name;
    WriteFile(besideProgram, kSmallTable);
    CTranslator translator(name, kRendererTable);
    // The file is removed straight after construction, so the later German lookup shows it was
    // read while the translator was being built.
    std::filesystem::remove(besideProgram);
    EXPECT_FALSE(translator.SelectLanguage(u"fr"));
    ASSERT_TRUE(translator.SelectLanguage(u"de"));
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver"));
    EXPECT_EQ(translator.Translate(u"Stop"), u"Anhalten");
}

// Without /proc the program's own folder cannot be told: that is no folder, not
// the current one (which whoever starts the program chooses).
TEST_F(TranslatorFileTest, WithoutTheProgramsFolderTheCurrentOneIsNotTriedInstead)
{
    const std::string name = "TranslatorTest-" + m_TempDir.substr(m_TempDir.size() - 7, 6) + ".xml";
    WriteFile(TempPath(name), kSmallTable);
    std::filesystem::current_path(m_TempDir);
    // The check runs in a child process because it changes that process's mount namespace; the
    // result comes back as an exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A private mount table in which /proc is empty: the program's path is unknown.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        // Exit 2 if a program folder is still reported while /proc is hidden.
        if (!GetProgramFolder().empty())
            _exit(2);
        CTranslator translator(name, kRendererTable);
        // Exit 0 means French was found, so the compiled-in table was used and the current
        // folder's file was not.
        _exit(translator.SelectLanguage(u"fr") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 means the namespace or the mounts could not be set up, for example without the privilege
    // unshare needs, so the test is skipped.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot hide /proc here (needs a mount namespace)";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the program's folder is still told: the current one";
    EXPECT_NE(WEXITSTATUS(status), 1) << "took the current folder's table";
}
