/*
 * Shows message boxes and the crash-report question on one GTK thread of their own, or writes them
 * as lines of a record file when MIREL_UI_BACKEND is "record". CGtkThread is created on first use
 * under a mutex, and its constructor waits until gtk_init_check has returned, so IsReady is
 * already settled when a caller gets the instance. A caller fills a CUiRequest subclass, queues a
 * GSourceFunc with RunOnGtkThread, and blocks on the request until that function calls Finish on
 * the GTK thread. ShutdownUi ends the tray first, then quits the loop and joins the thread; later
 * requests get their fallback answers.
 */
#include "ui.h"

#include "UiThread.h"
#include "X11Connection.h"
#include "crash.h"
#include "diag.h"
#include "paths.h"
#include "wstr.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{
// Atomic because SetUiThreadHook may store it on one thread while the GTK thread or a box-showing
// thread loads it.
std::atomic<void (*)(bool)> g_pUiThreadHook{nullptr};

void CallUiThreadHook(bool showingBox)
{
    if (void (*pHook)(bool) = g_pUiThreadHook.load())
        pHook(showingBox);
}

// The GTK thread: started on first use, runs the GTK main loop until
// ShutdownUi. Other threads hand it work through its main context.
class CGtkThread
{
public:
    // Null after shut-down; started on first call otherwise.
    static CGtkThread* Get(bool start)
    {
        std::lock_guard<std::mutex> lock(s_InstanceMutex);
        // s_bShutDown keeps a thread from being started again after Shutdown, so a box asked for
        // then gets the caller's fallback rather than a new GTK thread.
        if (!s_pInstance && start && !s_bShutDown)
            s_pInstance = new CGtkThread;
        return s_pInstance;
    }
    static void Shutdown()
    {
        // The instance is taken out under the lock but deleted after it is released, because the
        // destructor joins the thread; holding s_InstanceMutex through that join would stall every
        // caller of Get until the loop ended.
        CGtkThread* pThread = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_InstanceMutex);
            pThread = s_pInstance;
            s_pInstance = nullptr;
            s_bShutDown = true;
        }
        delete pThread;
    }
    bool IsReady() const { return m_bReady; }
    bool IsThisThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

private:
    CGtkThread()
    {
        // The lock is held before the thread starts and the wait checks m_bStarted under it, so
        // the wait returns correctly whether Run finishes its set-up before or after the wait
        // begins.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Thread = std::thread([this] {
            const CThreadSignalStack signalStack;
            Run();
        });
        // The caller blocks until gtk_init_check has returned on the new thread, so m_bReady is
        // final by the time Get hands this instance out.
        m_Started.wait(lock, [this] { return m_bStarted; });
    }
    ~CGtkThread()
    {
        // Quit is queued only when GTK started. When init failed, Run has already returned and the
        // join does not wait; without the quit, gtk_main would never return and the join would
        // hang.
        if (m_bReady)
            RunOnGtkThread(Quit, nullptr);
        m_Thread.join();
    }
    // Dispatched from the idle queue on the GTK thread; gtk_main_quit makes gtk_main in Run
    // return.
    static gboolean Quit(gpointer)
    {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    void Run()
    {
        // GTK's warnings go to the log: a normal run writes nothing to the terminal.
        g_log_set_default_handler(
            [](const gchar* pDomain, GLogLevelFlags level, const gchar* pMessage, gpointer) {
                // Debug and info messages are dropped; the four levels named here go to
                // PlatformLog with their domain, or "GLib" when there is none.
                if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE))
                    PlatformLog(std::string(pDomain ? pDomain : "GLib") + ": " + (pMessage ? pMessage : ""));
            },
            nullptr);
        // Number formatting of the rest of the program stays in the C locale.
        gtk_disable_setlocale();
        // With no arguments, gtk_init_check returns false instead of ending the program when no
        // display can be opened; that result becomes m_bReady.
        const bool ok = gtk_init_check(nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Both flags are written under m_Mutex, the mutex the constructor's wait uses, and
            // only then is the waiter notified.
            m_bReady = ok;
            m_bStarted = true;
        }
        m_Started.notify_all();
        // On failure the thread ends here with no main loop, and every later ShowOnGtkThread sees
        // IsReady false and returns its fallback.
        if (!ok) {
            PlatformLog("gtk_init_check FAILED: no message boxes");
            return;
        }
        CallUiThreadHook(false);
        // GTK's own handler of a lost display would end us without a log line.
        CX11Connection::InstallIoErrorHandler();
        // Blocks until Quit is dispatched from the destructor; every function queued with
        // RunOnGtkThread runs inside this loop.
        gtk_main();
        // Let go of the display before the program (or the display) ends.
        if (GdkDisplay* pDisplay = gdk_display_get_default())
            gdk_display_close(pDisplay);
    }

    static std::mutex s_InstanceMutex;
    static CGtkThread* s_pInstance;
    static bool s_bShutDown;

    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Started;
    // m_bStarted tells the waiting constructor that Run got past init; m_bReady tells whether init
    // succeeded.
    bool m_bStarted = false;
    bool m_bReady = false;
};

std::mutex CGtkThread::s_InstanceMutex;
CGtkThread* CGtkThread::s_pInstance = nullptr;
bool CGtkThread::s_bShutDown = false;

// Something to show on the GTK thread, and its answer that the caller waits for.
struct CUiRequest
{
    // A request lives on the waiting caller's stack and the GTK thread gets only its address, so
    // Finish must be its last use there: the caller may return and destroy it as soon as it wakes.
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDone = false;
    int m_Result = 0;

    // The result and the flag are set together under the mutex, so the wait predicate in
    // ShowOnGtkThread never sees m_bDone without m_Result.
    void Finish(int result)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Result = result;
            m_bDone = true;
        }
        m_Done.notify_all();
    }
};

// Runs show on the GTK thread and waits for its answer; fallback when there is no GTK.
int ShowOnGtkThread(GSourceFunc show, CUiRequest& request, int fallback)
{
    CGtkThread* pThread = CGtkThread::Get(true);
    // Null after ShutdownUi, or not ready when gtk_init_check failed: nothing is queued and the
    // caller's fallback is returned.
    if (!pThread || !pThread->IsReady())
        return fallback;
    RunOnGtkThread(show, &request);
    std::unique_lock<std::mutex> lock(request.m_Mutex);
    // Must not be reached on the GTK thread itself: the queued function that would call Finish
    // runs on that thread, which would then be blocked here.
    request.m_Done.wait(lock, [&request] { return request.m_bDone; });
    return request.m_Result;
}

struct CBoxRequest : CUiRequest
{
    std::string m_Text;
    std::string m_Caption;
    UINT m_Type = 0;
};

gboolean ShowBox(gpointer pData)
{
    auto* pRequest = static_cast<CBoxRequest*>(pData);
    pRequest->Finish(ShowMessageBoxHere(nullptr, pRequest->m_Text, pRequest->m_Caption, pRequest->m_Type));
    return G_SOURCE_REMOVE;
}

struct CCallRequest : CUiRequest
{
    // A pointer to the caller's function, which stays alive because CallOnGtkThread's caller is
    // blocked until Finish.
    const std::function<void()>* m_pWork = nullptr;
};

gboolean RunCall(gpointer pData)
{
    auto* pRequest = static_cast<CCallRequest*>(pData);
    (*pRequest->m_pWork)();
    // Result 1 makes CallOnGtkThread return true; the fallback 0 means no GTK thread ran the work.
    pRequest->Finish(1);
    return G_SOURCE_REMOVE;
}

// The recording back end's scripted answer: the last line "kind<TAB>answer" of
// the file MIREL_UI_CONTROL; empty without one.
std::string ScriptedAnswer(const std::string& kind)
{
    const std::string file = GetUiControlPath();
    if (file.empty())
        return std::string();
    // A missing or unreadable file gives no lines, and so an empty answer.
    std::ifstream in(file);
    std::string answer;
    for (std::string line; std::getline(in, line);) {
        // The prefix must be the kind plus a tab, so "ErrorReport\t202" matches kind "ErrorReport"
        // while "ErrorReportX\t..." does not; each match overwrites answer, so the last line wins.
        if (line.compare(0, kind.size() + 1, kind + "\t") == 0)
            answer = line.substr(kind.size() + 1);
    }
    return answer;
}

struct CReportRequest : CUiRequest
{
    std::string m_Caption;
    std::string m_Text;
    std::string m_Detail;
    std::string m_DontSend;
    std::string m_Send;
};

gboolean ShowReport(gpointer pData)
{
    auto* pRequest = static_cast<CReportRequest*>(pData);
    CallUiThreadHook(true);
    // The buttons' response ids are IDC_DONT_SEND and IDC_SEND_REPORT, so gtk_dialog_run returns
    // one of these numbers directly when a button is pressed.
    GtkWidget* pDialog = gtk_dialog_new_with_buttons(pRequest->m_Caption.c_str(), nullptr, GTK_DIALOG_MODAL,
        pRequest->m_DontSend.c_str(), IDC_DONT_SEND, pRequest->m_Send.c_str(), IDC_SEND_REPORT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(pDialog), IDC_SEND_REPORT);
    GtkWidget* pArea = gtk_dialog_get_content_area(GTK_DIALOG(pDialog));
    gtk_container_set_border_width(GTK_CONTAINER(pArea), 12);
    gtk_box_set_spacing(GTK_BOX(pArea), 8);
    // The main text, then the detail, each as a left-aligned label stacked in the content area.
    for (const std::string* pText : {&pRequest->m_Text, &pRequest->m_Detail}) {
        GtkWidget* pLabel = gtk_label_new(pText->c_str());
        gtk_label_set_xalign(GTK_LABEL(pLabel), 0.0f);
        gtk_box_pack_start(GTK_BOX(pArea), pLabel, FALSE, FALSE, 0);
    }
    gtk_window_set_resizable(GTK_WINDOW(pDialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(pDialog), TRUE);
    gtk_widget_show_all(pDialog);
    // Centred on the primary monitor, whichever monitor the pointer is on.
    GdkDisplay* pDisplay = gdk_display_get_default();
    GdkMonitor* pMonitor = gdk_display_get_primary_monitor(pDisplay);
    // Falls back to monitor 0 when no primary is reported; if that is null too, the dialog stays
    // where the window manager put it.
    if (!pMonitor)
        pMonitor = gdk_display_get_monitor(pDisplay, 0);
    if (pMonitor) {
        GdkRectangle area;
        gdk_monitor_get_geometry(pMonitor, &area);
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(pDialog), &width, &height);
        // Example: a monitor at x 1920 and 2560 wide with a dialog 400 wide gives x = 1920 + (2560
        // - 400) / 2 = 3000.
        gtk_window_move(GTK_WINDOW(pDialog), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    }
    const int response = gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
    // The close box, Escape and anything else count as "don't send".
    pRequest->Finish(response == IDC_SEND_REPORT ? IDC_SEND_REPORT : IDC_DONT_SEND);
    return G_SOURCE_REMOVE;
}
} // namespace

int ShowMessageBoxHere(GtkWindow* pOwner, const std::string& text, const std::string& caption, UINT type)
{
    CallUiThreadHook(true);
    GtkMessageType kind = GTK_MESSAGE_INFO;
    // Only the icon bits 0xF0 are compared: MB_ICONERROR (0x10) gives an error, MB_ICONWARNING
    // (0x30) a warning, and MB_ICONINFORMATION (0x40) or MB_OK (0) fall to info.
    if ((type & 0xF0) == MB_ICONERROR)
        kind = GTK_MESSAGE_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        kind = GTK_MESSAGE_WARNING;
    // The text is passed as the argument of "%s", so percent signs in it are shown as they are and
    // not read as a format.
    GtkWidget* pDialog = gtk_message_dialog_new(
        pOwner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), kind, GTK_BUTTONS_OK,
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(pDialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(pDialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
    // The dialog has only an OK button, so the answer is IDOK whatever gtk_dialog_run returned.
    return IDOK;
}

bool IsOnGtkThread()
{
    // Get(false) never starts the thread; before first use and after shut-down the answer is
    // false.
    CGtkThread* pThread = CGtkThread::Get(false);
    return pThread && pThread->IsThisThread();
}

bool CallOnGtkThread(const std::function<void()>& work)
{
    // On the GTK thread the work runs inline, because queuing it and waiting there would block the
    // very loop that must run it.
    if (IsOnGtkThread()) {
        work();
        return true;
    }
    CCallRequest request;
    request.m_pWork = &work;
    // False when no GTK thread was there to run the work; the work was then not called.
    return ShowOnGtkThread(RunCall, request, 0) != 0;
}

bool RecordMessageBox(const std::string& text, const std::string& caption, UINT type)
{
    // Caption and text go through OneLine so their tabs and newlines cannot break the record's
    // fields or lines; the type is written in decimal.
    return Record("MessageBox\t" + OneLine(caption) + '\t' + OneLine(text) + '\t' + std::to_string(type));
}

GdkPixbuf* MakeIconPixbuf(const SIconPixels& pixels)
{
    // An 8-bit RGB pixbuf with alpha, filled from row-major pixels m_Width to a row; the caller
    // owns the reference it returns.
    GdkPixbuf* pPixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, pixels.m_Width, pixels.m_Height);
    guchar* pRows = gdk_pixbuf_get_pixels(pPixbuf);
    // Rows are addressed by the pixbuf's own stride, which may be wider than width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pPixbuf);
    for (int y = 0; y < pixels.m_Height; ++y) {
        for (int x = 0; x < pixels.m_Width; ++x) {
            const std::uint32_t argb = pixels.m_Argb[static_cast<size_t>(y) * pixels.m_Width + x];
            guchar* p = pRows + y * stride + x * 4;
            // Bytes go out as R, G, B, A: 0x80FF0000 becomes FF 00 00 80, a half-transparent red.
            p[0] = static_cast<guchar>(argb >> 16);
            p[1] = static_cast<guchar>(argb >> 8);
            p[2] = static_cast<guchar>(argb);
            p[3] = static_cast<guchar>(argb >> 24);
        }
    }
    return pPixbuf;
}

void RunOnGtkThread(GSourceFunc function, gpointer pData)
{
    // Idle sources go to the default main context, the one gtk_main runs on the GTK thread; each
    // function runs once when it returns G_SOURCE_REMOVE.
    g_idle_add(function, pData);
}

bool StartGtkThread()
{
    CGtkThread* pThread = CGtkThread::Get(true);
    return pThread && pThread->IsReady();
}

std::string OneLine(std::string text)
{
    // Each newline, carriage return or tab becomes one space, so the length is kept: "a\tb\nc"
    // becomes "a b c".
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return text;
}

bool IsRecording()
{
    const char* pBackend = std::getenv("MIREL_UI_BACKEND");
    // Only the exact value "record" selects recording; any other value, or none, shows real boxes.
    return pBackend && std::string(pBackend) == "record";
}

bool Record(const std::string& line)
{
    // Lines come from more than one thread (the tray's control follows the file).
    static std::mutex s_Mutex;
    std::lock_guard<std::mutex> lock(s_Mutex);
    const char* pFile = std::getenv("MIREL_UI_RECORD");
    // The variable is read on every call, so a change takes effect at the next line.
    const std::string path = pFile ? std::string(pFile) : GetLogFolder() + "ui-record.txt";
    // The log folder is made even when MIREL_UI_RECORD points somewhere else.
    MakeFolders(GetLogFolder());
    // Opened in append mode and closed per line, so each line is on disk when Record returns.
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
    // False when opening or writing failed.
    return static_cast<bool>(out);
}

std::string GetUiControlPath()
{
    const char* pFile = std::getenv("MIREL_UI_CONTROL");
    return pFile ? std::string(pFile) : std::string();
}

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const std::string textUtf8 = text ? Utf16ToUtf8(text) : std::string();
    // A null caption becomes "Error" and a null text an empty string.
    const std::string captionUtf8 = caption ? Utf16ToUtf8(caption) : std::string("Error");
    if (IsRecording())
        return RecordMessageBox(textUtf8, captionUtf8, type) ? IDOK : 0;
    CBoxRequest request;
    request.m_Text = textUtf8;
    request.m_Caption = captionUtf8;
    request.m_Type = type;
    return ShowOnGtkThread(ShowBox, request, 0);
}

void ShutdownUi()
{
    // The tray goes first, because it runs on the GTK thread that Shutdown then ends.
    ShutdownTray();
    CGtkThread::Shutdown();
}

void SetUiThreadHook(void (*pHook)(bool showingBox))
{
    // Storing null removes the hook.
    g_pUiThreadHook = pHook;
}

int ShowErrorReportBox(const std::string& caption, const std::string& text, const std::string& detail,
    const std::string& dontSend, const std::string& send)
{
    if (IsRecording()) {
        Record("ErrorReport\t" + OneLine(caption) + '\t' + OneLine(text) + '\t' + OneLine(detail) + '\t' +
            OneLine(dontSend) + '\t' + OneLine(send));
        // Only the exact answer "202" sends; "200", "close", any other text or no line at all give
        // IDC_DONT_SEND.
        return ScriptedAnswer("ErrorReport") == "202" ? IDC_SEND_REPORT : IDC_DONT_SEND;
    }
    CReportRequest request;
    request.m_Caption = caption;
    request.m_Text = text;
    request.m_Detail = detail;
    request.m_DontSend = dontSend;
    request.m_Send = send;
    return ShowOnGtkThread(ShowReport, request, IDC_DONT_SEND);
}
