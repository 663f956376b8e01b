/*
 * Opens a new message through xdg-email with the file attached and waits for the tool; a failed
 * start gives 1, a nonzero exit status gives 2.
 */
#include "mail.h"

#include "diag.h"
#include "process.h"

int MailFile(const std::string& address, const std::string& subject, const std::string& attachmentPath)
{
    const int id = SpawnProcess({"xdg-email", "--subject", subject, "--attach", attachmentPath, address});
    if (id < 0)
        return 1;
    const int status = WaitForProcess(id, -1);
    if (status != 0) {
        PlatformLog("xdg-email FAILED: " + std::to_string(status));
        return 2;
    }
    return 0;
}
