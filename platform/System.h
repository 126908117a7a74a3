#pragma once
// Desktop services the program asks of the system: the internet-connected state,
// opening a web page and message boxes. The windowed layers install the real
// handlers at start; tests replace them.
#include <functional>
#include <optional>
#include <string>

namespace plat {

// True when a network interface other than loopback is up with an address, or a default route exists.
bool InternetGetConnectedState();
// Tests force the answer; std::nullopt restores the real check.
void SetOnlineOverride(std::optional<bool> online);

// Opens a web page (the shell's "open"); returns false when no handler could take it.
bool ShellOpenURL(const std::string& url);
void SetOpenURLHandler(std::function<bool(const std::string&)> handler);

// Message box kinds and results in the Windows numbering.
constexpr int MB_OK = 0;
constexpr int MB_YESNO = 4;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box (text and caption in ANSI). Without a handler the text goes to stderr
// and the answer is IDOK (so a question is never answered yes).
int MessageBox(const std::string& text, const std::string& caption, int flags);
void SetMessageBoxHandler(std::function<int(const std::string&, const std::string&, int)> handler);

} // namespace plat
