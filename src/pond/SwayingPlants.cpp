/*
 * Picks swaying nodes by name and drives each node's noise rotation. Build gives every node a
 * heap-held modifier with a random start and binds three strength keys and three frequency keys to
 * it. Update resets each node to its initial orientation and then lets the modifier turn it. Clear
 * removes the key bindings before the modifiers they point to are destroyed.
 */
#include "pond/SwayingPlants.h"

#include "platform/crand.h"

#include <OgreSceneNode.h>

#include <regex>

bool SwayingKeyPrefix(const std::string& name, bool bRootChild, std::string& prefix)
{
    // The leading ".*" is greedy, so the group holds the last match.
    static const std::regex expression(".*((branch)|(leaf)).*", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (!std::regex_match(name, match, expression))
        return false;
    // Group 1 keeps the name's own spelling: "OakBranch_LEAF" gives "LEAF", which a deeper node
    // refuses, since only "Leaf" passes.
    const std::string word = match[1].str();
    if (!bRootChild && word != "Leaf")
        return false;
    prefix = word + ".Rotation.";
    return true;
}

void CSwayingPlants::Build(const std::vector<std::pair<Ogre::SceneNode*, std::string>>& nodes)
{
    Clear();
    m_Records.reserve(nodes.size());
    for (const auto& [pNode, prefix] : nodes) {
        TNodeNoise& record = m_Records.emplace_back();
        record.m_pNode = pNode;
        record.m_pModifier = std::make_unique<CNoiseRotation>();
        CNoiseRotation* pModifier = record.m_pModifier.get();
        // Nodes that share keys still move apart.
        const auto start = [] { return static_cast<float>(CRand()) / 32767.0f * 20.0f - 10.0f; };
        const float x = start();
        const float y = start();
        const float z = start();
        pModifier->SetStart3(x, y, z);
        record.m_Strength = m_Tuning.AddHandler3(prefix + "Strength.x", prefix + "Strength.y", prefix + "Strength.z",
            [pModifier](float x, float y, float z) { pModifier->SetAmplitude3(x, y, z); });
        record.m_Frequency = m_Tuning.AddHandler3(prefix + "Frequency.x", prefix + "Frequency.y", prefix + "Frequency.z",
            [pModifier](float x, float y, float z) { pModifier->SetSpeed3(x, y, z); });
    }
}

void CSwayingPlants::Clear()
{
    for (const TNodeNoise& record : m_Records) {
        m_Tuning.RemoveHandlerList3(record.m_Strength);
        m_Tuning.RemoveHandlerList3(record.m_Frequency);
    }
    m_Records.clear();
}

void CSwayingPlants::Update()
{
    for (TNodeNoise& record : m_Records) {
        if (!record.m_pNode)
            continue;
        // The reset comes first so the noise turns the node from its rest pose, not from the last
        // frame's result.
        record.m_pNode->setOrientation(record.m_pNode->getInitialOrientation());
        record.m_pModifier->Modify(record.m_pNode);
    }
}
