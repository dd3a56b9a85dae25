#include "platform/message_box.h"

#include <deque>
#include <string>

#include "platform/debug_output.h"

namespace qorse::platform {

namespace {
// Message boxes are the process's (one screen, one user); tests script their answers here.
std::deque<int> g_answers;
std::string g_last_text;
std::string g_last_caption;
MessageBoxPresenter g_presenter = nullptr;
}  // namespace

int DefaultAnswer(uint32_t style) {
    switch (style & 0xf) {
        case 1: return 2;  // OK/Cancel: Cancel
        case 2: return 5;  // Abort/Retry/Ignore: Ignore
        case 3: return 7;  // Yes/No/Cancel: No
        case 4: return 7;  // Yes/No: No
        case 5: return 2;  // Retry/Cancel: Cancel
        default: return 1;
    }
}

int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style) {
    g_last_text.assign(text);
    g_last_caption.assign(caption);
    if (!g_answers.empty()) {
        int a = g_answers.front();
        g_answers.pop_front();
        return a;
    }
    if (g_presenter) return g_presenter(text, caption, style);
    DebugOutput("message box \"" + std::string(caption) + "\": " + std::string(text) + "\r\n");
    return DefaultAnswer(style);
}

void QueueMessageBoxAnswer(int answer) { g_answers.push_back(answer); }
void ClearMessageBoxAnswers() { g_answers.clear(); }
std::string_view LastMessageBoxText() { return g_last_text; }
std::string_view LastMessageBoxCaption() { return g_last_caption; }
void SetMessageBoxPresenter(MessageBoxPresenter presenter) { g_presenter = presenter; }

}  // namespace qorse::platform
