// Reads the top level of a protocol-buffer encoding on its own, so the tests can
// check tags and cut or rewrite fields without trusting the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ScenePackTest
{

struct CWireField
{
    std::uint32_t m_Tag = 0;
    // The field's bytes, tag included: [m_Begin, m_End).
    std::size_t m_Begin = 0;
    std::size_t m_End = 0;
};

// Every field of the message's top level in order; throws std::runtime_error
// for bytes it cannot walk (groups are not expected here).
std::vector<CWireField> ListWireFields(const std::string& bytes);

// Tags only, in order.
std::vector<int> ListTags(const std::string& bytes);

std::string Varint(std::uint64_t value);
// A length-delimited field: tag, length, contents.
std::string Wrap(std::uint32_t tag, const std::string& contents);

} // namespace ScenePackTest
