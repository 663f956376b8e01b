// Every numeric key of the pond's values files (values.txt and the scene's
// Mirelfish.txt), each alone at the largest float, the most negative, 1e-30 and
// 0, declared again with a range that holds it, as an edited file would. Each
// case runs twice:
//  - Renderer: a copy of the renderer with the line added to its Resources.dat,
//    started as the screensaver on one 320x240 monitor: its first frame, some
//    seconds of frames, no box, no line on the terminal, and 0 on a key; a
//    picture that stands still or is mostly flat is remarked on.
//  - Numbers: the pond in this process on the same copy, with its sounds on
//    OpenAL Soft's null output, for 100 frames of 1/20 s: every scene node,
//    camera and light, the water's vertices, the particles and the sounds'
//    sources and listener hold finite numbers.
// A new key is checked by running the sweep; the pass is by hand, not in CTest:
//   bench/values-sweep [jobs] [gtest filter]
// runs every case as a process of its own and prints the table. One case:
//   build/bench/ValuesSweep --gtest_filter='Renderer/ValuesSweepRun.Case/Caustic_ProjectionWidth_max'
// A line per case part goes to $MIREL_SWEEP_TABLE when it is set, and the
// renderer's last picture to $MIREL_SWEEP_SHOTS/<case>.png when that is.
#include <cstdlib>

// The programs and content under test: build/bin, or a copy an earlier build
// left, named by $MIREL_SWEEP_BIN_DIR (for a table before and after a change).
namespace
{
const char* SweepBinDir()
{
    const char* pFolder = std::getenv("MIREL_SWEEP_BIN_DIR");
    return pFolder ? pFolder : MIREL_BUILD_BIN_DIR;
}
} // namespace
#define MIREL_TEST_BIN_DIR SweepBinDir()

#include "Engine/util/StringUtils.h"
#include "pond/MirelPond.h"
#include "pond/MultiCameraClockWater.h"

#include "ContentEngine.h"
#include "PondOnContentTest.h"
#include "RendererRunTest.h"
#include "RendererCopy.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <Ogre.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct TSweepCase
{
    // The values file the key is declared in, and the line that declares it again.
    std::string m_File;
    std::string m_Key;
    std::string m_Value;
    std::string m_Line;
    std::string m_Name;
};

void PrintTo(const TSweepCase& c, std::ostream* pStream)
{
    *pStream << c.m_Key << " " << c.m_Value;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Each declaration of the file: every element of a vector alone, the others as
// shipped; the type a line names stays.
std::vector<TSweepCase> ReadCases(const std::string& file)
{
    // $MIREL_SWEEP_VALUES ("100,1000") puts other values in their place, to see
    // what a key does on the way to the float's end.
    std::vector<std::pair<std::string, std::string>> sweptValues = {
        {"1e39", "max"}, {"-1e39", "lowest"}, {"1e-30", "tiny"}, {"0", "zero"}};
    if (const char* pValues = std::getenv("MIREL_SWEEP_VALUES")) {
        sweptValues.clear();
        for (const std::string& value : SplitTokens(pValues, ","))
            sweptValues.emplace_back(value, "v" + value);
    }
    std::vector<TSweepCase> cases;
    std::ifstream stream(std::string(MIREL_SOURCE_DIR) + "/content/Resources/" + file);
    std::string line;
    while (std::getline(stream, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '/' || line[0] == ';' || line[0] == '\\' || line[0] == '#' ||
            line[0] == '%' || line[0] == '(')
            continue;
        const size_t keyEnd = line.find_first_of(" \t");
        if (keyEnd == std::string::npos)
            continue;
        const std::string key = line.substr(0, keyEnd);
        // The values run to the step, the range or the type.
        std::string rest = line.substr(keyEnd);
        const size_t typeAt = rest.find('(');
        const std::string type = typeAt == std::string::npos ? "" : " " + rest.substr(typeAt, rest.find(')') - typeAt + 1);
        rest = rest.substr(0, std::min(rest.find('<'), typeAt));
        std::vector<std::string> values = SplitTokens(rest, ";");
        for (std::string& value : values)
            value = Trim(value);
        // A step after the last value.
        if (!values.empty()) {
            const std::vector<std::string> words = SplitTokens(values.back(), " ");
            values.back() = words.front();
        }
        for (size_t element = 0; element < values.size(); ++element)
            for (const auto& [swept, label] : sweptValues) {
                std::vector<std::string> declared = values;
                declared[element] = swept;
                std::string joined;
                for (const std::string& value : declared)
                    joined += (joined.empty() ? "" : "; ") + value;
                TSweepCase c;
                c.m_File = file;
                c.m_Key = values.size() > 1 ? key.substr(0, key.size() - 2) + "[" + std::to_string(element) + "]" : key;
                c.m_Value = swept;
                c.m_Line = key + " " + joined + " 0 <-1e39, 1e39>" + type + "\n";
                c.m_Name = c.m_Key + "_" + label;
                for (char& ch : c.m_Name)
                    if (!std::isalnum(static_cast<unsigned char>(ch)))
                        ch = '_';
                cases.push_back(c);
            }
    }
    return cases;
}

// A key the scene's file declares is taken from there: its line in values.txt
// would change nothing. A key declared twice is swept once.
std::vector<TSweepCase> AllCases()
{
    std::vector<TSweepCase> cases = ReadCases("Mirelfish.txt");
    std::set<std::string> names;
    for (const TSweepCase& c : cases)
        names.insert(c.m_Name);
    for (const TSweepCase& c : ReadCases("values.txt"))
        if (names.insert(c.m_Name).second)
            cases.push_back(c);
    return cases;
}

// One line of the sweep's table: key, value, part, verdict.
void Record(const TSweepCase& c, const char* pPart, std::string verdict)
{
    for (char& ch : verdict)
        if (ch == '\t' || ch == '\n')
            ch = ' ';
    if (const char* pTable = std::getenv("MIREL_SWEEP_TABLE")) {
        std::ofstream table(pTable, std::ios::app);
        table << c.m_Key << "\t" << c.m_Value << "\t" << pPart << "\t" << verdict << "\n";
    }
}

class ValuesSweepRun : public CRendererRunTest, public ::testing::WithParamInterface<TSweepCase>
{
protected:
    void SetUp() override
    {
        CRendererRunTest::SetUp();
        setenv("MIREL_FAKE_MONITORS", "320x240+0+0", 1);
    }
};

class ValuesSweepNumbers : public CPondOnContentTest<CMirelPond>, public ::testing::WithParamInterface<TSweepCase>
{
protected:
    // Each problem once, with the first place it was seen.
    void Check(bool bFinite, const std::string& what)
    {
        if (!bFinite && m_Problems.find(what) == std::string::npos)
            m_Problems += (m_Problems.empty() ? "" : ", ") + what;
    }
    void CheckVector(const Ogre::Vector3& v, const std::string& what)
    {
        Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z), what);
    }
    void CheckMatrix(const Ogre::Matrix4& m, const std::string& what)
    {
        bool bFinite = true;
        for (size_t row = 0; row < 4; ++row)
            for (size_t column = 0; column < 4; ++column)
                bFinite = bFinite && std::isfinite(m[row][column]);
        Check(bFinite, what);
    }
    void CheckScene()
    {
        Ogre::SceneManager* pScene = Scene();
        std::vector<Ogre::Node*> nodes{pScene->getRootSceneNode()};
        while (!nodes.empty()) {
            Ogre::Node* pNode = nodes.back();
            nodes.pop_back();
            CheckVector(pNode->_getDerivedPosition(), "node " + pNode->getName());
            CheckVector(pNode->_getDerivedScale(), "node " + pNode->getName());
            const Ogre::Quaternion q = pNode->_getDerivedOrientation();
            Check(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z),
                "node " + pNode->getName());
            for (unsigned short i = 0; i < pNode->numChildren(); ++i)
                nodes.push_back(pNode->getChild(i));
        }
        for (const auto& [name, pCamera] : pScene->getCameras()) {
            CheckMatrix(pCamera->getProjectionMatrix(), "camera " + name);
            CheckMatrix(pCamera->getViewMatrix(), "camera " + name);
        }
        for (const auto& [name, pLight] : pScene->getMovableObjects("Light")) {
            const auto* pTheLight = static_cast<const Ogre::Light*>(pLight);
            CheckVector(pTheLight->getDerivedPosition(), "light " + name);
            CheckVector(pTheLight->getDerivedDirection(), "light " + name);
            Check(std::isfinite(pTheLight->getAttenuationRange()), "light " + name);
        }
        if (const CMultiCameraClockWater* pWater = m_pPond->GetWater())
            for (const TWaterVertex& vertex : pWater->GetVertices()) {
                const float* p = vertex.m_Position;
                const float* n = vertex.m_Normal;
                CheckVector(Ogre::Vector3(p[0], p[1], p[2]), "water heights");
                CheckVector(Ogre::Vector3(n[0], n[1], n[2]), "water normals");
            }
        for (const auto& pSystem : m_pPond->GetParticleSystems())
            for (const CSmokeParticle& particle : pSystem->m_Particles) {
                CheckVector(particle.m_Position, "particles");
                Check(std::isfinite(particle.m_Size), "particles");
            }
        // What the sound library was given, as OpenAL Soft holds it.
        for (ALuint source = 1; source < 256; ++source) {
            if (!alIsSource(source))
                continue;
            ALfloat gain = 0.0f, pitch = 0.0f, position[3] = {0.0f, 0.0f, 0.0f};
            alGetSourcef(source, AL_GAIN, &gain);
            alGetSourcef(source, AL_PITCH, &pitch);
            alGetSourcefv(source, AL_POSITION, position);
            Check(std::isfinite(gain) && std::isfinite(pitch), "sound gain");
            CheckVector(Ogre::Vector3(position[0], position[1], position[2]), "sound position");
        }
        ALfloat listener[3] = {0.0f, 0.0f, 0.0f};
        alGetListenerfv(AL_POSITION, listener);
        CheckVector(Ogre::Vector3(listener[0], listener[1], listener[2]), "listener");
    }

    std::string m_Problems;
};
} // namespace

TEST_P(ValuesSweepRun, Case)
{
    const TSweepCase& c = GetParam();
    ForgetOutput();
    std::map<std::string, std::string> lines{{c.m_File, c.m_Line}};
    const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"), lines);
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    std::string verdict;
    std::string remarks;
    // The first frame, or the end of a renderer that died before it.
    WaitUntil(
        [&] {
            return WaitForProcess(id, 0) != -1 || ReadText(LogPath()).find("First frame shown after ") != std::string::npos;
        },
        RendererRun::kStartLimitMs);
    if (WaitForProcess(id, 0) != -1) {
        verdict = "ended before its first frame";
    } else if (ReadText(LogPath()).find("First frame shown after ") == std::string::npos) {
        verdict = "no first frame";
    } else {
        // Some seconds of frames on: whatever a value spoils spreads with them.
        std::vector<unsigned char> shot = Grab(0, 0, kWidth, kHeight);
        int changes = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((changes < 5 || std::chrono::steady_clock::now() < until) &&
               std::chrono::steady_clock::now() < deadline && WaitForProcess(id, 0) == -1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::vector<unsigned char> next = Grab(0, 0, kWidth, kHeight);
            changes += next != shot;
            shot = next;
        }
        const double flat = RendererRun::FlatShare(shot, kWidth, kHeight);
        if (const char* pShots = std::getenv("MIREL_SWEEP_SHOTS"))
            CContentEngine::SavePng(std::string(pShots) + "/" + c.m_Name + ".png", shot, kWidth, kHeight);
        PressKey(XK_space);
        const int code = WaitForExit(id, 30000);
        if (code != 0)
            verdict = code == -1 ? "no exit on a key" : "exit " + std::to_string(code);
        // What the picture shows is a remark, not a failure: a value taken far
        // may fill the view (a thick fog, a storm of waves) as it means to.
        if (changes == 0)
            remarks += " (picture still)";
        if (flat >= 0.05)
            remarks += " (flat " + std::to_string(static_cast<int>(flat * 100)) + "%)";
    }
    if (std::filesystem::exists(TempPath("ui.txt")))
        verdict += std::string(verdict.empty() ? "" : "; ") + "box: " + Trim(ReadText(TempPath("ui.txt"))).substr(0, 120);
    if (!ReadText(ConsolePath()).empty())
        verdict += std::string(verdict.empty() ? "" : "; ") + "terminal: " + Trim(ReadText(ConsolePath())).substr(0, 120);
    // The line a held key leaves (a vector's under its name).
    const std::string key = c.m_Key.substr(0, c.m_Key.find('['));
    std::string held;
    std::istringstream log(ReadText(LogPath()));
    for (std::string line; std::getline(log, line);)
        if (line.find(" is outside ") != std::string::npos && line.find(key) != std::string::npos)
            held = line.substr(line.find(key));
    Record(c, "renderer", (verdict.empty() ? "ok" : verdict) + remarks + (held.empty() ? "" : " | " + held));
    EXPECT_EQ(verdict, "");
}

TEST_P(ValuesSweepNumbers, Case)
{
    const TSweepCase& c = GetParam();
    setenv("ALSOFT_DRIVERS", "null", 1);
    m_Options["EnableSounds"] = "True";
    StartPond({{c.m_File, c.m_Line}});
    if (HasFatalFailure()) {
        Record(c, "numbers", "no start");
        return;
    }
    for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
        m_pPond->AddFishSkin(skin - 1, 1);
    for (int frame = 0; frame < 100 && m_Problems.empty(); ++frame) {
        m_Now += 50;
        ASSERT_TRUE(m_pPond->RenderFrame(true)) << frame;
        CheckScene();
    }
    Record(c, "numbers", m_Problems.empty() ? "ok" : "not finite: " + m_Problems);
    EXPECT_EQ(m_Problems, "");
}

INSTANTIATE_TEST_SUITE_P(Renderer, ValuesSweepRun, ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<TSweepCase>& info) { return info.param.m_Name; });
INSTANTIATE_TEST_SUITE_P(Numbers, ValuesSweepNumbers, ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<TSweepCase>& info) { return info.param.m_Name; });
