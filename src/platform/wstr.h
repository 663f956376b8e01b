// Wide strings as UTF-16 code units (as Windows has them) and locale-independent
// number text. Stored numbers always use "." whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using WString = std::u16string;

// Invalid input becomes U+FFFD; input stops at the first NUL.
std::string Utf16ToUtf8(std::u16string_view text);
WString Utf8ToUtf16(std::string_view text);

// "%f"-style fixed notation with the given number of decimals, always with ".".
std::string FormatFixed(double value, int decimals = 6);
// "%i"/"%d"-style decimal text.
std::string FormatInt(std::int64_t value);

// scanf-style prefix parsing: leading white space is skipped, the longest number
// at the front is taken, and the rest is ignored. Without a number at the front the
// result is 0 and *pOk (when given) is false.
double ParseFloatPrefix(std::string_view text, bool* pOk = nullptr);
// "%i": decimal, "0x" hexadecimal or octal after a leading "0"; clamped to 32 bits.
std::int32_t ParseIntPrefix(std::string_view text, bool* pOk = nullptr);

// Simple case folding for case-insensitive names (ASCII, Latin-1, Greek, Cyrillic):
// the same letters compare equal whatever the locale.
char16_t FoldCase(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// Orders like a case-insensitive comparison of code units; negative, 0 or positive.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
