/*
 * Walks a protocol-buffer encoding one top-level field at a time, without the generated code.
 * ListWireFields reads each tag as a varint, skips the value by its wire type and records each
 * field's byte range; ListTags keeps only the tags. Varint and Wrap go the other way, building raw
 * fields for tests to splice into messages.
 */
#include "WireFields.h"

#include <stdexcept>

namespace ScenePackTest
{

namespace
{

// Reads seven bits per byte, lowest group first, until a byte without the high bit; it throws if
// the bytes end first or if more than ten bytes are used.
std::uint64_t ReadVarint(const std::string& bytes, std::size_t& pos)
{
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7)
    {
        if (pos >= bytes.size())
            throw std::runtime_error("varint runs past the end");
        const auto byte = static_cast<std::uint8_t>(bytes[pos++]);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    throw std::runtime_error("varint too long");
}

} // namespace

std::vector<CWireField> ListWireFields(const std::string& bytes)
{
    std::vector<CWireField> fields;
    std::size_t pos = 0;
    while (pos < bytes.size())
    {
        CWireField field;
        field.m_Begin = pos;
        field.m_Tag = static_cast<std::uint32_t>(ReadVarint(bytes, pos));
        // The low three bits are the wire type: 0 varint, 1 eight bytes, 2 length-prefixed, 5 four
        // bytes; group types 3 and 4 fall into default.
        switch (field.m_Tag & 7)
        {
        case 0: ReadVarint(bytes, pos); break;
        case 1: pos += 8; break;
        case 2: pos += ReadVarint(bytes, pos); break;
        case 5: pos += 4; break;
        default: throw std::runtime_error("unexpected wire type");
        }
        // Fixed-size and length-delimited skips are only checked here, after pos has moved.
        if (pos > bytes.size())
            throw std::runtime_error("field runs past the end");
        field.m_End = pos;
        fields.push_back(field);
    }
    return fields;
}

std::vector<int> ListTags(const std::string& bytes)
{
    std::vector<int> tags;
    for (const CWireField& field : ListWireFields(bytes))
        tags.push_back(static_cast<int>(field.m_Tag));
    return tags;
}

// For example, 300 gives 0xAC 0x02: the low seven bits with the continuation bit set, then the
// rest.
std::string Varint(std::uint64_t value)
{
    std::string out;
    do
    {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value != 0);
    return out;
}

std::string Wrap(std::uint32_t tag, const std::string& contents)
{
    return Varint(tag) + Varint(contents.size()) + contents;
}

} // namespace ScenePackTest
