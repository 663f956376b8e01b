/*
 * Answers power questions either from the logind manager over the system bus and from sysfs, or,
 * when MIREL_FAKE_POWER is set, from the script that variable holds. Each public function parses
 * the variable afresh through FakePower, so a test can change it between calls. When the variable
 * is set, the function answers from the script, using Setting's defaults for missing names, and no
 * real probe or bus call runs. Otherwise the plan and suspending go to logind, mains status to
 * /sys/class/power_supply, and the monitor to DPMS.
 */
#include "power.h"

#include "diag.h"
#include "paths.h"
#include "Dpms.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>

namespace
{
// Bus name, object path and interface of logind's manager, shared by the two property reads and
// the Suspend call.
const char kLogindService[] = "org.freedesktop.login1";
const char kLogindPath[] = "/org/freedesktop/login1";
const char kLogindManager[] = "org.freedesktop.login1.Manager";

// The script of MIREL_FAKE_POWER; empty when the real probes run.
std::map<std::string, std::string> FakePower(bool* pActive)
{
    std::map<std::string, std::string> settings;
    const char* pText = std::getenv("MIREL_FAKE_POWER");
    *pActive = pText != nullptr;
    if (!pText)
        return settings;
    const std::string text(pText);
    size_t start = 0;
    // Splits at each ';' and then at the first '=' of each entry, so a value may itself hold '='.
    // An entry without '=' is skipped, and a later duplicate name overwrites an earlier one. For
    // example, "ac=0;;plan=fail;ac=1" gives ac=1 and plan=fail.
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            settings[entry.substr(0, equals)] = entry.substr(equals + 1);
        // Steps past the ';'; after the last entry, start goes one past the size, which ends the
        // loop.
        start = end + 1;
    }
    return settings;
}

std::string Setting(const std::map<std::string, std::string>& settings, const char* pName, const char* pDefault)
{
    const auto found = settings.find(pName);
    return found == settings.end() ? std::string(pDefault) : found->second;
}

EIdleAction ActionOfName(const std::string& name)
{
    // Several sleep modes fold into Suspend. An empty name counts as Ignore, and any name not
    // listed counts as Other, while m_IdleActionName keeps the exact text for the log.
    if (name == "suspend" || name == "suspend-then-hibernate" || name == "hybrid-sleep")
        return EIdleAction::Suspend;
    if (name == "hibernate")
        return EIdleAction::Hibernate;
    if (name.empty() || name == "ignore")
        return EIdleAction::Ignore;
    return EIdleAction::Other;
}
} // namespace

bool GetPowerPlan(CPowerPlan* pPlan, int* pError)
{
    if (!pPlan)
        return false;
    bool fake = false;
    const auto settings = FakePower(&fake);
    if (fake) {
        // In fake mode only plan=fail makes a failure, reported as EIO; any other value reads the
        // plan.
        if (Setting(settings, "plan", "ok") == "fail") {
            if (pError)
                *pError = EIO;
            return false;
        }
        pPlan->m_IdleActionName = Setting(settings, "idle_action", "ignore");
        pPlan->m_IdleAction = ActionOfName(pPlan->m_IdleActionName);
        // strtoul gives 0 for text without digits, so a malformed timeout reads as 0, which means
        // never.
        pPlan->m_IdleTimeoutSeconds =
            static_cast<unsigned>(std::strtoul(Setting(settings, "idle_timeout", "0").c_str(), nullptr, 10));
        return true;
    }

    sd_bus* pBus = nullptr;
    int result = sd_bus_open_system(&pBus);
    char* pAction = nullptr;
    std::uint64_t idleMicroseconds = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Each step runs only when every step before it succeeded, so result holds the first failure.
    // The error and the bus are freed on every path before result is examined.
    if (result >= 0)
        result = sd_bus_get_property_string(pBus, kLogindService, kLogindPath, kLogindManager, "IdleAction", &error,
            &pAction);
    if (result >= 0)
        result = sd_bus_get_property_trivial(pBus, kLogindService, kLogindPath, kLogindManager, "IdleActionUSec",
            &error, 't', &idleMicroseconds);
    sd_bus_error_free(&error);
    if (pBus)
        sd_bus_unref(pBus);
    if (result < 0) {
        std::free(pAction);
        if (pError)
            *pError = -result;
        return false;
    }
    // The string from sd-bus is copied and then freed; a null one reads as empty and so maps to
    // Ignore.
    pPlan->m_IdleActionName = pAction ? pAction : "";
    std::free(pAction);
    pPlan->m_IdleAction = ActionOfName(pPlan->m_IdleActionName);
    // logind reports microseconds and only whole seconds are kept. For example, 90500000 becomes
    // 90, and anything under one second becomes 0, which means never.
    pPlan->m_IdleTimeoutSeconds = static_cast<unsigned>(idleMicroseconds / 1000000);
    return true;
}

int GetAcLineStatus()
{
    bool fake = false;
    const auto settings = FakePower(&fake);
    if (fake)
        return Setting(settings, "ac", "1") == "0" ? 0 : 1;

    // Any mains supply that is online means mains; batteries alone mean battery.
    DIR* pFolder = opendir("/sys/class/power_supply");
    if (!pFolder)
        return 255;
    bool sawMains = false;
    bool mainsOnline = false;
    bool sawBattery = false;
    // Names starting with '.' are skipped. A supply whose type file cannot be read gives an empty
    // type and counts as neither kind.
    while (const dirent* pEntry = readdir(pFolder)) {
        if (pEntry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/sys/class/power_supply/") + pEntry->d_name + "/";
        const std::string type = ReadFirstLine(folder + "type");
        if (type == "Mains") {
            sawMains = true;
            mainsOnline = mainsOnline || ReadFirstLine(folder + "online") == "1";
        } else if (type == "Battery") {
            sawBattery = true;
        }
    }
    closedir(pFolder);
    // Any mains supply decides alone: one that is online is enough for 1, and all offline give 0.
    // Batteries alone give 0, and neither kind gives 255, as does a folder that cannot be opened.
    if (sawMains)
        return mainsOnline ? 1 : 0;
    return sawBattery ? 0 : 255;
}

bool GetMonitorPowerState(bool* pOn)
{
    if (!pOn)
        return false;
    bool fake = false;
    const auto settings = FakePower(&fake);
    if (fake) {
        const std::string file = Setting(settings, "monitor_file", "");
        *pOn = file.empty() || ReadFirstLine(file) != "off";
        return true;
    }

    return QueryDpmsMonitorOn(pOn);
}

bool SuspendSystem(int* pError)
{
    bool fake = false;
    const auto settings = FakePower(&fake);
    if (fake) {
        // The request is appended before the ok/fail choice, so refused requests are recorded as
        // well.
        const std::string record = Setting(settings, "record", "");
        if (!record.empty())
            std::ofstream(record, std::ios::app) << "suspend\n";
        if (Setting(settings, "suspend", "ok") == "fail") {
            if (pError)
                *pError = EPERM;
            return false;
        }
        return true;
    }

    sd_bus* pBus = nullptr;
    int result = sd_bus_open_system(&pBus);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (result >= 0)
        result = sd_bus_call_method(pBus, kLogindService, kLogindPath, kLogindManager, "Suspend", &error, nullptr,
            "b", 0);
    if (result < 0)
        PlatformLog(std::string("logind Suspend failed: ") + (error.message ? error.message : std::strerror(-result)));
    sd_bus_error_free(&error);
    if (pBus)
        sd_bus_unref(pBus);
    if (result < 0 && pError)
        *pError = -result;
    return result >= 0;
}
