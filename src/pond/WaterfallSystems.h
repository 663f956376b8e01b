// Which particle systems the waterfall makes from its sprites ("Drop*.tga"):
// in a first pass "Foam" for "Drops.tga" and "Bubbles" for each other sprite,
// in a second pass "Bubbles02" for every sprite. The pond lists "Foam" first.
#pragma once

#include <string>
#include <vector>

struct TWaterfallSystem
{
    std::string m_Name;
    std::string m_Texture;

    bool operator==(const TWaterfallSystem& other) const { return m_Name == other.m_Name && m_Texture == other.m_Texture; }
};

// In the order they are made (and their tuning keys bound).
std::vector<TWaterfallSystem> WaterfallSystems(const std::vector<std::string>& textures);
