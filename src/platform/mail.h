// Mail through the desktop's mail client (xdg-email): a new message with the
// file attached, which the user looks at and sends or drops.
#pragma once

#include <string>

// 0: the mail client took the message; 1: there is no xdg-email; 2: it failed.
int MailFile(const std::string& address, const std::string& subject, const std::string& attachmentPath);
