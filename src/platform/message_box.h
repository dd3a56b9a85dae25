#pragma once
// Message boxes with the original style codes (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel) and answer codes (1 OK, 2 Cancel, 3 Abort,
// 4 Retry, 5 Ignore, 6 Yes, 7 No). Headless, a box never blocks: it returns the answer a test
// queued, or the harmless default of its style (OK, Ignore, No, Cancel).

#include <cstdint>
#include <string_view>

namespace qorse::platform {

int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style);

// The answer a headless box gives for a style when no answer is queued.
int DefaultAnswer(uint32_t style);

// Tests queue the answers the next boxes give, first in first out.
void QueueMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();
// The text and caption of the last box shown, for tests.
std::string_view LastMessageBoxText();
std::string_view LastMessageBoxCaption();

// When a display is open, boxes are shown through this; otherwise they are answered headless.
using MessageBoxPresenter = int (*)(std::string_view text, std::string_view caption,
                                    uint32_t style);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace qorse::platform
