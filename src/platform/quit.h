#pragma once
// The program-wide quit message: whoever pumps the main window's messages sees it and ends
// the frame loop.

namespace qorse::platform {

void PostQuitMessage(int code);
bool QuitPosted();
int QuitCode();
void ResetQuit();

}  // namespace qorse::platform
