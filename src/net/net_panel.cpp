// The multiplayer options block (the host's game settings, saved with every game) and the
// chat: the one-line chat input, the chat message and the four message lines that show what
// arrived for five seconds.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "game/game_messages.h"
#include "net/lockstep.h"
#include "net/multiplayer.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse::net {

namespace {

// Keeps ten five-byte option rows at the start of the game's options block, and carries chat from
// the input line to the message lines. The option setters change a row in place; SendOptions then
// posts the whole block, and OnSetOptions copies it over the receiver's own. Row 8 also has a
// derived copy in game().CombatComputersOption, computed by OptionEffective. Chat runs from
// OpenChatInput through SendChatLine and PostChat to OnChat, which fills a message line through
// ShowLine or hands the text to a script procedure. ExpireLines later clears the line again.
constexpr int8_t kNetworkDefaults[kMultiplayerOptionCount][5] = {
    {0, 0, 1, 1, 1},   {0, 0, 7, 1, 1}, {4, 0, 4, 1, 1}, {10, 0, 20, 1, 50}, {10, 0, 20, 1, 50},
    {10, 0, 20, 1, 50}, {5, 0, 20, 1, 1}, {0, 0, 1, 1, 1}, {2, 0, 2, 1, 1},   {0, 0, 1, 1, 1},
};
// The lockstep host reads this row through game().CombatComputersOption, not from the block.
constexpr int kCombatComputersOptionNumber = 8;
constexpr uint32_t kLineShowMs = 5000;
constexpr size_t kChatTextBytes = 100;
constexpr int32_t kTurnTimes[] = {30000, 60000, 180000, 300000};

bool ValidOption(int n) { return n >= 0 && n < kMultiplayerOptionCount; }

}  // namespace

void Multiplayer::SetOptionsDefaults(bool network) {
    MultiplayerOptions& o = game().NetOptions;
    o.Reset();
    if (network || app_.NetworkGame) {
        // Row n starts at byte 5 * n with the value, then the minimum and the maximum. Row 3
        // therefore starts at byte 15 with value 10, minimum 0 and maximum 20.
        for (int n = 0; n < kMultiplayerOptionCount; ++n)
            for (int k = 0; k < 5; ++k)
                o.block[static_cast<size_t>(5 * n + k)] = static_cast<uint8_t>(kNetworkDefaults[n][k]);
    }
    // Runs for a local game too, because Reset has just replaced the row this copy is derived
    // from.
    game().CombatComputersOption = OptionEffective(kCombatComputersOptionNumber);
}

// A row holds its value in one signed byte, so larger settings are kept as value times scale: a
// value of 10 with a scale of 50 means 500.
int32_t Multiplayer::OptionEffective(int n) const {
    const MultiplayerOption o = app_.game.NetOptions.Get(n);
    return int32_t{o.value} * o.scale;
}

// The network default for option 2 is 4, one past the table, which gives 0; a setting of 1 gives
// 60000.
int32_t Multiplayer::TurnTimeLimit() const {
    const int32_t v = OptionEffective(2);
    return v >= 0 && v < 4 ? kTurnTimes[v] : 0;
}

void Multiplayer::SetOptionValue(int n, int32_t value, bool send) {
    if (!ValidOption(n)) return;
    MultiplayerOptions& o = game().NetOptions;
    const int8_t before = o.Get(n).value;
    o.SetHeld(n, value);
    if (n == kCombatComputersOptionNumber) game().CombatComputersOption = OptionEffective(n);
    // Compares what was stored, not what was asked for, so a request that leaves the value as it
    // was sends nothing.
    const bool changed = o.Get(n).value != before;
    if (n == kScenarioModeOption && o.Get(n).value == 0) {
        NetInterface* net_if = net();
        // With scenario mode at 0, players beyond the computer slots lose their leaders: with two
        // slots, players 2 and up are cleared. This goes out as ASSIGN_LEADER with unit type -1,
        // whatever the send argument says.
        for (int32_t p = net_if ? net_if->ComputerSlots() : 1; p < kLeaderPlayers; ++p) {
            if (Leader(p) == -1) continue;
            GameMessage msg = Encode(LeaderMessage{ASSIGN_LEADER, p, -1});
            app_.PostGameMessage(msg);
        }
    }
    if (changed && send) SendOptions();
}

void Multiplayer::SetOptionMinimum(int n, int32_t minimum, bool send) {
    if (!ValidOption(n)) return;
    uint8_t* e = &game().NetOptions.block[static_cast<size_t>(5 * n)];
    // The bound must fit the row's signed byte, so 200 becomes 127 rather than wrapping to a
    // negative number.
    const int8_t m = static_cast<int8_t>(std::clamp(minimum, -128, 127));
    const bool changed = static_cast<int8_t>(e[1]) != m;
    e[1] = static_cast<uint8_t>(m);
    // A value below the new minimum is pulled up to it: value 3 with minimum 5 becomes 5. The
    // maximum is not touched.
    e[0] = static_cast<uint8_t>(std::max(static_cast<int8_t>(e[0]), m));
    if (changed && send) SendOptions();
}

void Multiplayer::SetOptionMaximum(int n, int32_t maximum, bool send) {
    if (!ValidOption(n)) return;
    uint8_t* e = &game().NetOptions.block[static_cast<size_t>(5 * n)];
    const int8_t m = static_cast<int8_t>(std::clamp(maximum, -128, 127));
    const bool changed = static_cast<int8_t>(e[2]) != m;
    e[2] = static_cast<uint8_t>(m);
    // The counterpart of SetOptionMinimum: value 15 with maximum 12 becomes 12, and the minimum
    // stays as it is.
    e[0] = static_cast<uint8_t>(std::min(static_cast<int8_t>(e[0]), m));
    if (changed && send) SendOptions();
}

// Changes only the local block; nothing is posted until SendOptions is called. A direction of -1
// steps down.
void Multiplayer::StepOption(int n, int direction) {
    if (!ValidOption(n)) return;
    const MultiplayerOption o = game().NetOptions.Get(n);
    game().NetOptions.SetHeld(n, o.value + direction * o.step);
    if (n == kCombatComputersOptionNumber) game().CombatComputersOption = OptionEffective(n);
}

int Multiplayer::SendOptions() {
    NetInterface* n = net();
    // Without a network interface the message is still posted, so a local game takes the same path
    // as a host.
    if (n && !n->IsHost()) return 0;
    OptionsMessage m;
    m.block = game().NetOptions.block;
    GameMessage msg = Encode(m);
    return app_.PostGameMessage(msg);
}

void Multiplayer::OnSetOptions(const OptionsMessage& m) {
    game().NetOptions.block = m.block;
    game().CombatComputersOption = OptionEffective(kCombatComputersOptionNumber);
    // The hook runs last, so the script sees the new block and the new derived option.
    RunHook(game().MultiplayerCallbackSlots[1]);
}

std::string Multiplayer::ScenarioName() const {
    const auto& b = app_.game.NetOptions.block;
    const char* p = reinterpret_cast<const char*>(&b[50]);
    // The length is bounded by the 50-byte field, because a received block may hold a name with no
    // terminating zero.
    return std::string(p, strnlen(p, 50));
}

void Multiplayer::SetScenarioName(const std::string& name) {
    NetInterface* n = net();
    if (n && !n->IsHost()) return;
    // At most 49 characters leave one zero byte at the end of the 50-byte field.
    const std::string cut = name.substr(0, 49);
    if (cut == ScenarioName()) return;
    auto& b = game().NetOptions.block;
    std::fill(b.begin() + 50, b.begin() + 100, 0);
    std::memcpy(&b[50], cut.data(), cut.size());
    if (game().NetOptions.Get(kScenarioModeOption).value != 0) {
        std::array<uint8_t, kMultiplayerOptionsSize> options{};
        std::array<uint8_t, kSaveLeaderRecordsSize> leaders{};
        // In scenario mode the options come from the header of the saved game with this name; if
        // it cannot be read, the present options stay.
        if (game().ReadSaveHeader(GetMultiScenarioName(), &options, &leaders)) {
            for (int k = 0; k < 50; ++k)
                if (k / 5 != kCombatComputersOptionNumber) b[static_cast<size_t>(k)] = options[static_cast<size_t>(k)];
            // Row 8, bytes 40 to 44, was left out of the copy. Only its value is taken from the
            // save, through SetHeld, so the row's other four bytes stay those of this session.
            game().NetOptions.SetHeld(kCombatComputersOptionNumber, static_cast<int8_t>(options[40]));
            game().CombatComputersOption = OptionEffective(kCombatComputersOptionNumber);
        }
    }
    SendOptions();
}

std::string Multiplayer::GetMultiScenarioName() {
    if (app_.interpreter && scenario_name_proc.is_proc()) {
        Interpreter& in = *app_.interpreter;
        // The stack depth before the call shows whether the procedure left a result. With no
        // result, or one that is not a string, the previous file name is returned.
        const int before = in.Count();
        in.Execute(scenario_name_proc);
        if (in.Count() > before) {
            ScriptObject o = in.Pop();
            if (o.type() == kString) scenario_file_name_ = std::string(in.StringText(o)).substr(0, 263);
        }
    }
    return scenario_file_name_;
}

// ---- chat ----

void Multiplayer::OpenChatInput(int32_t target) {
    if (chat_open_) return;
    chat_open_ = true;
    hotkeys_enabled = false;
    // SendChatLine cuts off exactly these three characters, so the prompt's length and the 3 there
    // must change together.
    chat_buffer_ = "-> ";
    chat_player_ = app_.LocalSelection().player;
    chat_target_ = target;
}

void Multiplayer::SendChatLine() {
    const Player* p = game().GetPlayer(app_.LocalSelection().player);
    if (p) {
        const std::string typed = chat_buffer_.size() > 3 ? chat_buffer_.substr(3) : std::string();
        // The sender's name counts towards PostChat's limit of 99 characters: a ten-character name
        // takes 13 with its brackets and space, leaving 86 for the typed text.
        chat_buffer_ = "<" + std::string(p->name.data()) + "> " + typed;
        PostChat(chat_player_, chat_buffer_);
    }
    CloseChatInput();
}

void Multiplayer::CloseChatInput() {
    hotkeys_enabled = true;
    chat_open_ = false;
}

void Multiplayer::PostChat(int32_t player, const std::string& text) {
    GameMessage msg = Encode(ChatMessage{player, chat_target_, text.substr(0, kChatTextBytes - 1)});
    app_.PostGameMessage(msg);
}

void Multiplayer::OnChat(const ChatMessage& m) {
    const int32_t mode = app_.LocalSelection().view_mode;
    // View modes 2 to 6 use the message lines; in other modes the script procedure in slot 0 gets
    // the player and then the text.
    if (mode >= 2 && mode <= 6) {
        ShowLine(m.player, m.target, m.text);
        return;
    }
    const ScriptObject proc = game().MultiplayerCallbackSlots[0];
    if (!app_.interpreter || !proc.is_proc()) return;
    app_.interpreter->PushInt(m.player);
    app_.interpreter->Push(app_.interpreter->NewStringFrom(m.text));
    app_.interpreter->Execute(proc);
}

void Multiplayer::ShowLine(int32_t player, int32_t target, const std::string& text) {
    const int32_t local = app_.LocalSelection().player;
    // A line is shown to its sender, to its target, and to everyone when the target is -1.
    if (player != local && target != -1 && target != local) return;
    if (player < 0 || player > 3) return;
    MessageLine& line = lines_[static_cast<size_t>(player)];
    // Each player has one line, so a new message replaces that player's earlier one along with its
    // picture and palette.
    line = MessageLine{};
    Interpreter* in = app_.interpreter.get();
    const Player* p = game().GetPlayer(player);
    const ScriptObject portrait = game().MultiplayerCallbackSlots[2];
    if (in && p && portrait.is_proc()) {
        // Counted before the argument is pushed: a procedure that consumes its argument and
        // returns one result leaves the depth at before + 1.
        const int before = in->Count();
        in->PushInt(p->leader_unit_type);
        in->Execute(portrait);
        if (in->Count() >= before + 1) {
            const ScriptObject o = in->Pop();
            if (o.type() == kString) line.picture = std::string(in->StringText(o));
        }
    }
    const ScriptObject palette = game().MultiplayerCallbackSlots[3];
    if (in && palette.is_proc()) {
        const int before = in->Count();
        in->PushInt(player);
        in->Execute(palette);
        int32_t v = -1;
        if (in->Count() >= before + 1 && in->PopInt(&v)) line.palette = v;
    }
    line.text = text;
    line.shown = true;
    line.shown_at = platform::TickCount();
}

void Multiplayer::ExpireLines(uint32_t now) {
    // A line shown at 10000 is still there at 15000 and is cleared by the first call after that.
    for (MessageLine& line : lines_)
        if (line.shown && now - line.shown_at > kLineShowMs) line = MessageLine{};
}

}  // namespace qorse::net
