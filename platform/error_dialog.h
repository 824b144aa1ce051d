#pragma once
// The window system's modal message box (error icon, one OK button).
#include <string_view>

namespace moxa::platform {

// Blocks until the user closes the box. False, without showing anything, when
// there is no display to show it on.
bool ShowErrorDialog(std::string_view caption, std::string_view text);

// Routes ShowMessage to ShowErrorDialog, with a line on standard error when the
// dialog cannot be shown. Installed once the window is up.
void InstallDialogMessageSink();

}  // namespace moxa::platform
