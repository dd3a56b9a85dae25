// The online-service provider over our service libraries (built beside this test): the
// libraries loaded by name and refused when one is missing, lacks its entries or refuses the
// start; the pairing with a second player whose place the test takes; numbering by the
// service's order; messages both ways through the service; the monitor thread started and
// stopped with the session, and a lost service noticed by it and by a send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "messages/message_types.h"
#include "net/message_wire.h"
#include "net/veld_provider.h"
#include "platform/shared_library.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse::net {
namespace {

namespace fs = std::filesystem;

// One message box raised through the service's message_box hook, in the order raised. The strings
// are owned copies, because the hook only gets views of them.
struct Box {
    std::string text, caption;
    uint32_t style = 0;
};

// Takes the place of the game's session behind the provider. It only records or counts what it is
// told, so a test can read afterwards what the provider reported.
class RecordingSession final : public NetSession {
public:
    void ReceiveLoop() override { ++receive_loops; }
    void MarkComputerLeft(int computer) override { left.push_back(computer); }
    void MarkSelfLeft() override { self_left = true; }
    void UpdateComputerOptions() override {}
    void SetMultiplayerFlag(int32_t on) override { multiplayer_flag = on; }
    // Computers in the order they were marked as left; a computer marked twice would appear twice.
    std::vector<int> left;
    bool self_left = false;
    int receive_loops = 0;
    int32_t multiplayer_flag = 0;
};

// The other player of the service's game, played by the test: its place in the meeting
// folder names a port the test listens on.
class OtherPlayer {
public:
    // Listening starts before the place file is written, so whoever reads the port from that file
    // can connect at once, even before ReadFrame accepts.
    explicit OtherPlayer(const fs::path& folder) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind takes a free one chosen by the system and parallel runs do not
        // collide; getsockname then reads it back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // Each unnamed stream closes at the end of its statement, so both files are complete when
        // the constructor returns.
        std::ofstream(folder / "place-1.lock");
        // Name on the first line, port in decimal on the second: the layout SendFrame expects of
        // place-0.txt.
        std::ofstream(folder / "place-1.txt") << "Over There\n" << ntohs(addr.sin_port) << "\n";
    }
    ~OtherPlayer() { StopListening(); }
    // May be called more than once: fd_ becomes -1, so the destructor does not close the same
    // number again after a test stopped listening early.
    void StopListening() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // The next frame sent to this player: its sender and bytes.
    bool ReadFrame(uint32_t* sender, std::vector<uint8_t>* bytes) {
        // Waits at most five seconds for a connection, so a message that never comes fails the
        // test instead of blocking it in accept.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        const int c = ::accept(fd_, nullptr, nullptr);
        // Eight bytes go ahead of the content: its length, then the sender's service number, each
        // four bytes in the machine's own byte order.
        uint8_t head[8];
        bool ok = ReadAll(c, head, 8);
        uint32_t n = 0;
        std::memcpy(&n, head, 4);
        std::memcpy(sender, head + 4, 4);
        bytes->resize(n);
        ok = ok && ReadAll(c, bytes->data(), n);
        ::close(c);
        return ok;
    }
    // Sends a frame to the player at the port of the meeting folder's place 0.
    static bool SendFrame(const fs::path& folder, uint32_t sender, const std::vector<uint8_t>& bytes) {
        std::ifstream place(folder / "place-0.txt");
        std::string name;
        int port = 0;
        // The name is read as a whole line because it can hold spaces, as "Right Here" does; the
        // port is the number on the next line.
        std::getline(place, name);
        place >> port;
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        uint8_t head[8];
        const uint32_t n = static_cast<uint32_t>(bytes.size());
        std::memcpy(head, &n, 4);
        std::memcpy(head + 4, &sender, 4);
        const bool ok = ::write(c, head, 8) == 8 && ::write(c, bytes.data(), n) == static_cast<ssize_t>(n);
        // Kept open a while: the frame must be read before the connection's end is.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(c);
        return ok;
    }

private:
    // Loops because one read on a stream socket may return fewer bytes than asked for. False when
    // the connection ends or fails before n bytes came; with n = 0 it succeeds without reading.
    static bool ReadAll(int fd, uint8_t* out, size_t n) {
        while (n > 0) {
            const ssize_t r = ::read(fd, out, n);
            if (r <= 0) return false;
            out += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    int fd_ = -1;
};

// Each test gets its own meeting folder, service, provider and recorded boxes. The tests call
// Initialize themselves, after arranging the other player or the library folder.
class VeldTest : public ::testing::Test {
protected:
    // The environment is prepared before a test calls Initialize. The validation variable is
    // removed, since a value inherited from outside could make the start fail, as the failed
    // validation case below shows.
    void SetUp() override {
        ::setenv("QORSE_VELD_DIR", meeting_.path().c_str(), 1);
        ::setenv("QORSE_VELD_PLAYERS", "2", 1);
        ::setenv("QORSE_VELD_NAME", "Right Here", 1);
        ::unsetenv("QORSE_VELD_VALIDATE");
        service_.library_folder = platform::LibraryFolder();
        // Answers a box at once instead of showing it. With no scripted answer left it gives 2,
        // Cancel, so an unexpected box cannot keep a test retrying without end.
        service_.hooks.message_box = [this](std::string_view text, std::string_view caption, uint32_t style) {
            boxes_.push_back({std::string(text), std::string(caption), style});
            const int answer = answers_.empty() ? 2 : answers_.front();
            // Each answer is used once: with {4, 2} the first box gets 4, the second 2, and a
            // third would get the default.
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return answer;
        };
        service_.hooks.pump_messages = [] { return true; };
        // Returns the requested name inside the text, so a test can tell from a box which script
        // string was looked up.
        service_.script_string = [](std::string_view name) { return "text of " + std::string(name); };
        veld_.SetSession(&session_);
    }
    // Runs also after a failed ASSERT, so the session is closed while the hooks and recorders it
    // may call still exist. Where a test has closed the session itself, this is a second call.
    void TearDown() override {
        service_.CloseSession();
        ::unsetenv("QORSE_VELD_DIR");
        ::unsetenv("QORSE_VELD_PLAYERS");
        ::unsetenv("QORSE_VELD_NAME");
        ::unsetenv("QORSE_VELD_VALIDATE");
    }
    // Checks up to 300 times, 10 ms apart, so for about three seconds. Needed for lines the
    // monitor thread writes, which come at a time the test does not control.
    bool WaitForDebugLine(const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (debug_.Text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Declared first and so destroyed last: output written while the members below are torn down
    // is still captured.
    testing::DebugCapture debug_;
    testing::TempFolder meeting_{"veld"};
    OnlineService service_;
    RecordingSession session_;
    // Built on service_, so it must stay declared after it.
    CVeld veld_{service_};
    std::vector<Box> boxes_;
    std::vector<int> answers_;
};

TEST_F(VeldTest, PairsWithTheOtherPlayerAndCarriesMessagesBothWays) {
    // The other player's place must exist before Initialize, because the service is set up for two
    // players.
    OtherPlayer other(meeting_.path());
    ASSERT_EQ(veld_.Initialize(), 1) << debug_.Text();
    ASSERT_TRUE(service_.session);
    EXPECT_TRUE(service_.session->monitor_running());
    // Service player 0 is computer 1 and hosts; the other player is computer 2.
    EXPECT_EQ(service_.service_player_number, 0);
    // The names stand in service order, so index 0 is computer 1 and index 1 is computer 2.
    EXPECT_EQ(service_.known_names, (std::vector<std::string>{"Right Here", "Over There"}));
    EXPECT_EQ(veld_.ThisComputer(), 1);
    EXPECT_TRUE(veld_.IsHost());
    EXPECT_EQ(veld_.CountComputers(), 2);
    EXPECT_EQ(veld_.GameName(), "VELD Game");
    EXPECT_EQ(session_.multiplayer_flag, 1);
    EXPECT_TRUE(boxes_.empty());

    GameMessage msg(PULSE);
    msg.set_used_length(29);
    ASSERT_TRUE(veld_.SendTo(msg, 2));
    // Starts at a number no player has here, so the 0 expected below can only come from the frame.
    uint32_t sender = 9;
    std::vector<uint8_t> got;
    ASSERT_TRUE(other.ReadFrame(&sender, &got));
    // The frame carries the service's number, 0, not the computer number 1.
    EXPECT_EQ(sender, 0u);
    EXPECT_EQ(got, std::vector<uint8_t>(msg.WireBytes().begin(), msg.WireBytes().end()));

    // From the other player: the record, from computer 2. One too long for a game message
    // ends the receive with nothing.
    ASSERT_TRUE(OtherPlayer::SendFrame(meeting_.path(), 1, got));
    std::vector<uint8_t> wire;
    int from = 0;
    int r = 1;
    // Result 0 means a message was received. The frame arrives in its own time, so the test asks
    // up to 200 times, 10 ms apart, about two seconds in all.
    for (int i = 0; i < 200 && r != 0; ++i) {
        r = veld_.ReceiveNetworkMessage(&wire, &from);
        if (r != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(r, 0);
    // Service player 1 sent it, which the provider turns into computer 2.
    EXPECT_EQ(from, 2);
    EXPECT_EQ(wire, got);
    ASSERT_TRUE(OtherPlayer::SendFrame(meeting_.path(), 1, std::vector<uint8_t>(300, 7)));
    // Gives the long frame time to arrive; otherwise the 1 below could merely mean that nothing
    // had come yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(veld_.ReceiveNetworkMessage(&wire, &from), 1);

    // Closed here and not left to TearDown, so the lines about the thread's end and the unloading
    // are in the text read next.
    service_.CloseSession();
    EXPECT_FALSE(service_.session);
    const std::string text = debug_.Text();
    for (const char* line : {"MonitorThread-Birth", "MonitorThread-GameStart", "NewGame ACK", "MonitorThread-Death",
                             "VELDEndThread thread terminated AOK", "Unloading VELD DLL"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(VeldTest, ALostServiceEndsTheMonitorAndThisComputersGame) {
    OtherPlayer other(meeting_.path());
    ASSERT_EQ(veld_.Initialize(), 1) << debug_.Text();
    // An empty file of this name in the meeting folder makes the service report itself lost.
    std::ofstream(meeting_.path() / "lost");
    // Waiting for the monitor first means that the send below meets a loss already noticed.
    EXPECT_TRUE(WaitForDebugLine("MonitorThread-Disconnect"));
    GameMessage msg(PULSE);
    EXPECT_FALSE(veld_.SendTo(msg, 2));
    EXPECT_TRUE(session_.self_left);
    EXPECT_FALSE(service_.session);
    // One box for the whole loss, though both the monitor and the send noticed it. The ASSERT also
    // guards the index below.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "VELD connection lost.");
    EXPECT_EQ(boxes_[0].caption, "Communications Error");
}

TEST_F(VeldTest, RetryStartsTheAttemptsAgainAndCancelMarksTheComputerLeft) {
    OtherPlayer other(meeting_.path());
    ASSERT_EQ(veld_.Initialize(), 1) << debug_.Text();
    // Closed only after the pairing, so the session is good but messages to computer 2 can no
    // longer be delivered.
    other.StopListening();
    veld_.set_send_timing(3, 0);
    answers_ = {4, 2};  // Retry, then Cancel
    GameMessage msg(PULSE);
    EXPECT_FALSE(veld_.SendTo(msg, 2));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, "text of errorsending");
    EXPECT_EQ(boxes_[0].caption, "text of gametitle");
    EXPECT_EQ(boxes_[0].style, 5u);
    // Three attempts, each followed by the receive loop, twice; then one after Cancel.
    EXPECT_EQ(session_.receive_loops, 7);
    // Marked once, after Cancel; the Retry before it marked nobody.
    EXPECT_EQ(session_.left, std::vector<int>{2});
}

TEST_F(VeldTest, LibrariesThatAreMissingOrIncompleteOrThatRefuseAreRefused) {
    // File names are appended to this folder without adding a separator, so it has to end in one;
    // the temporary folder below gets its "/" for the same reason.
    const std::string built = platform::LibraryFolder();
    // A null validate leaves the variable unset, and a null text means that no box may appear.
    struct Case {
        const char* name;
        // A file can be copied under the other library's name, which yields a library that loads
        // but lacks the expected entries.
        std::vector<std::pair<const char*, const char*>> files;  // copied from the build: from, to
        const char* validate;
        const char* text;
        const char* caption;
    };
    // The expected texts show the order of the checks. In the fourth case CorvanNW.so is absent
    // too, yet the complaint is about the entry of CNWValid, so that library is checked completely
    // before the other is looked for.
    const Case cases[] = {
        {"no libraries", {}, nullptr,
         "CNWValid.dll not found in Windows system folder.\nPlease check your installation before continuing.",
         "File load error"},
        {"no service library", {{"CNWValid.so", "CNWValid.so"}}, nullptr,
         "CorvanNW.dll not found in Window system folder.\nPlease check your installation before continuing.",
         "File load error"},
        {"a service library without the entries", {{"CNWValid.so", "CNWValid.so"}, {"CNWValid.so", "CorvanNW.so"}},
         nullptr,
         "There was a problem Initializing CorvanNW.dll.\nPlease check your installation before continuing.",
         "Initialization Error"},
        {"a validation library without its entry", {{"CorvanNW.so", "CNWValid.so"}}, nullptr,
         "There was a problem Initializing CNWValid.dll.\nPlease check your installation before continuing.",
         "Initialization Error"},
        {"a failed validation", {{"CNWValid.so", "CNWValid.so"}, {"CorvanNW.so", "CorvanNW.so"}}, "7",
         "Failure has occured with Internet play.", "Failure"},
        {"a refused start", {{"CNWValid.so", "CNWValid.so"}, {"CorvanNW.so", "CorvanNW.so"}}, "-1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no library copied for an earlier one can be found.
        testing::TempFolder folder{"libraries"};
        for (const auto& [from, to] : c.files) fs::copy_file(built + from, folder.path() / to);
        if (c.validate) ::setenv("QORSE_VELD_VALIDATE", c.validate, 1);
        else ::unsetenv("QORSE_VELD_VALIDATE");
        service_.library_folder = folder.path().string() + "/";
        boxes_.clear();
        // A new provider for each case, while service_ is shared, so a refusal must leave no
        // session behind in it.
        CVeld veld(service_);
        EXPECT_EQ(veld.Initialize(), 0);
        EXPECT_FALSE(service_.session);
        if (c.text) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, c.text);
            EXPECT_EQ(boxes_[0].caption, c.caption);
        } else {
            EXPECT_TRUE(boxes_.empty());
            EXPECT_NE(debug_.Text().find("InitializeVELD - got FAILED_TO_UPDATE"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qorse::net
