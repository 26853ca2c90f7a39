#pragma once
// The commands by which the system starts the program: the auto-start entry (normal and
// minimized form) and the handler of mailto: links, with the registry places that hold them.
#include <string>

inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "Orvane";
inline constexpr const char* kMailtoCommandKey = "mailto\\shell\\open\\command";
inline constexpr const char* kMailtoIconKey = "mailto\\DefaultIcon";

// The auto-start command: the program in double quotes, " -m" added for the minimized form;
// `quoted` false gives the form earlier versions stored without quotes.
std::string AutoStartCommand(bool minimized, bool quoted = true);
// The mailto: handler command: the program's full path in double quotes followed by " %1".
std::string MailtoHandlerCommand();
// The icon of mailto: links: the program's full path and ",0", in double quotes.
std::string MailtoIconValue();
// True when a handler command starts this program (also a copy of it in another folder).
bool IsOwnHandlerCommand(const std::string& command);

// What a stored Run value says.
enum class AutoStartForm { None, Normal, Minimized };
AutoStartForm ReadAutoStartForm(const std::string& runValue);
