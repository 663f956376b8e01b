// printf-style formatting into narrow and wide strings (every log line goes
// through FormatString), unique engine object names and the token split rule.
#pragma once

#include "platform/wstr.h" // WString; FormatInt ("%i" text) comes from here too

#include <OgreVector.h>

#include <string>
#include <vector>

// The formatted text, or an empty string when the C library rejects the format
// (an encoding error or a count past INT_MAX): a bad log line must not throw.
// Safe from any thread; each call returns its own string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide formatting through UTF-8. The conversions are printf's, with wide text
// passed as UTF-16: "%ls" takes a const char16_t* (WString::c_str()), "%lc" one
// char16_t; "%s" and "%c" take UTF-8 text as in FormatString. Positional
// arguments ("%1$d") and "%n" are not accepted. A rejected format gives an
// empty string.
WString FormatWString(const char16_t* format, ...);
// As FormatWString, cut to fewer than 2048 code units (never inside a
// surrogate pair).
WString FormatWStringFixed(const char16_t* format, ...);

// name followed by a running number per name, starting at 1: "font_texture" gives
// "font_texture1", then "font_texture2". Main thread only.
std::string MakeUniqueName(const std::string& name);

// Splits at every character of separators (a set, not a pattern), adjacent
// separators counting as one. An empty text gives one empty token, a separator at
// either end an empty first or last token.
std::vector<std::string> SplitTokens(const std::string& text, const std::string& separators);

// A bindable factory for scene code that builds vectors from three parameters.
inline Ogre::Vector3 MakeVector3(float x, float y, float z)
{
    return Ogre::Vector3(x, y, z);
}
