#pragma once
// The multiplayer session: it owns the network provider and everything about the computers
// of a game (connecting, the receive loop's share, the host, what happens when a computer
// leaves), and the further duties of the same object: the divergence checksums, the file
// transfer and the setup of a network game (leaders, faiths, machine identifiers, the setup
// screens). The options block and the chat lines live in the Game's network panel; their
// rules are here too, beside the messages that carry them.
//
// One per App, inside its network frame; everything runs on the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "net/net_interface.h"
#include "net/veld_provider.h"
#include "script/object.h"

struct z_stream_s;

namespace qorse {
class App;
class FileProgress;
class Game;
}  // namespace qorse

namespace qorse::net {

class Lockstep;

inline constexpr int kChecksumQueueEntries = 100;
inline constexpr int kChecks = 6;
inline constexpr int kXferChunkBytes = 120;
inline constexpr int kXferBufferBytes = 240;
inline constexpr int kLeaderPlayers = 16;
inline constexpr int kGuidSize = 16;
// A transfer that grows past this many bytes is refused: a peer cannot fill the disk.
inline constexpr int64_t kMaxXferFileBytes = 256ll << 20;
// An open transfer that hears nothing for this long is given up.
inline constexpr uint32_t kXferAbandonMs = 30000;

// The CHECKSUM payload: ten signed 32-bit fields.
struct ChecksumRecord {
    int32_t computer = 0, message_id = 0, type = 0, tick = 0;
    std::array<int32_t, kChecks> values{};  // EXE, GS, Random-Seed, Player-Stats, KEL, PlayAnimation
    bool operator==(const ChecksumRecord&) const = default;
};

// The XFER payload.
struct XferChunk {
    char kind = 0;
    uint8_t target = 0;
    int16_t level = 0;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t percent = 0;
    std::array<uint8_t, kXferChunkBytes> data{};
    bool operator==(const XferChunk&) const = default;
};

struct LeaderMessage {  // REQUEST_LEADER and ASSIGN_LEADER
    int type = 0;
    int32_t player = 0;
    int32_t unit_type = -1;
    bool operator==(const LeaderMessage&) const = default;
};

struct JustEnteredMessage {
    int32_t computer = 0;
    std::array<uint8_t, kGuidSize> guid{};
    bool operator==(const JustEnteredMessage&) const = default;
};

struct SavedGuidsMessage {
    std::array<std::array<uint8_t, kGuidSize>, kMaxComputers> guids{};
    uint32_t known_mask = 0;
    bool operator==(const SavedGuidsMessage&) const = default;
};

struct ChatMessage {  // SEND_CHAT_STRING
    int32_t player = 0;
    int32_t target = -1;
    std::string text;
    bool operator==(const ChatMessage&) const = default;
};

struct OptionsMessage {  // SET_MULTIPLAYER_OPTIONS: the whole 164-byte block
    std::array<uint8_t, 164> block{};
    bool operator==(const OptionsMessage&) const = default;
};

// XFER's chunk, laid out by the transfer: kind, target, level (int16), offset, size, percent
// and 120 bytes of data; SAVED_GUIDS' four machine identifiers one after another.
void PutXferChunk(const XferChunk& m, RecordWriter& w);
bool GetXferChunk(RecordReader& r, XferChunk& m);
void PutSavedGuids(const SavedGuidsMessage& m, RecordWriter& w);
bool GetSavedGuids(RecordReader& r, SavedGuidsMessage& m);

// The messages' fields, in payload order.
inline constexpr auto kChecksumWire = Wire<ChecksumRecord>(
    CHECKSUM, Int32<&ChecksumRecord::computer>("computer"), Int32<&ChecksumRecord::message_id>("message id"),
    Int32<&ChecksumRecord::type>("message type"), Int32<&ChecksumRecord::tick>("tick"),
    Int32Array<&ChecksumRecord::values>("values"));  // six values, EXE first
inline constexpr auto kXferWire =
    Wire<XferChunk>(XFER, Custom<XferChunk, 16 + kXferChunkBytes, PutXferChunk, GetXferChunk>("chunk"));
inline constexpr auto kRequestLeaderWire = Wire<LeaderMessage>(
    REQUEST_LEADER, Int32<&LeaderMessage::player>("player"), Int32<&LeaderMessage::unit_type>("unit type"));
inline constexpr auto kAssignLeaderWire = Wire<LeaderMessage>(
    ASSIGN_LEADER, Int32<&LeaderMessage::player>("player"), Int32<&LeaderMessage::unit_type>("unit type"));
inline constexpr auto kJustEnteredWire = Wire<JustEnteredMessage>(
    JUST_ENTERED, Int32<&JustEnteredMessage::computer>("computer"), Bytes<&JustEnteredMessage::guid>("machine identifier"));
inline constexpr auto kSavedGuidsWire = Wire<SavedGuidsMessage>(
    SAVED_GUIDS, Custom<SavedGuidsMessage, kGuidSize * kMaxComputers, PutSavedGuids, GetSavedGuids>("machine identifiers"),
    Int32<&SavedGuidsMessage::known_mask>("known mask"));  // read as its low four bits
inline constexpr auto kChatWire = Wire<ChatMessage>(SEND_CHAT_STRING, Int32<&ChatMessage::player>("player"),
                                                    Int32<&ChatMessage::target>("target"),
                                                    Text<&ChatMessage::text, 100, 99>("text"));
inline constexpr auto kOptionsWire =
    Wire<OptionsMessage>(SET_MULTIPLAYER_OPTIONS, Bytes<&OptionsMessage::block>("options block"));

GameMessage Encode(const ChecksumRecord& m);
GameMessage Encode(const XferChunk& m);
GameMessage Encode(const LeaderMessage& m);
GameMessage Encode(const JustEnteredMessage& m);
GameMessage Encode(const SavedGuidsMessage& m);
GameMessage Encode(const ChatMessage& m);
GameMessage Encode(const OptionsMessage& m);
bool Decode(MessageView msg, ChecksumRecord* out);
bool Decode(MessageView msg, XferChunk* out);
bool Decode(MessageView msg, LeaderMessage* out);
bool Decode(MessageView msg, JustEnteredMessage* out);
bool Decode(MessageView msg, SavedGuidsMessage* out);
bool Decode(MessageView msg, ChatMessage* out);
bool Decode(MessageView msg, OptionsMessage* out);

class Multiplayer final : public NetSession {
public:
    Multiplayer(App& app, Lockstep& lockstep);
    ~Multiplayer() override;
    Multiplayer(const Multiplayer&) = delete;
    Multiplayer& operator=(const Multiplayer&) = delete;

    App& app() { return app_; }
    Game& game();
    // The current interface: the one this session connected, or one a test handed the
    // lockstep directly; null without one.
    NetInterface* net() const;

    // ---- connection (multiplayer.cpp) ----
    int Connect(int kind);
    int Disconnect();
    void ResetNetworking();
    void ClearMessages();
    int SendTo(GameMessage& msg, int computer);
    void MarkComputerLeft(int computer) override;
    void MarkSelfLeft() override;
    bool HasLeft(int computer) const override {
        return computer >= 1 && computer <= kMaxComputers && left_[static_cast<size_t>(computer)] != 0;
    }
    std::vector<std::string> KnownComputerNames() const override { return service_.known_names; }
    void CloseOnlineSession() override { service_.CloseSession(); }
    OnlineService& online_service() { return service_; }
    void ProcessLeftComputers();
    // The host hands the players of the computers that left to itself, from the campaign map.
    void HandOverDepartedPlayers();
    // A battle that a computer which left fought is ended by the computer that ends it, as
    // soon as its clock lets it: also where the battle began only after the loss was met
    // here (on the campaign map), or where its clock stood then with the READY held.
    void EndDepartedComputersBattle();
    // The lowest-numbered computer left of those that run the battle's messages, or the host
    // with none of them left.
    int CombatEnder();
    void ComputerLeft(int computer);
    void OnPlayerDeleted(int computer);
    void SetAwaitedComputers();
    void ClearComputerBits(int computer);
    uint32_t AwaitedComputers() const { return awaited_; }
    void UpdateComputerOptions() override;
    void SetMultiplayerFlag(int32_t on) override;
    void ReceiveLoop() override;
    bool IsLocalCombat();
    // Runs a stored procedure when it is executable.
    void RunHook(ScriptObject proc);
    void RunOpenWaitDialog() { RunHook(open_wait_proc); }
    // A record that the receive loop takes at once instead of queueing.
    bool ConsumeOnReceipt(const GameMessage& msg);

    // ---- divergence checksums (checksums.cpp) ----
    void ResetChecksums();
    void SendChecksum(int32_t message_id, int type);
    // `phase` is the phase the record was sent from (its message's): a computer on the world
    // map while others fight a battle on their combat maps holds another state than they do,
    // and a record of the combat map is awaited from the battle's computers alone.
    void CheckChecksum(const ChecksumRecord& record, int phase);
    // A test switch: this computer reports a different random seed from now on.
    void set_diverge_for_test(int32_t v) { diverge_for_test_ = v; }
    int32_t exe_sum() const { return exe_sum_; }

    // ---- file transfer (file_transfer.cpp) ----
    int DoXfer(char kind, int target, int32_t level);
    int ReceiveXferChunk(const XferChunk& chunk);
    void XferProgress(int percent, int reserved, int computer);
    std::string XferFileName(char kind, int32_t level);
    // Gives up a transfer that has heard nothing for too long (each pump).
    void CheckXferTimeout();

    // ---- setup (net_setup.cpp) ----
    void JustEntered(int computer);
    int SetComputerGuid(int computer, const std::array<uint8_t, kGuidSize>& guid);
    int GetComputerGuid(int computer, std::array<uint8_t, kGuidSize>* guid) const;
    int SetPlayerLeader(int32_t player, int32_t unit_type);
    int RequestLeader(int32_t unit_type);
    void SendSetupState();
    void SendSetPlayer(int32_t player, int32_t computer);
    void MatchGuids();
    void OnRequestLeader(const LeaderMessage& m);
    void OnAssignLeader(const LeaderMessage& m);
    void OnJustEntered(const JustEnteredMessage& m);
    void OnSavedGuids(const SavedGuidsMessage& m);
    void GameSelectPulse();
    void EnterNetScreen(int state);
    void ExitNetScreen(int state);
    int32_t Leader(int32_t player) const {
        return player >= 0 && player < kLeaderPlayers ? leaders_[static_cast<size_t>(player)] : -1;
    }
    bool FaithTaken(int32_t faith) const {
        return faith >= 0 && faith < kLeaderPlayers && faith_taken_[static_cast<size_t>(faith)];
    }
    int net_screen_state() const { return net_screen_state_; }
    uint32_t known_mask() const { return known_mask_; }

    // ---- options and chat (net_panel.cpp) ----
    void SetOptionsDefaults(bool network);
    void SetOptionValue(int n, int32_t value, bool send);
    void SetOptionMinimum(int n, int32_t minimum, bool send);
    void SetOptionMaximum(int n, int32_t maximum, bool send);
    void StepOption(int n, int direction);
    int SendOptions();
    void OnSetOptions(const OptionsMessage& m);
    int32_t OptionEffective(int n) const;
    int32_t TurnTimeLimit() const;
    void SetScenarioName(const std::string& name);
    std::string ScenarioName() const;
    std::string GetMultiScenarioName();
    void OpenChatInput(int32_t target);
    void SendChatLine();
    void CloseChatInput();
    void PostChat(int32_t player, const std::string& text);
    void OnChat(const ChatMessage& m);
    void ShowLine(int32_t player, int32_t target, const std::string& text);
    void ExpireLines(uint32_t now);
    bool chat_open() const { return chat_open_; }
    const std::string& chat_buffer() const { return chat_buffer_; }
    struct MessageLine {
        bool shown = false;
        uint32_t shown_at = 0;
        std::string text;
        std::string picture;
        int32_t palette = -1;
    };
    const MessageLine& line(int i) const { return lines_[static_cast<size_t>(i)]; }
    int32_t chat_font = -1;
    // The hotkeys' switch (`enablehotkeys`, `disablehotkeys`; off while the chat line is
    // open), which the keyboard routing reads.
    bool hotkeys_enabled = true;

    // The procedures the operators store.
    ScriptObject open_wait_proc{}, close_wait_proc{}, exit_message_proc{};
    ScriptObject assign_leader_proc{}, game_select_proc{}, scenario_name_proc{};
    ScriptObject checksum_proc{}, stat_log_proc{};
    bool stat_logging = false;
    // The direct-start flag's copy for `kepisenabled?` lives in the App (NotFromLobby).

private:
    int ConnectThroughService();
    void RunAssignLeader(int32_t a, int32_t b, int32_t faith);
    int32_t FaithOf(int32_t unit_type) const;
    void EndXfer();
    void ReportDivergence(int check, int l, int j, const ChecksumRecord& a, const ChecksumRecord& b, int32_t id);

    App& app_;
    Lockstep& lockstep_;
    std::unique_ptr<NetInterface> owned_;
    OnlineService service_;
    std::array<int32_t, kMaxComputers + 1> left_{};
    // The computers that have left this connection, one bit each (bit c for computer c).
    uint32_t departed_ = 0;
    // The players whose hand-over this computer posted as the host, one bit each.
    uint32_t handed_over_ = 0;
    uint32_t awaited_ = 0;

    struct ChecksumEntry {
        int32_t id = 0;
        std::array<ChecksumRecord, kMaxComputers + 1> records{};
        // The phase each computer sent its record from: only records of one phase describe
        // the same state.
        std::array<int, kMaxComputers + 1> phases{};
        std::array<bool, kChecks> reported{};
        uint32_t pending = 0;
        uint32_t received = 0;  // the computers whose records are here
    };
    std::array<bool, kChecks> check_enabled_{};
    std::vector<ChecksumEntry> checksum_queue_;
    int32_t exe_sum_ = 0;
    int32_t diverge_for_test_ = 0;

    std::unique_ptr<z_stream_s> inflate_;
    std::string xfer_name_;
    int64_t xfer_written_ = 0;
    uint32_t xfer_last_chunk_ = 0;
    std::unique_ptr<FileProgress> progress_;

    std::array<int32_t, kLeaderPlayers> leaders_{};
    std::array<bool, kLeaderPlayers> faith_taken_{};
    std::array<std::array<uint8_t, kGuidSize>, kMaxComputers + 1> guids_{};
    uint32_t known_mask_ = 0;
    int net_screen_state_ = 0;
    uint32_t last_game_select_ = 0;

    bool chat_open_ = false;
    std::string chat_buffer_;
    int32_t chat_player_ = -1;
    int32_t chat_target_ = -1;
    std::array<MessageLine, 4> lines_{};
    std::string scenario_file_name_;
};

// The messages of the session, in the network's handler table.
std::span<const MessageHandlerEntry<Multiplayer>> MultiplayerMessageHandlers();

}  // namespace qorse::net
