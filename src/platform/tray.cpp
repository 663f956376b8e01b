/*
 * Puts an application's notification-area icon, its context menu and its balloon messages on a
 * Linux desktop behind the Win32-style call Shell_NotifyIconW and the functions SetTrayMenu and
 * TrackTrayMenu. In recording mode each call becomes a line passed to Record, and a CControlWatch
 * thread polls the control file, turning new TrayRightClick and TrayHostRestarted lines into
 * window messages and TrayMenu lines into menu answers. Otherwise the tray work is posted to the
 * GTK thread. There, one CGtkTray exports a StatusNotifierItem and a dbusmenu on the session bus,
 * or falls back to a GtkStatusIcon when there is no bus or no watcher. Clicks, menu choices and
 * host restarts reach the icon's window as posted messages: the callback message with
 * WM_RBUTTONUP, WM_COMMAND with the command id, and the registered TaskbarCreated message. g_Icon
 * is the main thread's record, while g_pGtkTray is created, used and deleted only inside work
 * posted to the GTK thread.
 */
#include "platform/tray.h"

#include "UiThread.h"
#include "platform/crash.h"
#include "platform/diag.h"
#include "platform/icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// The bus name that hosts own; its appearing and vanishing decides between the bus item and the
// XEmbed status icon.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
// Object paths where the item and its menu are registered; the item's Menu property returns
// kMenuPath, so the two must agree.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
// Icon sizes for the hosts that pick their own (the pictures the icon holds).
constexpr int kStatusIconSize = 48;
// Delay before CheckForHost logs that neither kind of host took the icon.
constexpr int kNoHostCheckSeconds = 3;

// Runs the work on the GTK thread (in the order asked for).
void PostToGtk(std::function<void()> work)
{
    // The callback is heap-allocated so it outlives this call; the GTK-side lambda runs it once,
    // frees it and returns G_SOURCE_REMOVE so the source does not fire again.
    auto* pWork = new std::function<void()>(std::move(work));
    RunOnGtkThread(
        [](gpointer pData) -> gboolean {
            auto* pQueued = static_cast<std::function<void()>*>(pData);
            (*pQueued)();
            delete pQueued;
            return G_SOURCE_REMOVE;
        },
        pWork);
}

// Formats one item for a recorded TrayMenu line, for example id 7, text "Open", grey gives "7 Open
// [grey]"; a separator (id 0) is "-".
std::string MenuItemText(const STrayMenuItem& item)
{
    if (item.m_Id == 0)
        return "-";
    std::string text = std::to_string(item.m_Id) + ' ' + OneLine(Utf16ToUtf8(item.m_Text));
    if (item.m_bGrey)
        text += " [grey]";
    if (item.m_bChecked)
        text += " [checked]";
    return text;
}

// --- The icon as the main thread sees it ---------------------------------

struct SIconRecord
{
    bool m_bAdded = false;
    // A copy of the caller's data as given to NIM_ADD, without the tip cut applied.
    NOTIFYICONDATAW m_Data;
    // Registered lazily on the first NIM_ADD and then reused; it is handed to both the control
    // watch and the GTK tray for host-restart messages.
    UINT m_TaskbarCreated = 0;
};
SIconRecord g_Icon;

// --- The recording back end's control file -------------------------------

// The lines of the kind in the control file, in order.
std::vector<std::string> ControlLines(const std::string& kind)
{
    // The file is re-read on every call, so a result reflects whatever has been appended since the
    // last read; an empty path or an unopenable file gives no lines.
    std::vector<std::string> lines;
    const std::string file = GetUiControlPath();
    if (file.empty())
        return lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // A line matches only as the bare kind or the kind followed by a tab. For kind "TrayMenu",
        // "TrayMenu\t12" yields "12" and "TrayMenu" yields "", while "TrayMenus" is skipped.
        if (line == kind || line.compare(0, kind.size() + 1, kind + "\t") == 0)
            lines.push_back(line.size() > kind.size() ? line.substr(kind.size() + 1) : std::string());
    }
    return lines;
}

// Follows the control file while the recorded icon exists: each new click or
// host restart is posted to the icon's window once.
class CControlWatch
{
public:
    CControlWatch(HWND window, UINT callback, UINT id, UINT taskbarCreated)
    {
        // The counts present before the watch starts are the baseline, so lines already in the
        // file are never replayed as new clicks, restarts or answers.
        m_MenuAnswersUsed = ControlLines("TrayMenu").size();
        const size_t clicks = ControlLines("TrayRightClick").size();
        const size_t restarts = ControlLines("TrayHostRestarted").size();
        // The baselines are captured by value and Follow advances its own copies, so only the
        // watch thread touches them; m_MenuAnswersUsed is touched only by TakeMenuAnswer.
        m_Thread = std::thread([=, this] {
            const CThreadSignalStack signalStack;
            Follow(window, callback, id, taskbarCreated, clicks, restarts);
        });
    }
    ~CControlWatch()
    {
        // Follow checks m_bStop once per 50 ms pass, so the join waits at most about one sleep
        // plus the file reads.
        m_bStop = true;
        m_Thread.join();
    }
    // The next unused menu answer; 0 (dismissed) when there is none.
    UINT TakeMenuAnswer()
    {
        // Answers are taken in file order from the baseline on. With one TrayMenu line at
        // construction and three now, two calls return the second and third lines, and a third
        // call returns 0. A line that is not a number also gives 0.
        const std::vector<std::string> answers = ControlLines("TrayMenu");
        if (m_MenuAnswersUsed >= answers.size())
            return 0;
        return static_cast<UINT>(std::strtoul(answers[m_MenuAnswersUsed++].c_str(), nullptr, 10));
    }

private:
    void Follow(HWND window, UINT callback, UINT id, UINT taskbarCreated, size_t clicks, size_t restarts)
    {
        while (!m_bStop) {
            // Each line added since the last pass posts one message. If the count goes from 2 to
            // 4, two WM_RBUTTONUP callbacks are posted. The callback message carries the icon id
            // as wParam and the mouse message as lParam.
            for (const size_t count = ControlLines("TrayRightClick").size(); clicks < count; ++clicks)
                PostMessageW(window, callback, id, WM_RBUTTONUP);
            // Each new TrayHostRestarted line reaches the window as the registered TaskbarCreated
            // message, the same message the GTK tray posts when a real host comes back.
            for (const size_t count = ControlLines("TrayHostRestarted").size(); restarts < count; ++restarts)
                PostMessageW(window, taskbarCreated, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Atomic because the destructor writes it on the owning thread while Follow reads it on the
    // watch thread.
    std::atomic<bool> m_bStop{false};
    size_t m_MenuAnswersUsed = 0;
    std::thread m_Thread;
};
// Exists only while a recorded icon does; resetting it stops and joins the watch thread.
std::unique_ptr<CControlWatch> g_pControlWatch;

// --- The real tray, on the GTK thread -------------------------------------

const char kItemXml[] = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

// The dbusmenu interface as served by OnMenuCall and OnMenuProperty; the menu is flat, so
// GetLayout ignores its parentId and recursionDepth and always returns the whole tree.
const char kMenuXml[] = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
 </interface>
</node>)xml";

// Things to log once per run.
bool g_bNoHostLogged = false;
// Set once the first failed notification is logged, so a desktop without a notification daemon
// logs a single line per run.
bool g_bNoNotificationsLogged = false;

// Owns one icon on the GTK thread and is created, called and deleted only there. The bus path
// registers two objects and a name, then follows the watcher. The fallback path holds a
// GtkStatusIcon. m_bRegistered records that some host took the icon, so that a later take can be
// reported as a host restart.
class CGtkTray
{
public:
    CGtkTray(const NOTIFYICONDATAW& data, UINT taskbarCreated)
        : m_Window(data.hWnd), m_Callback(data.uCallbackMessage), m_Id(data.uID), m_TaskbarCreated(taskbarCreated),
          m_Title(Utf16ToUtf8(data.szTip)), m_IconResource(data.uIconResource)
    {
        GError* pError = nullptr;
        // Without a session bus nothing can be exported, so the XEmbed status icon is the only
        // path left.
        m_pBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &pError);
        if (!m_pBus) {
            PlatformLog(std::string("Tray: no session bus (") + (pError ? pError->message : "?") +
                "): the system tray it is");
            g_clear_error(&pError);
            UseStatusIcon();
            return;
        }
        ExportOnBus();
        // GDBus invokes exactly one of the two handlers soon after the watch starts. With no
        // watcher present that is OnWatcherVanished, which then switches to the status icon.
        m_WatchId = g_bus_watch_name_on_connection(m_pBus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            &CGtkTray::OnWatcherAppeared, &CGtkTray::OnWatcherVanished, this, nullptr);
    }
    ~CGtkTray()
    {
        // The watch is dropped first so that no appeared or vanished callback reaches the object
        // while it is being torn down.
        if (m_WatchId)
            g_bus_unwatch_name(m_WatchId);
        if (m_pBus) {
            if (m_ItemObject)
                g_dbus_connection_unregister_object(m_pBus, m_ItemObject);
            if (m_MenuObject)
                g_dbus_connection_unregister_object(m_pBus, m_MenuObject);
            if (!m_BusName.empty()) {
                // The name is released synchronously with a one-second limit, so the host drops
                // the item before the connection reference is let go; the reply is only discarded.
                GVariant* pReply = g_dbus_connection_call_sync(m_pBus, "org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                    g_variant_new("(s)", m_BusName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
                if (pReply)
                    g_variant_unref(pReply);
            }
            // Flushing sends the unregister and release messages before the last reference goes,
            // so hosts see the item disappear.
            g_dbus_connection_flush_sync(m_pBus, nullptr, nullptr);
            g_object_unref(m_pBus);
        }
        // A pending CheckForHost holds this pointer, so it must not fire after deletion;
        // CheckForHost zeroes m_CheckId itself once it has run.
        if (m_CheckId)
            g_source_remove(m_CheckId);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (m_pStatusIcon) {
            gtk_status_icon_set_visible(m_pStatusIcon, FALSE);
            g_object_unref(m_pStatusIcon);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void SetTitle(const std::string& title)
    {
        // Stored first because hosts answer the signals below by reading Title and ToolTip, which
        // OnItemProperty builds from m_Title.
        m_Title = title;
        if (m_ItemObject) {
            // Both signals carry no arguments and only prompt the host to re-read the properties.
            for (const char* pSignal : {"NewTitle", "NewToolTip"})
                g_dbus_connection_emit_signal(m_pBus, nullptr, kItemPath, "org.kde.StatusNotifierItem", pSignal,
                    nullptr, nullptr);
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (m_pStatusIcon) {
            gtk_status_icon_set_tooltip_text(m_pStatusIcon, m_Title.c_str());
            gtk_status_icon_set_title(m_pStatusIcon, m_Title.c_str());
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void SetMenu(const std::vector<STrayMenuItem>& items)
    {
        // Every change bumps the revision that GetLayout reports; LayoutUpdated with parent 0 says
        // the whole tree, from the root, must be fetched again.
        m_Menu = items;
        ++m_Revision;
        if (m_MenuObject) {
            g_dbus_connection_emit_signal(m_pBus, nullptr, kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated",
                g_variant_new("(ui)", m_Revision, 0), nullptr);
        }
    }

private:
    // The same message a Win32 window receives for a right click on its icon, so the window's own
    // handler then calls TrackTrayMenu.
    void PostRightClick() { PostMessageW(m_Window, m_Callback, m_Id, WM_RBUTTONUP); }

    // --- StatusNotifierItem --------------------------------------------
    void ExportOnBus()
    {
        // The vtables are static so they outlive the registrations; both interfaces leave property
        // writes unset because every property is read-only.
        static const GDBusInterfaceVTable itemTable = {&CGtkTray::OnItemCall, &CGtkTray::OnItemProperty, nullptr, {}};
        static const GDBusInterfaceVTable menuTable = {&CGtkTray::OnMenuCall, &CGtkTray::OnMenuProperty, nullptr, {}};
        GDBusNodeInfo* pItem = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
        GDBusNodeInfo* pMenu = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
        // The XML is a fixed string, so each node holds exactly the one interface that is
        // registered here.
        m_ItemObject = g_dbus_connection_register_object(
            m_pBus, kItemPath, pItem->interfaces[0], &itemTable, this, nullptr, nullptr);
        m_MenuObject = g_dbus_connection_register_object(
            m_pBus, kMenuPath, pMenu->interfaces[0], &menuTable, this, nullptr, nullptr);
        g_dbus_node_info_unref(pItem);
        g_dbus_node_info_unref(pMenu);
        // The name the hosts expect of an item.
        static int s_Count = 0;
        // Hosts recognise items by this prefix. For process 4242 the first tray asks for
        // "org.kde.StatusNotifierItem-4242-1", and s_Count keeps later trays in the same process
        // apart.
        const std::string name =
            "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++s_Count);
        GVariant* pReply = g_dbus_connection_call_sync(m_pBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (pReply) {
            guint32 result = 0;
            g_variant_get(pReply, "(u)", &result);
            // 1 is the primary-owner reply. Any other result, or no reply within two seconds,
            // leaves m_BusName empty, and RegisterWithWatcher falls back to the connection's
            // unique name.
            if (result == 1)
                m_BusName = name;
            g_variant_unref(pReply);
        }
    }

    void RegisterWithWatcher()
    {
        // The watcher is told which bus service hosts should query for the item's properties.
        const std::string service = m_BusName.empty() ? g_dbus_connection_get_unique_name(m_pBus) : m_BusName;
        g_dbus_connection_call(m_pBus, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
            "RegisterStatusNotifierItem", g_variant_new("(s)", service.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr,
            [](GObject* pSource, GAsyncResult* pResult, gpointer) {
                GError* pError = nullptr;
                GVariant* pReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(pSource), pResult, &pError);
                if (pReply)
                    g_variant_unref(pReply);
                if (pError) {
                    PlatformLog(std::string("Tray: the notifier watcher refused the icon: ") + pError->message);
                    g_error_free(pError);
                }
            },
            nullptr);
    }

    static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        // Once the fallback icon exists the tray stays with it, even if a watcher appears later.
        if (pThis->m_pStatusIcon)
            return;
        pThis->RegisterWithWatcher();
        // A host that comes back: the window hears of it as of a restarted taskbar.
        if (pThis->m_bRegistered)
            PostMessageW(pThis->m_Window, pThis->m_TaskbarCreated, 0, 0);
        // Set only after the check above, so the first appearance registers without posting
        // TaskbarCreated.
        pThis->m_bRegistered = true;
    }

    static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        // After a successful registration the bus item stays exported, and the next
        // OnWatcherAppeared registers it again and posts TaskbarCreated.
        if (pThis->m_bRegistered) {
            PlatformLog("Tray: the notifier watcher went away; the icon waits for it to come back");
            return;
        }
        // Reached when no watcher was ever seen, including the initial call when none runs; the
        // guard keeps a second vanish from creating another icon.
        if (!pThis->m_pStatusIcon)
            pThis->UseStatusIcon();
    }

    static GVariant* IconPixmaps(unsigned int resource)
    {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        // One pixmap per size the icon resource holds; a size whose pixels fail to load is
        // skipped, and if none load the array is empty.
        for (const int size : GetIconSizes(resource)) {
            SIconPixels pixels;
            if (!LoadIconPixels(resource, size, &pixels))
                continue;
            // ARGB32 in network byte order.
            std::vector<guchar> bytes;
            bytes.reserve(pixels.m_Argb.size() * 4);
            for (const std::uint32_t argb : pixels.m_Argb) {
                // Each pixel is written most significant byte first, for example 0xFF102030
                // becomes FF 10 20 30.
                for (int shift = 24; shift >= 0; shift -= 8)
                    bytes.push_back(static_cast<guchar>(argb >> shift));
            }
            g_variant_builder_add(&pixmaps, "(ii@ay)", pixels.m_Width, pixels.m_Height,
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
        }
        return g_variant_builder_end(&pixmaps);
    }

    // Every property is computed on each request from the current fields, so a host reading after
    // NewTitle sees the latest m_Title.
    static GVariant* OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
        const gchar* pProperty, GError**, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        const std::string property = pProperty;
        if (property == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (property == "Id")
            return g_variant_new_string("mirel-pond");
        if (property == "Title")
            return g_variant_new_string(pThis->m_Title.c_str());
        if (property == "Status")
            return g_variant_new_string("Active");
        if (property == "WindowId")
            return g_variant_new_int32(0);
        if (property == "IconName")
            return g_variant_new_string("");
        if (property == "IconPixmap")
            return IconPixmaps(pThis->m_IconResource);
        if (property == "ToolTip") {
            // The tooltip is (icon name, icon pixmaps, title, description): no icon of its own and
            // the title as its heading.
            return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                pThis->m_Title.c_str(), "");
        }
        if (property == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        if (property == "Menu")
            return g_variant_new_object_path(kMenuPath);
        return nullptr;
    }

    static void OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* pMethod,
        GVariant*, GDBusMethodInvocation* pInvocation, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        // Hosts without a menu of their own ask for ours; a left click does nothing.
        if (std::string(pMethod) == "ContextMenu")
            pThis->PostRightClick();
        // Every item method, including Activate, SecondaryActivate and Scroll, gets an empty reply
        // so the host's call does not time out.
        g_dbus_method_invocation_return_value(pInvocation, nullptr);
    }

    // --- dbusmenu ------------------------------------------------------
    // Separators have no command: they take their place in the menu as id.
    static gint32 MenuId(const STrayMenuItem& item, size_t index)
    {
        // Items [10 "Open", separator, 20 "Quit"] get ids 10, 2 and 20, since the separator at
        // index 1 takes 1 + 1. The root is always 0.
        return item.m_Id ? static_cast<gint32>(item.m_Id) : static_cast<gint32>(index + 1);
    }

    // Returns a new dictionary for the dbusmenu item with this id: the root gets only
    // children-display, a separator gets only its type, an id matching no item gets an empty
    // dictionary.
    GVariant* ItemProperties(gint32 id) const
    {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        if (id == 0) {
            g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
            return g_variant_builder_end(&properties);
        }
        for (size_t i = 0; i < m_Menu.size(); ++i) {
            const STrayMenuItem& item = m_Menu[i];
            if (MenuId(item, i) != id)
                continue;
            if (item.m_Id == 0) {
                g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
                break;
            }
            // "_" marks a mnemonic there.
            std::string label;
            for (const char c : Utf16ToUtf8(item.m_Text))
                label += c == '_' ? std::string("__") : std::string(1, c);
            g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(label.c_str()));
            g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(!item.m_bGrey));
            if (item.m_bCheckBox) {
                g_variant_builder_add(&properties, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
                // The bool becomes 1 for checked and 0 for unchecked, the values dbusmenu uses for
                // a checkmark's state.
                g_variant_builder_add(&properties, "{sv}", "toggle-state", g_variant_new_int32(item.m_bChecked));
            }
            break;
        }
        return g_variant_builder_end(&properties);
    }

    // Builds the root (id 0) with every item as a direct child in menu order; each child's own
    // child list is empty, so the tree is one level deep.
    GVariant* Layout() const
    {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        for (size_t i = 0; i < m_Menu.size(); ++i) {
            const gint32 id = MenuId(m_Menu[i], i);
            g_variant_builder_add(&children, "v",
                g_variant_new("(i@a{sv}@av)", id, ItemProperties(id),
                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
        }
        return g_variant_new("(i@a{sv}@av)", 0, ItemProperties(0), g_variant_builder_end(&children));
    }

    void OnMenuEvent(gint32 id, const std::string& event)
    {
        // Hover and other events are ignored. A click on a separator or a grey item posts nothing,
        // as in the GTK pop-up where such items cannot be activated.
        if (event != "clicked")
            return;
        for (const STrayMenuItem& item : m_Menu) {
            if (item.m_Id != 0 && static_cast<gint32>(item.m_Id) == id && !item.m_bGrey)
                PostMessageW(m_Window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        }
    }

    static GVariant* OnMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
        const gchar* pProperty, GError**, gpointer)
    {
        const std::string property = pProperty;
        // Version 3 of the dbusmenu protocol, the one whose methods kMenuXml lists.
        if (property == "Version")
            return g_variant_new_uint32(3);
        if (property == "TextDirection")
            return g_variant_new_string("ltr");
        if (property == "Status")
            return g_variant_new_string("normal");
        if (property == "IconThemePath")
            return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }

    static void OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* pMethod,
        GVariant* pParameters, GDBusMethodInvocation* pInvocation, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        const std::string method = pMethod;
        if (method == "GetLayout") {
            g_dbus_method_invocation_return_value(
                pInvocation, g_variant_new("(u@(ia{sv}av))", pThis->m_Revision, pThis->Layout()));
        } else if (method == "GetGroupProperties") {
            GVariantIter* pIds = nullptr;
            // The requested property names are not read, and each id gets its full dictionary from
            // ItemProperties.
            g_variant_get(pParameters, "(ai@as)", &pIds, nullptr);
            GVariantBuilder result;
            g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
            gint32 id = 0;
            while (g_variant_iter_next(pIds, "i", &id))
                g_variant_builder_add(&result, "(i@a{sv})", id, pThis->ItemProperties(id));
            g_variant_iter_free(pIds);
            g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
        } else if (method == "GetProperty") {
            gint32 id = 0;
            const gchar* pName = nullptr;
            g_variant_get(pParameters, "(i&s)", &id, &pName);
            GVariant* pProperties = pThis->ItemProperties(id);
            GVariant* pValue = g_variant_lookup_value(pProperties, pName, nullptr);
            // Sinking and then unreffing frees the floating dictionary; pValue was taken out of it
            // first and holds its own reference.
            g_variant_unref(g_variant_ref_sink(pProperties));
            if (pValue)
                g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(v)", pValue));
            else
                g_dbus_method_invocation_return_dbus_error(pInvocation, "com.canonical.dbusmenu.Error", "no such property");
            // The reference from the lookup is dropped once the reply has been built around the
            // value.
            if (pValue)
                g_variant_unref(pValue);
        } else if (method == "Event") {
            gint32 id = 0;
            const gchar* pEvent = nullptr;
            // The event's data and timestamp are not read.
            g_variant_get(pParameters, "(i&svu)", &id, &pEvent, nullptr, nullptr);
            pThis->OnMenuEvent(id, pEvent);
            g_dbus_method_invocation_return_value(pInvocation, nullptr);
        } else if (method == "EventGroup") {
            GVariantIter* pEvents = nullptr;
            g_variant_get(pParameters, "(a(isvu))", &pEvents);
            gint32 id = 0;
            const gchar* pEvent = nullptr;
            while (g_variant_iter_next(pEvents, "(i&svu)", &id, &pEvent, nullptr, nullptr))
                pThis->OnMenuEvent(id, pEvent);
            g_variant_iter_free(pEvents);
            // An empty idErrors reports every event in the group as accepted, whatever its id.
            g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        } else if (method == "AboutToShow") {
            // FALSE means no update is needed before showing, because SetMenu already signals
            // every layout change.
            g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(b)", FALSE));
        } else if (method == "AboutToShowGroup") {
            g_dbus_method_invocation_return_value(pInvocation,
                g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        } else {
            g_dbus_method_invocation_return_dbus_error(pInvocation, "org.freedesktop.DBus.Error.UnknownMethod", pMethod);
        }
    }

    // --- XEmbed system tray --------------------------------------------
    void UseStatusIcon()
    {
        // GtkStatusIcon is deprecated in GTK 3, so the deprecation warnings are silenced around
        // its use.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        SIconPixels pixels;
        GdkPixbuf* pPixbuf = nullptr;
        // The pixbuf is loaded at 48 pixels; the status icon keeps its own reference, so the local
        // one is dropped. If the resource has no pixels, a themed image icon is shown instead.
        if (LoadIconPixels(m_IconResource, kStatusIconSize, &pixels)) {
            pPixbuf = MakeIconPixbuf(pixels);
            m_pStatusIcon = gtk_status_icon_new_from_pixbuf(pPixbuf);
            g_object_unref(pPixbuf);
        } else {
            m_pStatusIcon = gtk_status_icon_new_from_icon_name("image-x-generic");
        }
        gtk_status_icon_set_name(m_pStatusIcon, "mirel-pond");
        // Routes the tooltip and title through SetTitle, which now finds m_pStatusIcon set.
        SetTitle(m_Title);
        g_signal_connect(m_pStatusIcon, "popup-menu", G_CALLBACK(&CGtkTray::OnStatusIconPopup), this);
        // Embedding is the XEmbed counterpart of the watcher taking the bus item.
        g_signal_connect(m_pStatusIcon, "notify::embedded", G_CALLBACK(&CGtkTray::OnEmbeddedChanged), this);
        G_GNUC_END_IGNORE_DEPRECATIONS
        m_CheckId = g_timeout_add_seconds(kNoHostCheckSeconds, &CGtkTray::CheckForHost, this);
    }

    static void OnStatusIconPopup(GtkStatusIcon*, guint, guint, gpointer pData)
    {
        // The GTK right-click signal is passed on like a bus ContextMenu call, so the window
        // builds the menu either way.
        static_cast<CGtkTray*>(pData)->PostRightClick();
    }

    static void OnEmbeddedChanged(GtkStatusIcon* pIcon, GParamSpec*, gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const bool embedded = gtk_status_icon_is_embedded(pIcon);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!embedded)
            return;
        // The first embed only marks the icon as taken. A later embed, after the tray was lost and
        // came back, posts TaskbarCreated to the window.
        if (pThis->m_bRegistered)
            PostMessageW(pThis->m_Window, pThis->m_TaskbarCreated, 0, 0);
        pThis->m_bRegistered = true;
    }

    static gboolean CheckForHost(gpointer pData)
    {
        auto* pThis = static_cast<CGtkTray*>(pData);
        // Cleared first because returning G_SOURCE_REMOVE ends the source, and the destructor must
        // not remove it again.
        pThis->m_CheckId = 0;
        // g_bNoHostLogged is file-wide, so at most one such line is logged per run whatever the
        // number of trays.
        if (!pThis->m_bRegistered && !g_bNoHostLogged) {
            g_bNoHostLogged = true;
            PlatformLog("Tray: there is no tray host (no notifier watcher, no system tray): the icon waits for one");
        }
        return G_SOURCE_REMOVE;
    }

    // The icon's window and the callback message and id it gave to NIM_ADD, kept for posting
    // clicks back.
    HWND m_Window;
    UINT m_Callback;
    UINT m_Id;
    UINT m_TaskbarCreated;
    std::string m_Title;
    unsigned int m_IconResource;
    // Null when there is no session bus; then only the status icon fields are used.
    GDBusConnection* m_pBus = nullptr;
    // Registration ids, 0 when not registered; the destructor unregisters only non-zero ones.
    guint m_ItemObject = 0;
    guint m_MenuObject = 0;
    guint m_WatchId = 0;
    guint m_CheckId = 0;
    // Set only when RequestName made this connection the primary owner; the destructor releases it
    // only then.
    std::string m_BusName;
    // A host took the icon once: the next time it does, it came back.
    bool m_bRegistered = false;
    GtkStatusIcon* m_pStatusIcon = nullptr;
    // The last list given to SetMenu, which GetLayout, the property methods and OnMenuEvent read.
    std::vector<STrayMenuItem> m_Menu;
    // Starts at 1, and SetMenu increments it before each LayoutUpdated.
    guint32 m_Revision = 1;
};
// Accessed only on the GTK thread, inside work queued by PostToGtk.
CGtkTray* g_pGtkTray = nullptr;

// --- The pop-up menu, on the GTK thread -----------------------------------

struct SPopup
{
    HWND m_Window = nullptr;
    // The command id of the activated item, 0 while nothing has been chosen.
    UINT m_Chosen = 0;
    GtkWidget* m_pMenu = nullptr;
};

// Runs once per queued call: it posts the choice (0 when the menu was dismissed), then destroys
// the menu and frees the state it shares with the item handlers.
gboolean FinishPopup(gpointer pData)
{
    auto* pPopup = static_cast<SPopup*>(pData);
    PostMessageW(pPopup->m_Window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(pPopup->m_Chosen), 0), 0);
    gtk_widget_destroy(pPopup->m_pMenu);
    delete pPopup;
    return G_SOURCE_REMOVE;
}

void ShowPopup(HWND window, const std::vector<STrayMenuItem>& items)
{
    // Freed by FinishPopup, which is queued either by "deactivate" or by the visibility check at
    // the end.
    auto* pPopup = new SPopup;
    pPopup->m_Window = window;
    pPopup->m_pMenu = gtk_menu_new();
    for (const STrayMenuItem& item : items) {
        GtkWidget* pItem = nullptr;
        // Separators get no command and no activate handler, so choosing one is impossible.
        if (item.m_Id == 0) {
            pItem = gtk_separator_menu_item_new();
        } else {
            const std::string text = Utf16ToUtf8(item.m_Text);
            if (item.m_bCheckBox) {
                pItem = gtk_check_menu_item_new_with_label(text.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(pItem), item.m_bChecked);
            } else {
                pItem = gtk_menu_item_new_with_label(text.c_str());
            }
            gtk_widget_set_sensitive(pItem, !item.m_bGrey);
            // The command id travels on the widget itself, so one shared handler can read it from
            // whichever item was activated.
            g_object_set_data(G_OBJECT(pItem), "mirel-command", GUINT_TO_POINTER(item.m_Id));
            g_signal_connect(pItem, "activate", G_CALLBACK(+[](GtkMenuItem* pActivated, gpointer pData) {
                static_cast<SPopup*>(pData)->m_Chosen =
                    GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(pActivated), "mirel-command"));
            }),
                pPopup);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(pPopup->m_pMenu), pItem);
    }
    gtk_widget_show_all(pPopup->m_pMenu);
    // The item's "activate" comes right after the menu's "deactivate": the
    // choice is read once both are through.
    g_signal_connect(pPopup->m_pMenu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer pData) {
        // Deferred to idle so that the item's activate, which follows deactivate, has set m_Chosen
        // before FinishPopup reads it.
        g_idle_add(FinishPopup, pData);
    }),
        pPopup);

    // At the pointer, the menu's right edge there (it flips where the screen ends).
    GdkDisplay* pDisplay = gdk_display_get_default();
    // The pointer position is taken at the time the menu is shown; the one-pixel rectangle at that
    // spot is the anchor.
    GdkDevice* pPointer = gdk_seat_get_pointer(gdk_display_get_default_seat(pDisplay));
    GdkScreen* pScreen = nullptr;
    GdkRectangle at{0, 0, 1, 1};
    gdk_device_get_position(pPointer, &pScreen, &at.x, &at.y);
    // A pointer position without a screen falls back to the default screen, whose root window then
    // serves as the rectangle's window.
    if (!pScreen)
        pScreen = gdk_display_get_default_screen(pDisplay);
    GdkWindow* pRoot = gdk_screen_get_root_window(pScreen);
    // The click happened in another program (or on the bus): the menu's grab
    // takes the pointer from an event made for it.
    GdkEvent* pTrigger = gdk_event_new(GDK_BUTTON_RELEASE);
    // The extra reference balances the one gdk_event_free drops on the event's window.
    pTrigger->button.window = GDK_WINDOW(g_object_ref(pRoot));
    pTrigger->button.send_event = TRUE;
    pTrigger->button.time = GDK_CURRENT_TIME;
    pTrigger->button.x = pTrigger->button.x_root = at.x;
    pTrigger->button.y = pTrigger->button.y_root = at.y;
    // Button 3 is the right button; the release happens at the current time, from the root's
    // origin, at the pointer.
    pTrigger->button.button = 3;
    gdk_event_set_device(pTrigger, pPointer);
    gtk_menu_popup_at_rect(
        GTK_MENU(pPopup->m_pMenu), pRoot, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_EAST, pTrigger);
    gdk_event_free(pTrigger);
    // No grab (another program holds the pointer): the menu counts as dismissed.
    if (!gtk_widget_get_visible(pPopup->m_pMenu))
        g_idle_add(FinishPopup, pPopup);
}

void ShowBalloon(const std::string& title, const std::string& text, UINT milliseconds)
{
    static bool s_bInitialised = false;
    if (!s_bInitialised)
        s_bInitialised = notify_init("mirel-pond");
    NotifyNotification* pNotice = notify_notification_new(title.c_str(), text.c_str(), "dialog-information");
    // The caller's timeout in milliseconds is passed as is.
    notify_notification_set_timeout(pNotice, static_cast<gint>(milliseconds));
    GError* pError = nullptr;
    // A failed show is logged the first time only; later failures pass silently.
    if (!notify_notification_show(pNotice, &pError) && !g_bNoNotificationsLogged) {
        g_bNoNotificationsLogged = true;
        PlatformLog(std::string("Tray: no desktop notifications: ") + (pError ? pError->message : "?"));
    }
    g_clear_error(&pError);
    g_object_unref(pNotice);
}

// Win32 keeps this many characters, the terminator included.
WString Cut(const WString& text, size_t capacity)
{
    // For a 128-character field this keeps at most 127 characters; shorter text is returned
    // unchanged.
    return text.substr(0, std::min(text.size(), capacity - 1));
}
} // namespace

// Accepts NIM_ADD, NIM_MODIFY and NIM_DELETE for one icon at a time and returns FALSE for any
// other message. It also returns FALSE for null data, a second add, or a modify or delete with no
// icon added. On the GTK path the icon is built after this returns TRUE, so a TRUE result does not
// mean an icon is shown.
BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* pData)
{
    if (!pData)
        return FALSE;
    // The tip is cut once, before the message is checked, and is used by both the add and the tip
    // modify.
    const WString tip = Cut(pData->szTip, 128);
    if (message == NIM_ADD) {
        // A second add without a delete fails, as Win32 does for an icon already present.
        if (g_Icon.m_bAdded)
            return FALSE;
        if (!g_Icon.m_TaskbarCreated)
            g_Icon.m_TaskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
        if (IsRecording()) {
            // The recorded add line carries the tip and the icon resource; the watch created next
            // takes the window, callback and id that replayed clicks are posted with.
            Record("TrayAdd\t" + OneLine(Utf16ToUtf8(tip)) + '\t' + std::to_string(pData->uIconResource));
            g_pControlWatch = std::make_unique<CControlWatch>(
                pData->hWnd, pData->uCallbackMessage, pData->uID, g_Icon.m_TaskbarCreated);
        } else {
            // Without a GTK thread nothing is recorded as added, so later modify and delete calls
            // return FALSE.
            if (!StartGtkThread()) {
                PlatformLog("Tray: no GTK, no icon");
                return FALSE;
            }
            // The data is copied by value into the posted work so it does not depend on the
            // caller's structure after the call returns.
            NOTIFYICONDATAW data = *pData;
            data.szTip = tip;
            const UINT taskbarCreated = g_Icon.m_TaskbarCreated;
            PostToGtk([data, taskbarCreated] { g_pGtkTray = new CGtkTray(data, taskbarCreated); });
        }
        g_Icon.m_bAdded = true;
        g_Icon.m_Data = *pData;
        return TRUE;
    }
    if (!g_Icon.m_bAdded)
        return FALSE;
    if (message == NIM_MODIFY) {
        // Only NIF_INFO and NIF_TIP are acted on. Title and text are cut to 63 and 255 characters,
        // and the timeout is passed through unchanged.
        if (pData->uFlags & NIF_INFO) {
            const std::string title = Utf16ToUtf8(Cut(pData->szInfoTitle, 64));
            const std::string text = Utf16ToUtf8(Cut(pData->szInfo, 256));
            const UINT milliseconds = pData->uTimeout;
            if (IsRecording())
                Record("TrayBalloon\t" + OneLine(title) + '\t' + OneLine(text) + '\t' + std::to_string(milliseconds));
            else
                PostToGtk([title, text, milliseconds] { ShowBalloon(title, text, milliseconds); });
        }
        if (pData->uFlags & NIF_TIP) {
            // The tip was cut to 127 characters before this point.
            const std::string title = Utf16ToUtf8(tip);
            if (IsRecording()) {
                Record("TrayModify\t" + OneLine(title));
            } else {
                PostToGtk([title] {
                    // The tray may not exist yet or any more when the posted work runs, so the
                    // work checks for it.
                    if (g_pGtkTray)
                        g_pGtkTray->SetTitle(title);
                });
            }
        }
        return TRUE;
    }
    if (message == NIM_DELETE) {
        // The flag is cleared at once, so the next NIM_ADD can proceed even before the GTK thread
        // has deleted the old tray.
        g_Icon.m_bAdded = false;
        if (IsRecording()) {
            Record("TrayDelete");
            // Resetting the watch stops and joins its polling thread before the call returns.
            g_pControlWatch.reset();
        } else {
            PostToGtk([] {
                delete g_pGtkTray;
                g_pGtkTray = nullptr;
            });
        }
        return TRUE;
    }
    return FALSE;
}

void SetTrayMenu(const std::vector<STrayMenuItem>& items)
{
    // The menu is only kept by the bus-exported dbusmenu; recording mode and a missing icon have
    // nothing to update.
    if (IsRecording() || !g_Icon.m_bAdded)
        return;
    PostToGtk([items] {
        if (g_pGtkTray)
            g_pGtkTray->SetMenu(items);
    });
}

void TrackTrayMenu(HWND window, const std::vector<STrayMenuItem>& items)
{
    if (IsRecording()) {
        std::string line = "TrayMenu";
        for (const STrayMenuItem& item : items)
            line += '\t' + MenuItemText(item);
        Record(line);
        // A recorded menu's answer comes from the next unused TrayMenu line; with no watch it is
        // 0, which the window takes as dismissed.
        UINT chosen = g_pControlWatch ? g_pControlWatch->TakeMenuAnswer() : 0;
        // As with the real menu, a grey item (or one not there) cannot be chosen.
        const bool available = std::any_of(items.begin(), items.end(),
            [chosen](const STrayMenuItem& item) { return item.m_Id != 0 && item.m_Id == chosen && !item.m_bGrey; });
        // Items [5 "Open", 6 "Exit" grey] with answer 6 post WM_COMMAND 0, as does an answer of 9
        // that no item has.
        if (!available)
            chosen = 0;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
        return;
    }
    if (!StartGtkThread()) {
        // Without GTK the menu counts as dismissed at once, so the window still gets a WM_COMMAND
        // reply.
        PostMessageW(window, WM_COMMAND, 0, 0);
        return;
    }
    // The dbusmenu layout is refreshed first, so a bus host's own menu and the GTK pop-up show the
    // same items.
    SetTrayMenu(items);
    PostToGtk([window, items] { ShowPopup(window, items); });
}

void ShutdownTray()
{
    // Stops any recording watch; in recording mode this is all the call does.
    g_pControlWatch.reset();
    if (g_Icon.m_bAdded && !IsRecording()) {
        // Cleared before posting the deletion, as NIM_DELETE does.
        g_Icon.m_bAdded = false;
        PostToGtk([] {
            delete g_pGtkTray;
            g_pGtkTray = nullptr;
        });
    }
}
