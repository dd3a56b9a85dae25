// The send that the providers share: its tries, and the computers it does not try at all.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "messages/message_types.h"
#include "net/net_interface.h"

namespace qorse::net {
namespace {

// The session around the provider: which computers are marked as left, and what a receive
// loop brings (a loop may tell of a computer that left).
class FakeSession final : public NetSession {
public:
    void ReceiveLoop() override {
        ++loops;
        if (on_loop) on_loop();
    }
    void MarkComputerLeft(int computer) override { left.at(static_cast<size_t>(computer)) = true; }
    void UpdateComputerOptions() override {}
    void SetMultiplayerFlag(int32_t) override {}
    bool HasLeft(int computer) const override { return left.at(static_cast<size_t>(computer)); }

    std::array<bool, kMaxComputers + 1> left{};
    int loops = 0;
    std::function<void()> on_loop;
};

// A provider whose every try fails: three computers, this one is 1.
class FailingProvider final : public NetInterface {
public:
    explicit FailingProvider(FakeSession& session) {
        SetSession(&session);
        own_provider_id_ = 10;
        this_computer_ = 1;
        computer_count_ = 3;
        for (int c = 1; c <= 3; ++c) computers_[static_cast<size_t>(c - 1)] = {static_cast<uint32_t>(9 + c), 1, "c", 0};
        set_send_timing(4, 0);
    }
    void Poll(Receiver&) override {}
    void Lose(int n) { computers_[static_cast<size_t>(n - 1)].lost = 1; }

    int tries = 0;

protected:
    SendTry TrySend(std::span<const uint8_t>, const ComputerInfo&, int) override {
        ++tries;
        return SendTry::kFailed;
    }
};

TEST(SharedSend, AComputerThatIsGoneOrKnownToHaveLeftIsNotTriedAndCountsAsSent) {
    struct Case {
        const char* what;
        bool lost_before, left_before, left_in_first_loop;
        int tries;
        bool sent, marked_left;
    } cases[] = {
        {"present: every try, then it is the computer that left", false, false, false, 4, false, true},
        {"lost", true, false, false, 0, true, false},
        // A computer whose leaving waits for the next game tick: trying it would hold this
        // computer for every try and wait, once for each message of a pump.
        {"marked as left", false, true, false, 0, true, true},
        {"marked as left by the loop after the first try", false, false, true, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession session;
        FailingProvider provider(session);
        if (c.lost_before) provider.Lose(2);
        session.left[2] = c.left_before;
        if (c.left_in_first_loop) session.on_loop = [&] { session.left[2] = true; };
        GameMessage msg(END_TURN);
        EXPECT_EQ(provider.SendTo(msg, 2), c.sent);
        EXPECT_EQ(provider.tries, c.tries);
        EXPECT_EQ(session.left[2], c.marked_left);
        EXPECT_FALSE(session.left[3]);
    }
}

}  // namespace
}  // namespace qorse::net
