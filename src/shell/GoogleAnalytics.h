// Usage statistics: hits of the analytics measurement protocol (version 1),
// posted through platform/http so the frame never waits for the network.
#pragma once

#include "platform/http.h"

#include <memory>
#include <string>

// Hands a hit's body to the network; tests put a recorder in its place.
class HttpHitSender
{
public:
    // Posts to baseUrl + "/collect" with the hit headers, the referrer
    // "Application", an empty user agent and no cookies.
    explicit HttpHitSender(const std::string& baseUrl, CHttpPoster::Clock clock = CHttpPoster::Clock());
    // Sends what is queued for at most 2 s, then gives up on the rest.
    virtual ~HttpHitSender();
    HttpHitSender(const HttpHitSender&) = delete;
    HttpHitSender& operator=(const HttpHitSender&) = delete;

    // False when the hit was dropped at once; the outcome of a queued one is
    // only logged.
    virtual bool Post(const std::string& objectName, const std::string& body);

protected:
    HttpHitSender() = default;

private:
    std::unique_ptr<CHttpPoster> m_pPoster;
};

class GoogleAnalytics
{
public:
    GoogleAnalytics(const std::string& clientId, const std::string& propertyId, std::unique_ptr<HttpHitSender> pSender);
    // Queues the session end, sends the event "end", and lets the sender flush it.
    virtual ~GoogleAnalytics();
    GoogleAnalytics(const GoogleAnalytics&) = delete;
    GoogleAnalytics& operator=(const GoogleAnalytics&) = delete;

    void SetAppName(const std::string& name) { m_AppName = name; }
    void SetAppVersion(const std::string& version) { m_AppVersion = version; }
    void SetScreenResolution(const std::string& resolution) { m_ScreenResolution = resolution; }
    void SetUserLanguage(const std::string& language) { m_UserLanguage = language; }
    // Queued for the next hit: "&cm<index>=<value>".
    void SetCustomMetric(int index, int value);
    // Queued for the next hit: "&sc=start" or "&sc=end".
    void SetSessionControl(bool start);

    void SendScreenView(const std::string& screenName);
    void SendEvent(const std::string& action);

private:
    void Send(const std::string& hitFields);

    std::unique_ptr<HttpHitSender> m_pSender;
    std::string m_HitBase;
    std::string m_ScreenResolution;
    std::string m_UserLanguage;
    std::string m_AppVersion;
    std::string m_AppName = "undefined";
    std::string m_Pending;
};

// Every byte but letters, digits and "-_.~" as "%XX".
std::string PercentEncode(const std::string& value);

// The machine's client id from the store ("ClientGuid"), made (a random version-4
// GUID, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X") and stored when there is
// none of that form; empty when it cannot be kept.
std::string GetClientGuid();
// The code of a Windows version number (1 for 5.0 ... 8 for 6.4 and up and 10.x).
int WindowsVersionCode(unsigned int major, unsigned int minor);
// The running Windows version's code from the store; 0 here, where no Windows
// version is stored.
int GetWindowsVersionCode();
