// The host's services as operators. Truth values are -1 and 0; a string operand that is not
// one reports "Invalid Operand Type" and the operator goes on without it, pushing what the
// table gives for a missing string.

#include "game/utility_operators.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "messages/payloads.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/file_info.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "script/operand_pop.h"
#include "script/script_window.h"

namespace qorse {

namespace {

constexpr int kTempSaveGame = 0;
constexpr int kTempScriptOutput = 1;
// `enumrandonnumbers` fills a table whose every entry is drawn until a free one is hit; far
// beyond the original's 100 entries the draws grow without a useful purpose, so longer ranges
// are refused.
constexpr int64_t kMaxRandomRange = 65536;
constexpr uint32_t kKeyMessageFirst = platform::kMessageKeyDown;
constexpr uint32_t kKeyMessageLast = 0x0107;  // through the system dead character
constexpr int32_t kKeyDelaySettle = 250;
constexpr int32_t kKeyDelayPoll = 100;

// A string operand, or false after the error: "Operand Stack Underflow" for an empty stack,
// "Invalid Operand Type" for another object.
bool PopText(Interpreter& in, std::string* out) {
    if (in.Count() == 0) {
        in.Pop();
        return false;
    }
    const ScriptObject o = in.Pop();
    if (!in.GetString(o)) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    *out = std::string(in.StringText(o));
    return true;
}

// A file, not a folder, that opens for reading.
bool OpensForReading(const std::string& name) {
    int64_t size = 0;
    return platform::FileSize(name, &size);
}

void op_fileexists(Interpreter& in) {
    std::string name;
    const bool named = PopText(in, &name);
    in.PushBool(named && OpensForReading(name));
}

void op_filesize(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) {
        in.PushInt(0);
        return;
    }
    int64_t size = 0;
    if (!platform::FileSize(name, &size)) {
        in.RaiseError("error opening file");
        in.PushInt(0);
        return;
    }
    // Files beyond 2 GiB, which the game never reads, count as the largest size it can hold.
    in.PushInt(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
}

void op_getdiskfreespace(Interpreter& in) {
    std::string root;
    platform::DiskSpace space;
    if (PopText(in, &root) && !platform::GetDiskSpace(root, &space)) in.RaiseError("error getting info");
    in.PushInt(space.sectors_per_cluster);
    in.PushInt(space.bytes_per_sector);
    in.PushInt(space.free_clusters);
    in.PushInt(space.total_clusters);
}

void op_clearscriptoutputfile(Interpreter& in) {
    App* app = HostOf(in);
    if (!app) return;
    if (std::FILE* f = std::fopen(app->GetTempFileName(kTempScriptOutput).c_str(), "wb")) std::fclose(f);
}

void op_chronocmp(Interpreter& in) {
    std::string dir, second, first;
    const bool have_dir = PopText(in, &dir);
    const bool have_second = PopText(in, &second);
    const bool have_first = PopText(in, &first);
    if (!have_dir || !have_second || !have_first) {
        in.PushInt(0);
        return;
    }
    int64_t a = 0, b = 0;
    if (!platform::FileWriteTime(dir + first, &a) || !platform::FileWriteTime(dir + second, &b)) {
        in.RaiseError("file error");
        in.PushInt(0);
        return;
    }
    in.PushInt(a < b ? -1 : a > b ? 1 : 0);
}

void op_gettempsavegamefilename(Interpreter& in) {
    App* app = HostOf(in);
    in.Push(in.NewStringFrom(app ? app->GetTempFileName(kTempSaveGame) : std::string("savegame/lastsave.qor")));
}

void op_findinstring(Interpreter& in) {
    std::string pattern, text;
    const bool have_pattern = PopText(in, &pattern);
    const bool have_text = PopText(in, &text);
    if (!have_pattern || !have_text) {
        in.PushInt(-1);
        return;
    }
    const size_t at = text.find(pattern);
    in.PushInt(at == std::string::npos ? -1 : static_cast<int32_t>(at));
}

// The text turns into runes from the game's generator, seeded from the text itself so that
// the same text always gives the same runes; the generator's state is put back afterwards,
// so no replicated draw is spent.
void op_runestring(Interpreter& in) {
    int32_t percent;
    if (!in.PopInt(&percent)) return;
    std::string alphabet;
    const bool have_alphabet = PopText(in, &alphabet);
    const ScriptObject marker = in.Pop();
    ScriptObject text_object{};
    StringRec* text = nullptr;
    if (in.Count() == 0) {
        in.Pop();
    } else {
        text_object = in.Pop();
        text = in.GetString(text_object);
        if (!text) in.RaiseCode(kErrInvalidType);
    }
    if (!have_alphabet || !text || text->read_only || !text->data) return;

    char* data = text->data;
    int32_t length = text->length();
    int32_t part = 0;
    if (const StringRec* m = in.GetString(marker)) {
        const std::string_view needle(m->data ? m->data : "", static_cast<size_t>(m->length()));
        const size_t at = std::string_view(data, static_cast<size_t>(length)).find(needle);
        // An empty marker marks nothing.
        if (!needle.empty() && at != std::string_view::npos) {
            for (int32_t i = static_cast<int32_t>(at); i + 1 < length; ++i) data[i] = data[i + 1];
            data[--length] = 0;
            part = static_cast<int32_t>(at);
        }
    }
    Game* g = GameOf(in);
    if (!g || length == 0 || alphabet.empty() || percent == 100) return;

    const int32_t saved = g->RandomState;
    // The sum wraps as the original's 32-bit sum did.
    uint32_t seed = 0;
    for (int32_t j = 0; j < length; ++j)
        seed += static_cast<uint32_t>(j) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[j])));
    g->RandomState = static_cast<int32_t>(seed);
    const size_t n = alphabet.size();
    for (int32_t i = part; i < length; ++i) {
        if (data[i] == ' ') continue;
        if (g->Random(1, 100) > percent) data[i] = alphabet[static_cast<unsigned char>(data[i]) % n];
    }
    g->RandomState = saved;
}

void op_gameseed(Interpreter& in) {
    int32_t seed;
    if (!in.PopInt(&seed)) return;
    if (Game* g = GameOf(in)) g->RandomState = seed != 0 ? seed : 1;
}

void op_getgameseed(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->RandomState : 1);
}

void op_setnewgameseed(Interpreter& in) {
    int32_t seed;
    if (!in.PopInt(&seed)) return;
    if (Game* g = GameOf(in)) g->NewGameSeed = seed;
}

void op_getnewgameseed(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->NewGameSeed : 1);
}

void op_gamerand(Interpreter& in) {
    int32_t lo, hi;
    if (!PopInts(in, lo, hi)) return;
    Game* g = GameOf(in);
    in.PushInt(g ? g->Random(lo, hi) : lo);
}

void op_enumrandonnumbers(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    int32_t lo, hi;
    if (!PopInts(in, lo, hi)) return;
    const int64_t count = int64_t{hi} - lo + 1;
    if (count <= 0) return;
    if (count > kMaxRandomRange) {
        in.RaiseError("a range of more than 65536 numbers");
        return;
    }
    Game* g = GameOf(in);
    std::vector<int32_t> order(static_cast<size_t>(count), -1);
    std::vector<bool> taken(order.size(), false);
    for (int64_t k = 0; k < count; ++k) {
        const int32_t v = static_cast<int32_t>(lo + k);
        // Without a game there is no generator to draw from: the numbers come in order.
        size_t p = static_cast<size_t>(k);
        if (g) {
            do p = static_cast<size_t>(g->Random(0, static_cast<int32_t>(count - 1)));
            while (taken[p]);
        }
        taken[p] = true;
        order[p] = v;
    }
    for (int32_t v : order) {
        in.PushInt(v);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

void op_sleep(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms) || ms <= 0) return;
    App* app = HostOf(in);
    if (app && app->services.net)
        app->services.net->Sleep(ms);
    else
        platform::Sleep(ms);
}

// Takes the first pending message of the range from the program's queue.
bool TakePending(uint32_t first, uint32_t last) {
    platform::Message m;
    return platform::PeekMessage(&m, first, last, platform::PM_REMOVE);
}

// Waits for a click or a key, at least the first 250 ms, which also swallow a click or key
// already pending (the one that led here).
void op_keydelay(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms) || ms < 0) return;
    // Without the App there is no window whose queue could hold a click: only the wait.
    const bool queue = HostOf(in) != nullptr;
    platform::Sleep(kKeyDelaySettle);
    if (queue) {
        TakePending(platform::kMessageLeftDown, platform::kMessageLeftDown);
        TakePending(platform::kMessageLeftUp, platform::kMessageLeftUp);
        TakePending(kKeyMessageFirst, kKeyMessageLast);
    }
    const uint32_t deadline = platform::TickCount() + static_cast<uint32_t>(ms) - kKeyDelaySettle;
    while (static_cast<int32_t>(deadline - platform::TickCount()) > 0) {
        platform::Sleep(kKeyDelayPoll);
        if (!queue) continue;
        if (TakePending(platform::kMessageLeftUp, platform::kMessageLeftUp)) {
            TakePending(platform::kMessageLeftDown, platform::kMessageLeftDown);
            return;
        }
        if (TakePending(kKeyMessageFirst, kKeyMessageLast)) return;
    }
}

void op_messagebox(Interpreter& in) {
    std::string caption, text;
    const bool have_caption = PopText(in, &caption);
    const bool have_text = PopText(in, &text);
    if (!have_caption || !have_text) return;
    if (App* app = HostOf(in))
        app->ShowMessage(text, caption, kMbOk);
    else if (in.show_message)
        in.show_message(text, caption, kMbOk);
}

void op_minimize(Interpreter& in) {
    if (App* app = HostOf(in)) platform::ShowWindow(app->MainWindow, platform::SW_MINIMIZE);
}

void op_break(Interpreter& in) {
    App* app = HostOf(in);
    // Restoring the main window activates it, and with it the focus; the window system here
    // has no call to hand the focus to another of our windows, so a console that had it
    // gets it back only when clicked.
    if (app) platform::ShowWindow(app->MainWindow, platform::SW_MINIMIZE);
    platform::DebugOutput("Minimized window.\r\n");
    platform::BreakIntoDebugger();
    if (app) platform::ShowWindow(app->MainWindow, platform::SW_RESTORE);
}

void op_updatescriptwindow(Interpreter& in) {
    App* app = HostOf(in);
    if (app && app->script_window) app->script_window->Reset();
}

void op_gschecksumon(Interpreter& in) { in.script_checksum_on = 1; }
void op_gschecksumoff(Interpreter& in) { in.script_checksum_on = 0; }

void op_specialversion(Interpreter& in) {
    App* app = HostOf(in);
    in.PushInt(app ? app->SpecialEdition : 0);
}

// The computer players take over every player (AUTOPLAY, on the campaign map only).
void op_autoplay(Interpreter& in) {
    if (Game* game = GameOf(in)) game->SendAutoplay();
}

constexpr OperatorEntry kUtilityOperators[] = {
    {"fileexists", op_fileexists},
    {"filesize", op_filesize},
    {"getdiskfreespace", op_getdiskfreespace},
    {"clearscriptoutputfile", op_clearscriptoutputfile},
    {"chronocmp", op_chronocmp},
    {"gettempsavegamefilename", op_gettempsavegamefilename},
    {"findinstring", op_findinstring},
    {"runestring", op_runestring},
    {"gameseed", op_gameseed},
    {"getgameseed", op_getgameseed},
    {"setnewgameseed", op_setnewgameseed},
    {"getnewgameseed", op_getnewgameseed},
    {"gamerand", op_gamerand},
    {"enumrandonnumbers", op_enumrandonnumbers},
    {"sleep", op_sleep},
    {"keydelay", op_keydelay},
    {"messagebox", op_messagebox},
    {"minimize", op_minimize},
    {"break", op_break},
    {"updatescriptwindow", op_updatescriptwindow},
    {"gschecksumon", op_gschecksumon},
    {"gschecksumoff", op_gschecksumoff},
    {"specialversion?", op_specialversion},
    {"autoplay", op_autoplay},
};

}  // namespace

std::span<const OperatorEntry> UtilityOperators() { return kUtilityOperators; }

}  // namespace qorse
