// A stand-in tray host on the session bus for the tray tests: the
// StatusNotifierWatcher and/or the desktop notification service.
//
//   mirel-test-tray-host [--watcher] [--notifications] <command file>
//
// Prints what happens, one line each (line-buffered): "ready", "registered
// <service>", "item <properties>", "notify <summary>|<body>|<timeout>",
// "layout <items>", "called <method>". Follows the command file (every 50 ms,
// each line once): "contextmenu" (ContextMenu on the item), "click <id>" (a
// dbusmenu "clicked" event), "layout" (the menu as the item exports it).
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Introspection data for the tray watcher. Export registers only the first interface of this node.
// Calls to it go to OnWatcherCall, and reads of its three properties go to OnWatcherProperty.
const char kWatcherXml[] = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
</node>)xml";

// The Notify arguments come in this order: application name, replaced id, icon, summary, body,
// actions, hints and timeout. OnNotificationsCall unpacks them with a format string in the same
// order, so the two must change together.
const char kNotificationsXml[] = R"xml(<node>
 <interface name="org.freedesktop.Notifications">
  <method name="Notify">
   <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
   <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
   <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
 </interface>
</node>)xml";

GDBusConnection* g_pBus = nullptr;
// The bus name of the registered item. It stays empty until RegisterStatusNotifierItem arrives,
// and every call to the item is addressed to it.
std::string g_Item;
std::string g_CommandFile;
// How many lines of the command file have already been handled. The file is read whole on each
// tick, so lines appended later run once. If the file shrinks, nothing runs until it grows past
// this count.
size_t g_CommandsDone = 0;

// Makes a blocking call to the registered item with a 5 s timeout. On failure it prints "error
// <method>: <message>" and returns null; otherwise the caller must unref the reply.
GVariant* Call(const std::string& path, const char* pInterface, const char* pMethod, GVariant* pArguments)
{
    GError* pError = nullptr;
    GVariant* pReply = g_dbus_connection_call_sync(g_pBus, g_Item.c_str(), path.c_str(), pInterface, pMethod,
        pArguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &pError);
    if (!pReply) {
        std::printf("error %s: %s\n", pMethod, pError->message);
        g_error_free(pError);
    }
    return pReply;
}

// Reads one StatusNotifierItem property through Properties.Get and unwraps the "(v)" reply. It
// returns the inner value, which the caller must unref, or null if the call failed.
GVariant* ItemProperty(const char* pName)
{
    GVariant* pReply = Call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", pName));
    if (!pReply)
        return nullptr;
    GVariant* pValue = nullptr;
    g_variant_get(pReply, "(v)", &pValue);
    g_variant_unref(pReply);
    return pValue;
}

// Gives "?" when the property is missing or is not a string, so the printed line keeps every
// field.
std::string StringProperty(const char* pName)
{
    GVariant* pValue = ItemProperty(pName);
    std::string text = pValue && g_variant_is_of_type(pValue, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(pValue, nullptr)
                           : std::string("?");
    if (pValue)
        g_variant_unref(pValue);
    return text;
}

void PrintItem()
{
    std::string line = "item Id=" + StringProperty("Id") + " Category=" + StringProperty("Category") +
                       " Title=" + StringProperty("Title");
    // ToolTip has the shape (icon name, pixmaps, title, text), and only the title is printed. The
    // &s pointer borrows from pTip, so it is appended before the unref.
    if (GVariant* pTip = ItemProperty("ToolTip")) {
        const gchar* pTitle = nullptr;
        g_variant_get(pTip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &pTitle, nullptr);
        line += std::string(" ToolTip=") + pTitle;
        g_variant_unref(pTip);
    }
    line += " Icons=";
    // Each pixmap prints as WxH, comma-separated, for example "16x16,32x32". "(short)" is added
    // when the byte count is not width*height*4; for a 16x16 icon that is 1024 bytes.
    if (GVariant* pIcons = ItemProperty("IconPixmap")) {
        GVariantIter iter;
        g_variant_iter_init(&iter, pIcons);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* pBytes = nullptr;
        bool first = true;
        while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &pBytes)) {
            line += (first ? "" : ",") + std::to_string(width) + "x" + std::to_string(height);
            // Every pixel there: 4 bytes.
            if (g_variant_n_children(pBytes) != static_cast<gsize>(width * height * 4))
                line += "(short)";
            first = false;
            g_variant_unref(pBytes);
        }
        g_variant_unref(pIcons);
    }
    if (GVariant* pMenu = ItemProperty("Menu")) {
        line += std::string(" Menu=") + g_variant_get_string(pMenu, nullptr);
        g_variant_unref(pMenu);
    }
    std::printf("%s\n", line.c_str());
}

// Asks for the whole tree (parent 0, depth -1, no property filter). The reply is (revision, (id,
// properties, children)). Only the root's direct children are printed, for example "layout 1:Open
// 2:Mute:checked - 3:Quit:grey".
void PrintLayout()
{
    GVariant* pReply = Call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!pReply)
        return;
    GVariant* pRoot = g_variant_get_child_value(pReply, 1);
    GVariant* pChildren = g_variant_get_child_value(pRoot, 2);
    std::string line = "layout";
    for (gsize i = 0; i < g_variant_n_children(pChildren); ++i) {
        GVariant* pBoxed = g_variant_get_child_value(pChildren, i);
        GVariant* pChild = g_variant_get_variant(pBoxed);
        gint32 id = 0;
        GVariant* pProperties = nullptr;
        g_variant_get(pChild, "(i@a{sv}@av)", &id, &pProperties, nullptr);
        const gchar* pType = nullptr;
        // Any item that has a "type" property prints as "-", whatever its label.
        if (g_variant_lookup(pProperties, "type", "&s", &pType)) {
            line += " -";
        } else {
            const gchar* pLabel = "";
            gboolean enabled = TRUE;
            gint32 toggle = -1;
            g_variant_lookup(pProperties, "label", "&s", &pLabel);
            g_variant_lookup(pProperties, "enabled", "b", &enabled);
            // The default of -1 means no toggle suffix is printed. 1 prints ":checked" and 0
            // prints ":unchecked".
            g_variant_lookup(pProperties, "toggle-state", "i", &toggle);
            line += " " + std::to_string(id) + ":" + pLabel + (enabled ? "" : ":grey") +
                    (toggle == 1 ? ":checked" : toggle == 0 ? ":unchecked" : "");
        }
        g_variant_unref(pProperties);
        g_variant_unref(pChild);
        g_variant_unref(pBoxed);
    }
    g_variant_unref(pChildren);
    g_variant_unref(pRoot);
    g_variant_unref(pReply);
    std::printf("%s\n", line.c_str());
}

// Runs every 50 ms and returns G_SOURCE_CONTINUE, so the file is followed for as long as the loop
// runs.
gboolean FollowCommands(gpointer)
{
    std::ifstream in(g_CommandFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (; g_CommandsDone < lines.size(); ++g_CommandsDone) {
        const std::string& command = lines[g_CommandsDone];
        // The line still counts as done after this error, so a command given before registration
        // is never retried.
        if (g_Item.empty()) {
            std::printf("error no item for %s\n", command.c_str());
            continue;
        }
        GVariant* pReply = nullptr;
        if (command == "contextmenu") {
            // Asks the item to open its context menu at screen position (1270, 10).
            pReply = Call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 1270, 10));
        } else if (command.rfind("click ", 0) == 0) {
            const int id = std::stoi(command.substr(6));
            // The event arguments are item id, "clicked", an int32 0 as data, and timestamp 0. For
            // example, "click 3" clicks item 3.
            pReply = Call("/MenuBar", "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        } else if (command == "layout") {
            // Prints its own line and leaves pReply null, so no "called" line follows. Commands
            // that match no case are skipped without output.
            PrintLayout();
        }
        if (pReply) {
            std::printf("called %s\n", command.c_str());
            g_variant_unref(pReply);
        }
    }
    return G_SOURCE_CONTINUE;
}

// Only item registration is recorded, and a later registration replaces the earlier item. Other
// methods, such as RegisterStatusNotifierHost, get an empty reply.
void OnWatcherCall(GDBusConnection*, const gchar* pSender, const gchar*, const gchar*, const gchar* pMethod,
    GVariant* pParameters, GDBusMethodInvocation* pInvocation, gpointer)
{
    if (std::string(pMethod) == "RegisterStatusNotifierItem") {
        const gchar* pService = nullptr;
        g_variant_get(pParameters, "(&s)", &pService);
        // A path instead of a name means the caller's own name.
        g_Item = pService[0] == '/' ? pSender : pService;
        // The reply is sent before PrintItem makes its blocking Get calls to the item.
        g_dbus_method_invocation_return_value(pInvocation, nullptr);
        std::printf("registered %s\n", g_Item.c_str());
        PrintItem();
        return;
    }
    g_dbus_method_invocation_return_value(pInvocation, nullptr);
}

// RegisteredStatusNotifierItems is empty until an item registers, then holds that one name. A host
// is always reported as registered, and ProtocolVersion reads 0.
GVariant* OnWatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* pProperty,
    GError**, gpointer)
{
    const std::string property = pProperty;
    if (property == "RegisteredStatusNotifierItems") {
        const gchar* items[] = {g_Item.c_str(), nullptr};
        // A length of 0 gives an empty array even though the array holds a pointer to the empty
        // name.
        return g_variant_new_strv(items, g_Item.empty() ? 0 : 1);
    }
    if (property == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
}

// Every Notify is answered with id 1. Capabilities list only "body". CloseNotification gets an
// empty reply.
void OnNotificationsCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* pMethod,
    GVariant* pParameters, GDBusMethodInvocation* pInvocation, gpointer)
{
    const std::string method = pMethod;
    if (method == "Notify") {
        const gchar* pSummary = nullptr;
        const gchar* pBody = nullptr;
        gint32 timeout = 0;
        g_variant_get(pParameters, "(&su&s&s&s@as@a{sv}i)", nullptr, nullptr, nullptr, &pSummary, &pBody, nullptr,
            nullptr, &timeout);
        // Prints, for example, "notify Saved|File written|5000". A timeout of -1 prints as -1.
        std::printf("notify %s|%s|%d\n", pSummary, pBody, timeout);
        g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(u)", 1u));
    } else if (method == "GetCapabilities") {
        const gchar* capabilities[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(^as)", capabilities));
    } else if (method == "GetServerInformation") {
        g_dbus_method_invocation_return_value(pInvocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(pInvocation, nullptr);
    }
}

// The object is registered before its name is requested, so calls that arrive as soon as the name
// appears find it. Flag 4 asks D-Bus not to queue the request, and a result of 1 means this
// process is the primary owner. Any other result, or a failed call, prints an error, and the
// program keeps running.
void Export(const char* pXml, const char* pPath, const char* pName, const GDBusInterfaceVTable* pTable)
{
    GDBusNodeInfo* pInfo = g_dbus_node_info_new_for_xml(pXml, nullptr);
    // No user data or free function is passed. The vtable pointer must stay valid for the whole
    // run, which is why main keeps the tables static.
    g_dbus_connection_register_object(g_pBus, pPath, pInfo->interfaces[0], pTable, nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(pInfo);
    GVariant* pReply = g_dbus_connection_call_sync(g_pBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", pName, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 result = 0;
    if (pReply) {
        g_variant_get(pReply, "(u)", &result);
        g_variant_unref(pReply);
    }
    if (result != 1)
        std::printf("error cannot own %s\n", pName);
}
} // namespace

int main(int argc, char** argv)
{
    // Line buffering sends each event line through a pipe as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool watcher = false;
    bool notifications = false;
    // Any argument that is not a flag is taken as the command file, and the last one wins.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--watcher")
            watcher = true;
        else if (argument == "--notifications")
            notifications = true;
        else
            g_CommandFile = argument;
    }
    g_pBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!g_pBus) {
        std::printf("error no session bus\n");
        return 1;
    }
    static const GDBusInterfaceVTable watcherTable = {OnWatcherCall, OnWatcherProperty, nullptr, {}};
    static const GDBusInterfaceVTable notificationsTable = {OnNotificationsCall, nullptr, nullptr, {}};
    if (watcher)
        Export(kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", &watcherTable);
    if (notifications)
        Export(kNotificationsXml, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", &notificationsTable);
    // The first tick can only fire once the loop below runs, which is after "ready" has been
    // printed.
    g_timeout_add(50, FollowCommands, nullptr);
    std::printf("ready\n");
    // The loop is never quit, so the process runs until it is killed.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 0;
}
