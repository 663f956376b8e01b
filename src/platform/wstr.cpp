/*
 * Converts text between UTF-16 and UTF-8, formats and parses numbers without regard to the user's
 * locale, and compares UTF-16 text without regard to case. Both converters stop at the first zero
 * unit and write U+FFFD for each malformed sequence. The parsers skip leading white space and read
 * a prefix of at most 512 characters in the C locale. An optional flag tells whether any
 * characters were taken. Case comparison upper-cases each unit over a few fixed ranges (ASCII,
 * Latin-1, Latin Extended-A, Greek, Cyrillic) and leaves every other unit as it is.
 */
#include "wstr.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as 1 to 4 bytes. Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A code point above 0xFFFF becomes a surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600,
// giving 0xD800+0x3D = 0xD83D and then 0xDC00+0x200 = 0xDE00.
void AppendUtf16(WString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// The C locale, so that number text never follows the user's LC_NUMERIC.
locale_t CLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_Locale;
}

std::string_view SkipSpace(std::string_view text)
{
    size_t i = 0;
    // The space and '\t' through '\r' (tab, newline, vertical tab, form feed, carriage return)
    // count as white space.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    return text.substr(i);
}
} // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A zero unit ends the text even when the view is longer.
        if (c == 0)
            break;
        // A high surrogate pairs only with a low surrogate right after it. A lone high or low
        // surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

WString Utf8ToUtf16(std::string_view text)
{
    WString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead == 0)
            break;
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // Leads 0xC0, 0xC1 and 0xF5 and above, and continuation bytes, fall to the else branch and
        // give one replacement each.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // Rejects overlong forms (below the minimum), values beyond U+10FFFF and encoded
        // surrogates. Example: E0 80 80 decodes to 0, which is under 0x800.
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the lead byte; resynchronise on the next byte.
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        // j now points past the last continuation byte.
        i = j;
    }
    return out;
}

std::string FormatFixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    // If the buffer is too small for the requested decimals, the result is "0".
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string FormatInt(std::int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

double ParseFloatPrefix(std::string_view text, bool* pOk)
{
    // strtod needs a terminated string; numbers are short, so a bounded copy will do.
    const std::string copy(SkipSpace(text).substr(0, 512));
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, CLocale());
    // Success only means strtod took at least one character; any text after the number is ignored.
    const bool ok = end != copy.c_str();
    if (pOk)
        *pOk = ok;
    return ok ? value : 0.0;
}

std::int32_t ParseIntPrefix(std::string_view text, bool* pOk)
{
    const std::string copy(SkipSpace(text).substr(0, 512));
    char* end = nullptr;
    // Base 0 reads a 0x prefix as hex and a leading 0 as octal, so "010" gives 8.
    const long long value = strtoll_l(copy.c_str(), &end, 0, CLocale());
    const bool ok = end != copy.c_str();
    if (pOk)
        *pOk = ok;
    if (!ok)
        return 0;
    // Values outside int32 are clamped to its limits rather than rejected.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    // Latin-1 small letters 0xE0 to 0xFE, except the division sign 0xF7, sit 0x20 above their
    // capitals.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: upper case on even code points in these runs, on odd ones in the others.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return static_cast<char16_t>(c & ~1u);
    // In these runs the odd unit is the capital, so 0x13A folds to 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // Final sigma is tested before the Greek range, which would otherwise map it to 0x3A2.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    // Cyrillic 0x450 to 0x45F map to the capitals 0x400 to 0x40F.
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    return c;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    // Compares folded units over the shorter length; on a tie the shorter string sorts first. The
    // order follows the folded values, so "a" against "B" compares 'A' with 'B' and gives -1.
    const size_t count = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < count; ++i) {
        const char16_t fa = FoldCase(a[i]);
        const char16_t fb = FoldCase(b[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
