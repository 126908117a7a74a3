#pragma once
// The program's message box, in the skin's colours. InstallMessageBox makes
// it the handler of plat::MessageBox for the rest of the run.
#include <string>

namespace tk {

// Shows a modal box (ANSI text and caption; an empty caption gives the application's name).
int SkinMessageBox(const std::string& text, const std::string& caption, int flags);
void InstallMessageBox();

} // namespace tk
