// The renderer's usage statistics: the start hit with the session start, an event
// every 300 s of rendering, and the end hit when the client goes.
#include "D3DApplication.h"
#include "GoogleAnalytics.h"
#include "ShellLog.h"

#include "Engine/util/StringUtils.h"
#include "platform/http.h"

#include <algorithm>

namespace
{
constexpr float kSupportSessionSeconds = 300.0f;
} // namespace

std::unique_ptr<HttpHitSender> CD3DApplication::MakeHitSender(const std::string& baseUrl)
{
    return std::make_unique<HttpHitSender>(baseUrl);
}

void CD3DApplication::StartUsageStatistics()
{
    m_bUsageStatisticsStarted = true;
    // Without an address there is nobody to tell, and the machine's id never
    // travels in the clear: no client, and no id is made.
    const std::string baseUrl = GetStatisticsBaseUrl(MIREL_STATS_BASE_URL);
    if (baseUrl.empty())
        return;
    if (!IsAllowedStatisticsUrl(baseUrl)) {
        ShellLog("Usage statistics off: " + baseUrl + " is neither HTTPS nor this machine");
        return;
    }

    const std::string buildHash = GetBuildHash();
    std::string productName = GetProductName();
    std::replace(productName.begin(), productName.end(), ' ', '_');

    const std::string clientId = GetClientGuid();
    if (clientId.empty())
        return;
    m_pAnalytics = std::make_shared<GoogleAnalytics>(clientId, MIREL_STATS_PROPERTY_ID, MakeHitSender(baseUrl));
    m_pAnalytics->SetAppName(productName);
    const std::size_t underscore = buildHash.rfind('_');
    m_pAnalytics->SetAppVersion(underscore == std::string::npos ? buildHash : buildHash.substr(underscore + 1));
    m_pAnalytics->SetScreenResolution(FormatString("%ux%u", static_cast<unsigned>(m_dwBackBufferWidth),
        static_cast<unsigned>(m_dwBackBufferHeight)));
    m_pAnalytics->SetUserLanguage(GetReportLanguage());
    m_pAnalytics->SetCustomMetric(1, GetWindowsVersionCode());
    m_pAnalytics->SetCustomMetric(3, m_bWallpaper ? 1 : 0);
    m_pAnalytics->SetCustomMetric(4, m_nMonitorCount);
    m_pAnalytics->SetSessionControl(true);
    m_pAnalytics->SendScreenView(
        FormatString("%s/%s", productName.c_str(), m_bWallpaper ? "Wallpaper" : "Screensaver"));
    m_AnalyticsTimer.Restart();
}

void CD3DApplication::UpdateUsageStatistics()
{
    if (!m_pAnalytics)
        return;
    m_AnalyticsTimer.Update();
    if (m_AnalyticsTimer.GetElapsed() >= kSupportSessionSeconds) {
        m_AnalyticsTimer.SetElapsed(m_AnalyticsTimer.GetElapsed() - kSupportSessionSeconds);
        m_pAnalytics->SendEvent("supportSession");
    }
}
