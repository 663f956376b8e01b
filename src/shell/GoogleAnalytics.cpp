/*
 * Builds usage-statistics hits and posts them to "collect" through an HttpHitSender that wraps an
 * HTTP poster. Each hit is a fixed base of version, property and client id, then its own fields,
 * then the non-empty resolution, language, app version and name, then any fields queued by
 * SetCustomMetric or SetSessionControl, which only that hit carries. Without a sender, hits are
 * built and then dropped. The client id is read from the registry, or generated and stored there.
 * The system version is read from the registry and reduced to a small code.
 */
#include "GoogleAnalytics.h"

#include "platform/crand.h"
#include "shared/WinUtils.h"

#include <cstdio>

namespace
{
const WCHAR kVendorKey[] = u"Software\\Quillbrook";

// Accepts only the form GetClientGuid writes: 36 characters, dashes at 8, 13, 18 and 23, uppercase
// hex elsewhere, so a lowercase id is regenerated.
bool IsClientGuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
} // namespace

HttpHitSender::HttpHitSender(const std::string& baseUrl, CHttpPoster::Clock clock)
    : m_pPoster(std::make_unique<CHttpPoster>(baseUrl,
          std::vector<std::string>{"Accept-Encoding:gzip, deflate", "Content-Type: text/plain; charset=UTF-8"},
          "Application", std::move(clock)))
{
}

HttpHitSender::~HttpHitSender() = default;

bool HttpHitSender::Post(const std::string& objectName, const std::string& body)
{
    // A sender without a poster reports failure instead of posting.
    return m_pPoster && m_pPoster->Post(objectName, body);
}

GoogleAnalytics::GoogleAnalytics(
    const std::string& clientId, const std::string& propertyId, std::unique_ptr<HttpHitSender> pSender)
    : m_pSender(std::move(pSender)),
      m_HitBase("v=1&tid=" + PercentEncode(propertyId) + "&ds=app&cid=" + PercentEncode(clientId))
{
}

GoogleAnalytics::~GoogleAnalytics()
{
    // The session end is queued first, so the "end" event carries "&sc=end".
    SetSessionControl(false);
    SendEvent("end");
}

void GoogleAnalytics::SetCustomMetric(int index, int value)
{
    // Example: index 2 and value 15 append "&cm2=15"; every call made before the next hit goes
    // into that hit.
    m_Pending += "&cm" + std::to_string(index) + "=" + std::to_string(value);
}

void GoogleAnalytics::SetSessionControl(bool start)
{
    m_Pending += start ? "&sc=start" : "&sc=end";
}

void GoogleAnalytics::SendScreenView(const std::string& screenName)
{
    Send("&t=screenview&cd=" + PercentEncode(screenName));
}

void GoogleAnalytics::SendEvent(const std::string& action)
{
    Send("&t=event&ec=general&ea=" + PercentEncode(action));
}

void GoogleAnalytics::Send(const std::string& hitFields)
{
    std::string body = m_HitBase + hitFields;
    const std::pair<const char*, const std::string*> fields[] = {
        {"&sr=", &m_ScreenResolution}, {"&ul=", &m_UserLanguage}, {"&av=", &m_AppVersion}, {"&an=", &m_AppName}};
    // Empty values are left out rather than sent as a bare "&ul=".
    for (const auto& [name, pValue] : fields) {
        if (!pValue->empty())
            body += name + PercentEncode(*pValue);
    }
    body += m_Pending;
    m_Pending.clear();
    // The post's result is ignored, and the pending fields were cleared before it, so a failed hit
    // loses them.
    if (m_pSender)
        m_pSender->Post("collect", body);
}

std::string PercentEncode(const std::string& value)
{
    // Unreserved characters pass through unchanged; every other byte, including each byte of a
    // UTF-8 sequence, becomes %XX in uppercase hex, so a space becomes "%20".
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::string GetClientGuid()
{
    WString stored;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kVendorKey, u"ClientGuid", stored, true) >= 0) {
        const std::string text = WideToUtf8(stored);
        if (IsClientGuid(text))
            return text;
    }
    // A missing id, or one of another type or form, is replaced: only an id we
    // made ourselves goes into a request.
    unsigned char bytes[16];
    // Without random bytes, no id is made and an empty id is returned.
    if (!GetRandomBytes(bytes, sizeof(bytes)))
        return std::string();
    // These set the version and variant bits, so the id has the form of a random GUID.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    // An id that cannot be stored would change on every run, so it is not returned.
    if (WriteRegistryString(HKEY_LOCAL_MACHINE, kVendorKey, u"ClientGuid", Utf8ToWide(text), true) < 0)
        return std::string();
    return text;
}

int WindowsVersionCode(unsigned int major, unsigned int minor)
{
    // Examples: 5.1 gives 2, 6.1 gives 5, 6.3 gives 7, 6.4 or higher and 10.x give 8, and any
    // other major version gives 0.
    if (major == 5 && minor <= 2)
        return static_cast<int>(minor) + 1;
    if (major == 6)
        return minor >= 4 ? 8 : static_cast<int>(minor) + 4;
    return major == 10 ? 8 : 0;
}

int GetWindowsVersionCode()
{
    const WCHAR kVersionKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion";
    DWORD major = 0;
    DWORD minor = 0;
    // Both numeric values must be read; otherwise the "major.minor" text value is parsed, and a
    // failed read or parse gives 0.
    if (ReadRegistryDword(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentMajorVersionNumber", major, true) >= 0 &&
        ReadRegistryDword(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentMinorVersionNumber", minor, true) >= 0)
        return WindowsVersionCode(major, minor);
    WString version;
    unsigned int textMajor = 0;
    unsigned int textMinor = 0;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentVersion", version, true) < 0 ||
        std::sscanf(WideToUtf8(version).c_str(), "%u.%u", &textMajor, &textMinor) != 2)
        return 0;
    return WindowsVersionCode(textMajor, textMinor);
}
