/*
 * Printf-style formatting into std::string. A narrow format is measured and then written by
 * vsnprintf. A UTF-16 format is turned into UTF-8 and scanned one directive at a time: each
 * conversion goes to vsnprintf alone with its argument at its own type, wide text arguments are
 * changed to UTF-8 first, and the result is turned back into UTF-16. Any failure gives an empty
 * result, never partial text. The file also holds a per-name counter for unique names and
 * separator-based token splitting.
 */
#include "Engine/util/StringUtils.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdarg>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{

// Appends the text of a narrow printf format; false when the C library rejects it.
bool AppendV(std::string& out, const char* format, va_list args)
{
    // vsnprintf uses up the list it is given, so the counting pass runs on a copy and the writing
    // pass keeps the original.
    va_list counting;
    va_copy(counting, args);
    const int count = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (count < 0)
        return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(count));
    // The terminating zero goes to out[out.size()], which the string keeps anyway.
    const int written = std::vsnprintf(out.data() + start, static_cast<std::size_t>(count) + 1, format, args);
    // If the second pass disagrees with the count, the text appended so far is removed, so out is
    // left as the caller had it.
    if (written != count)
    {
        out.resize(start);
        return false;
    }
    return true;
}

// One conversion of a format made at run time, with its argument.
bool AppendOne(std::string& out, const char* pDirective, ...)
{
    va_list args;
    va_start(args, pDirective);
    const bool ok = AppendV(out, pDirective, args);
    va_end(args);
    return ok;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// At most maxUnits code units of text, never ending inside a surrogate pair.
std::u16string_view CutUtf16(std::u16string_view text, std::size_t maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    // Example: a cut at 3 units where unit 2 is a high surrogate keeps only 2 units, so no half
    // pair is left; a cut at 0 gives an empty view.
    if (maxUnits > 0 && IsHighSurrogate(text[maxUnits - 1]))
        --maxUnits;
    return text.substr(0, maxUnits);
}

// Formats a UTF-8 printf format whose "%ls" and "%lc" arguments are UTF-16. Each
// conversion is handed to the C library on its own, with its argument taken at
// its own type, so everything but the wide text keeps printf's meaning.
bool FormatWideArgs(std::string& out, const std::string& format, va_list* pArgs)
{
    std::size_t i = 0;
    const std::size_t size = format.size();
    while (i < size)
    {
        const std::size_t percent = format.find('%', i);
        if (percent == std::string::npos)
        {
            out.append(format, i, std::string::npos);
            break;
        }
        out.append(format, i, percent - i);
        i = percent + 1;
        // "%%" becomes a literal percent sign and uses no argument.
        if (i < size && format[i] == '%')
        {
            out += '%';
            ++i;
            continue;
        }

        std::string directive = "%";
        while (i < size && std::strchr("-+ #0'", format[i]))
            directive += format[i++];
        if (i < size && format[i] == '*')
        {
            // A '*' width is taken from the arguments here, in order, and written into the
            // directive as digits. A negative value such as -5 gives "%-5", which printf reads as
            // left justification with width 5.
            directive += std::to_string(va_arg(*pArgs, int));
            ++i;
        }
        else
        {
            while (i < size && format[i] >= '0' && format[i] <= '9')
                directive += format[i++];
        }
        bool hasPrecision = false;
        int precision = 0;
        if (i < size && format[i] == '.')
        {
            hasPrecision = true;
            ++i;
            if (i < size && format[i] == '*')
            {
                precision = va_arg(*pArgs, int);
                ++i;
            }
            else
            {
                while (i < size && format[i] >= '0' && format[i] <= '9')
                {
                    // The check runs before each multiply, so the int cannot overflow; a precision
                    // that would need more than nine digits fails the whole format.
                    if (precision > 100000000)
                        return false;
                    precision = precision * 10 + (format[i++] - '0');
                }
            }
            // A negative precision counts as none.
            if (precision < 0)
                hasPrecision = false;
        }
        std::string length;
        // Doubled letters such as "hh" and "ll" build up in length; combinations that no case
        // below accepts make the format fail.
        while (i < size && std::strchr("hlLqjzt", format[i]))
            length += format[i++];
        // A format that ends in the middle of a directive fails.
        if (i >= size)
            return false;
        const char conversion = format[i++];

        const std::string precisionText = hasPrecision ? "." + std::to_string(precision) : std::string();
        const std::string full = directive + precisionText + length + conversion;
        bool ok = true;
        switch (conversion)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            // Arguments of "h" and "hh" are promoted to int when passed, so they are read as int
            // and printf narrows them.
            if (length.empty() || length == "h" || length == "hh")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, int));
            else if (length == "l")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, long));
            else if (length == "ll" || length == "q")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, long long));
            else if (length == "j")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, std::intmax_t));
            else if (length == "z")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, std::make_signed_t<std::size_t>));
            else if (length == "t")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, std::ptrdiff_t));
            else
                return false;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length.empty() || length == "l")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, double));
            else if (length == "L")
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, long double));
            else
                return false;
            break;
        case 'p':
            if (!length.empty())
                return false;
            ok = AppendOne(out, full.c_str(), va_arg(*pArgs, void*));
            break;
        case 'c':
            if (length.empty())
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, int));
            else if (length == "l")
            {
                // A wide char arrives promoted to int. It is turned into UTF-8 and printed with %s
                // using only the flags and width, so the width counts UTF-8 bytes rather than
                // characters.
                const char16_t unit = static_cast<char16_t>(va_arg(*pArgs, int));
                ok = AppendOne(out, (directive + "s").c_str(), Utf16ToUtf8(std::u16string_view(&unit, 1)).c_str());
            }
            else
                return false;
            break;
        case 's':
            if (length.empty())
                ok = AppendOne(out, full.c_str(), va_arg(*pArgs, const char*));
            else if (length == "l")
            {
                const char16_t* pText = va_arg(*pArgs, const char16_t*);
                // A null wide string prints as "(null)" instead of being read.
                if (!pText)
                    pText = u"(null)";
                std::u16string_view text(pText);
                // The precision counts UTF-16 units and never splits a surrogate pair; the cut
                // text is then printed without a precision, so no UTF-8 sequence is cut either.
                if (hasPrecision)
                    text = CutUtf16(text, static_cast<std::size_t>(precision));
                ok = AppendOne(out, (directive + "s").c_str(), Utf16ToUtf8(text).c_str());
            }
            else
                return false;
            break;
        default:
            // "%n", positional arguments and anything unknown.
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

WString FormatWide(const char16_t* format, va_list* pArgs)
{
    // A null format gives an empty string, the same result as a failed format.
    if (!format)
        return WString();
    std::string text;
    if (!FormatWideArgs(text, Utf16ToUtf8(format), pArgs))
        return WString();
    return Utf8ToUtf16(text);
}

} // namespace

std::string FormatString(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    // A null format, or a failed one, gives an empty string.
    const bool ok = format && AppendV(text, format, args);
    va_end(args);
    return ok ? text : std::string();
}

WString FormatWString(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WString text = FormatWide(format, &args);
    va_end(args);
    return text;
}

WString FormatWStringFixed(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const WString text = FormatWide(format, &args);
    va_end(args);
    // Fewer than 2048 units, as a fixed buffer with its terminator would hold.
    return WString(CutUtf16(text, 2047));
}

std::string MakeUniqueName(const std::string& name)
{
    // Each name has its own counter, starting at 1: "Mesh" gives "Mesh1", then "Mesh2".
    static std::unordered_map<std::string, long long> counters;
    return name + std::to_string(++counters[name]);
}

std::vector<std::string> SplitTokens(const std::string& text, const std::string& separators)
{
    std::vector<std::string> tokens;
    // With token_compress_on a run of separators counts as one. A separator at either end still
    // gives an empty token there, and empty text gives one empty token.
    boost::algorithm::split(tokens, text, boost::algorithm::is_any_of(separators),
                            boost::algorithm::token_compress_on);
    return tokens;
}
