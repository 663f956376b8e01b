// Files compiled into the program (the translation table, the icon, the preview
// picture, the build hash). cmake/MirelResources.cmake turns each into a byte
// array that registers itself here at start-up; the code finds it by the number or
// name it always used.
#pragma once

#include <cstddef>
#include <string_view>

struct SResourceData
{
    // Null when the program carries no such resource. A NUL byte follows the
    // data (not counted in nSize), so text resources read as C strings.
    const unsigned char* pData = nullptr;
    std::size_t nSize = 0;

    bool IsFound() const { return pData != nullptr; }
};

SResourceData FindResourceData(unsigned int id);
SResourceData FindResourceData(std::string_view name);

// Made only by the generated sources: id 0 with a name, or a number and no name.
class CResourceRegistration
{
public:
    CResourceRegistration(unsigned int id, const char* pName, const unsigned char* pData, std::size_t nSize);
};
