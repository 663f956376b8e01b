/*
 * Emits each sprite once per pass, so the result always holds twice as many entries as there are
 * textures.
 */
#include "pond/WaterfallSystems.h"

std::vector<TWaterfallSystem> WaterfallSystems(const std::vector<std::string>& textures)
{
    std::vector<TWaterfallSystem> systems;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& texture : textures) {
            const char* pName = pass == 1 ? "Bubbles02" : texture == "Drops.tga" ? "Foam" : "Bubbles";
            systems.push_back({pName, texture});
        }
    }
    return systems;
}
