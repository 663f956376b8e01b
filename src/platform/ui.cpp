#include "ui.h"

#include "diag.h"
#include "paths.h"
#include "wstr.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{
// The GTK thread: started on first use, runs the GTK main loop for the rest
// of the process. Other threads hand it work through its main context.
class CGtkThread
{
public:
    static CGtkThread& Get()
    {
        static CGtkThread* s_pThread = new CGtkThread; // lives to process exit with its loop
        return *s_pThread;
    }
    bool IsReady() const { return m_bReady; }

private:
    CGtkThread()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        std::thread([this] { Run(); }).detach();
        m_Started.wait(lock, [this] { return m_bStarted; });
    }
    void Run()
    {
        // Number formatting of the rest of the program stays in the C locale.
        gtk_disable_setlocale();
        const bool ok = gtk_init_check(nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bReady = ok;
            m_bStarted = true;
        }
        m_Started.notify_all();
        if (ok)
            gtk_main();
        else
            PlatformLog("gtk_init_check FAILED: no message boxes");
    }

    std::mutex m_Mutex;
    std::condition_variable m_Started;
    bool m_bStarted = false;
    bool m_bReady = false;
};

struct CBoxRequest
{
    std::string m_Text;
    std::string m_Caption;
    UINT m_Type = 0;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDone = false;
    int m_Result = 0;
};

gboolean ShowBox(gpointer pData)
{
    auto* pRequest = static_cast<CBoxRequest*>(pData);
    GtkMessageType kind = GTK_MESSAGE_INFO;
    if ((pRequest->m_Type & 0xF0) == MB_ICONERROR)
        kind = GTK_MESSAGE_ERROR;
    else if ((pRequest->m_Type & 0xF0) == MB_ICONWARNING)
        kind = GTK_MESSAGE_WARNING;
    GtkWidget* pDialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_OK, "%s", pRequest->m_Text.c_str());
    gtk_window_set_title(GTK_WINDOW(pDialog), pRequest->m_Caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(pDialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
    {
        std::lock_guard<std::mutex> lock(pRequest->m_Mutex);
        pRequest->m_Result = IDOK;
        pRequest->m_bDone = true;
    }
    pRequest->m_Done.notify_all();
    return G_SOURCE_REMOVE;
}

std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return text;
}
} // namespace

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const std::string textUtf8 = text ? Utf16ToUtf8(text) : std::string();
    const std::string captionUtf8 = caption ? Utf16ToUtf8(caption) : std::string("Error");
    const char* pBackend = std::getenv("MIREL_UI_BACKEND");
    if (pBackend && std::string(pBackend) == "record") {
        const char* pFile = std::getenv("MIREL_UI_RECORD");
        const std::string path = pFile ? std::string(pFile) : GetLogFolder() + "ui-record.txt";
        MakeFolders(GetLogFolder());
        std::ofstream out(path, std::ios::app);
        out << "MessageBox\t" << OneLine(captionUtf8) << '\t' << OneLine(textUtf8) << '\t' << type << '\n';
        return out ? IDOK : 0;
    }
    CGtkThread& thread = CGtkThread::Get();
    if (!thread.IsReady())
        return 0;
    CBoxRequest request;
    request.m_Text = textUtf8;
    request.m_Caption = captionUtf8;
    request.m_Type = type;
    g_main_context_invoke(nullptr, ShowBox, &request);
    std::unique_lock<std::mutex> lock(request.m_Mutex);
    request.m_Done.wait(lock, [&request] { return request.m_bDone; });
    return request.m_Result;
}
