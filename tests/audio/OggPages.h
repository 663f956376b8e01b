// The pages of an Ogg file, for tests that damage or change single pages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Page
{
    std::size_t offset;
    std::size_t headerSize;
    std::size_t size;
};

inline std::vector<Page> Pages(const std::string& bytes)
{
    std::vector<Page> pages;
    for (std::size_t at = 0; at + 27 <= bytes.size();) {
        const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(bytes[at + 27 + i]);
        pages.push_back({at, 27 + segments, 27 + segments + body});
        at += 27 + segments + body;
    }
    return pages;
}
