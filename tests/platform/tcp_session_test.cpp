// The TCP stand-in of the network library on the loopback address: games found through the
// rendezvous folder, joining, player ids and names, messages between players, players that
// leave, a host that leaves, and frames from a hostile peer that are refused without harm.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/net_frame.h"
#include "platform/paths.h"
#include "platform/tcp_session.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse::platform {
namespace {

using qorse::testing::DebugCapture;
using qorse::testing::TempFolder;

class TcpSessionTest : public ::testing::Test {
protected:
    TcpSessionTest() { setenv("QORSE_NET_DIR", folder.string().c_str(), 1); }
    ~TcpSessionTest() override { unsetenv("QORSE_NET_DIR"); }

    // Pumps every session until the condition holds or about five seconds have passed (a
    // loaded machine can take that long to make a connection).
    bool PumpUntil(std::vector<TcpSession*> sessions, const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            for (TcpSession* s : sessions) {
                uint32_t from;
                std::vector<uint8_t> data;
                while (s->Receive(&from, &data)) received.push_back({s, from, data});
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Host(TcpSession& s) {
        ASSERT_TRUE(s.InitProvider(1));
        uint32_t id = 99;
        ASSERT_TRUE(s.CreateGame("demo", "cksum=1,2", 4, "Host", &id));
        EXPECT_EQ(id, 0u);
    }
    // A join waits for the host's answer, which in a test the same process gives: the host
    // is served meanwhile from a thread of its own (and from nowhere else).
    uint32_t Join(TcpSession& host, TcpSession& s, const std::string& name) {
        EXPECT_TRUE(s.InitProvider(1));
        std::vector<NetGameEntry> games = s.ListGames();
        EXPECT_EQ(games.size(), 1u);
        uint32_t id = 99;
        std::atomic<bool> joining{true};
        std::thread serve([&] {
            while (joining) {
                uint32_t from;
                std::vector<uint8_t> d;
                host.Receive(&from, &d);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const bool ok = !games.empty() && s.JoinGame(games[0].address, name, &id);
        joining = false;
        serve.join();
        return ok ? id : 99;
    }

    struct Got {
        TcpSession* at;
        uint32_t from;
        std::vector<uint8_t> data;
    };
    TempFolder folder{"tcp"};
    std::vector<Got> received;
};

TEST_F(TcpSessionTest, ProvidersListLoopbackFirstAndOnlyItInitialises) {
    const std::vector<NetProvider> providers = TcpSession::Providers();
    ASSERT_GE(providers.size(), 2u);
    EXPECT_EQ(providers[0].name, "Loopback TCP/IP");
    TcpSession s;
    EXPECT_FALSE(s.InitProvider(providers[1].id));
    EXPECT_EQ(s.LastError(), kNetErrorBadProvider);
    EXPECT_TRUE(s.InitProvider(providers[0].id));
}

TEST_F(TcpSessionTest, JoinersGetDenseIdsNamesAndRelayedMessages) {
    TcpSession host, a, b;
    Host(host);
    const std::vector<NetGameEntry> games = a.ListGames();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].name, "demo");
    EXPECT_EQ(games[0].description, "cksum=1,2");
    EXPECT_EQ(games[0].address.rfind("127.0.0.1:", 0), 0u);
    std::vector<std::pair<int, uint32_t>> events;
    host.SetEventHandler([&](int e, uint32_t p) { events.push_back({e, p}); });
    EXPECT_EQ(Join(host, a, "Alice"), 1u);
    EXPECT_EQ(Join(host, b, "Bob"), 2u);
    ASSERT_TRUE(PumpUntil({&host, &a, &b}, [&] {
        uint32_t first, last, count;
        return a.PlayerIdRange(&first, &last, &count) && count == 3 && events.size() == 2;
    }));
    EXPECT_EQ(events, (std::vector<std::pair<int, uint32_t>>{{kEventPlayerJoined, 1}, {kEventPlayerJoined, 2}}));
    std::string name;
    ASSERT_TRUE(a.PlayerName(2, &name));
    EXPECT_EQ(name, "Bob");
    ASSERT_TRUE(b.PlayerName(0, &name));
    EXPECT_EQ(name, "Host");

    // Joiner to joiner and host to joiner, in order.
    const std::vector<uint8_t> one = {1, 2, 3}, two = {4, 5};
    ASSERT_TRUE(a.Send(2, one));
    ASSERT_TRUE(a.Send(2, two));
    ASSERT_TRUE(host.Send(1, two));
    ASSERT_TRUE(PumpUntil({&host, &a, &b}, [&] { return received.size() == 3; }));
    std::vector<Got> at_b;
    for (const Got& g : received)
        if (g.at == &b) at_b.push_back(g);
    ASSERT_EQ(at_b.size(), 2u);
    EXPECT_EQ(at_b[0].from, 1u);
    EXPECT_EQ(at_b[0].data, one);
    EXPECT_EQ(at_b[1].data, two);
    EXPECT_FALSE(a.Send(1, one)) << "not to itself";
    EXPECT_FALSE(a.Send(3, one)) << "not to a player that is not there";
}

TEST_F(TcpSessionTest, APlayerThatClosesLeavesEveryoneAndKeepsItsIdAway) {
    TcpSession host, b;
    auto a = std::make_unique<TcpSession>();
    Host(host);
    ASSERT_EQ(Join(host, *a, "Alice"), 1u);
    ASSERT_EQ(Join(host, b, "Bob"), 2u);
    std::vector<std::pair<int, uint32_t>> at_host, at_b;
    host.SetEventHandler([&](int e, uint32_t p) { at_host.push_back({e, p}); });
    b.SetEventHandler([&](int e, uint32_t p) { at_b.push_back({e, p}); });
    ASSERT_TRUE(PumpUntil({&host, a.get(), &b}, [&] {
        uint32_t f, l, c;
        return b.PlayerIdRange(&f, &l, &c) && c == 3;
    }));
    at_b.clear();
    a.reset();
    ASSERT_TRUE(PumpUntil({&host, &b}, [&] { return !at_host.empty() && !at_b.empty(); }));
    EXPECT_EQ(at_host.back(), std::make_pair(kEventPlayerLeft, 1u));
    EXPECT_EQ(at_b.back(), std::make_pair(kEventPlayerLeft, 1u));
    std::string name;
    EXPECT_FALSE(b.PlayerName(1, &name));
    EXPECT_TRUE(b.PlayerName(2, &name)) << "the others keep their ids";
    EXPECT_FALSE(b.Send(1, std::vector<uint8_t>{1}));
}

// A player that writes and goes between two reads of the others: its last words come before
// its leaving, from a joiner and from the host alike.
TEST_F(TcpSessionTest, WhatAPlayerSentBeforeItClosedIsDeliveredBeforeItLeaves) {
    auto host = std::make_unique<TcpSession>();
    auto a = std::make_unique<TcpSession>();
    TcpSession b;
    Host(*host);
    ASSERT_EQ(Join(*host, *a, "Alice"), 1u);
    ASSERT_EQ(Join(*host, b, "Bob"), 2u);
    ASSERT_TRUE(PumpUntil({host.get(), a.get(), &b}, [&] {
        uint32_t f, l, c;
        return b.PlayerIdRange(&f, &l, &c) && c == 3 && a->PlayerIdRange(&f, &l, &c) && c == 3;
    }));
    // Every link is up once a first message has crossed each: the next goes out at once.
    received.clear();
    ASSERT_TRUE(a->Send(2, std::vector<uint8_t>{6}));
    ASSERT_TRUE(host->Send(2, std::vector<uint8_t>{5}));
    ASSERT_TRUE(PumpUntil({host.get(), a.get(), &b}, [&] { return received.size() == 2; }));
    ASSERT_TRUE(a->Send(2, std::vector<uint8_t>{7}));
    ASSERT_TRUE(host->Send(2, std::vector<uint8_t>{8, 9}));
    ASSERT_TRUE(PumpUntil({host.get(), a.get()}, [] { return true; }));
    std::vector<std::pair<int, uint32_t>> events;
    b.SetEventHandler([&](int e, uint32_t p) { events.push_back({e, p}); });
    received.clear();
    a.reset();
    host.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(PumpUntil({&b}, [&] { return events.size() == 2; }));
    ASSERT_EQ(received.size(), 2u) << "the last messages were lost with their senders";
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got;
    for (const Got& g : received) got.push_back({g.from, g.data});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got[0], std::make_pair(0u, std::vector<uint8_t>{8, 9}));
    EXPECT_EQ(got[1], std::make_pair(1u, std::vector<uint8_t>{7}));
}

// A player that sends to another whose link to it is not up yet, and leaves at once, still
// has its message delivered: it serves its links for a moment before it goes.
TEST_F(TcpSessionTest, WhatAPlayerSentBeforeItsLinkWasUpIsDeliveredWhenItLeavesAtOnce) {
    TcpSession host;
    auto a = std::make_unique<TcpSession>();
    TcpSession b;
    Host(host);
    ASSERT_EQ(Join(host, *a, "Alice"), 1u);
    ASSERT_EQ(Join(host, b, "Bob"), 2u);
    ASSERT_TRUE(PumpUntil({&host, a.get(), &b}, [&] {
        uint32_t f, l, c;
        return b.PlayerIdRange(&f, &l, &c) && c == 3 && a->PlayerIdRange(&f, &l, &c) && c == 3;
    }));
    std::vector<std::pair<int, uint32_t>> events;
    b.SetEventHandler([&](int e, uint32_t p) { events.push_back({e, p}); });
    received.clear();
    ASSERT_TRUE(a->Send(2, std::vector<uint8_t>{7}));
    a.reset();
    ASSERT_TRUE(PumpUntil({&host, &b}, [&] { return !events.empty(); }));
    ASSERT_EQ(received.size(), 1u) << "the message was lost with its sender";
    EXPECT_EQ(received[0].from, 1u);
    EXPECT_EQ(received[0].data, std::vector<uint8_t>{7});
}

int RawConnect(const std::string& address);

TEST_F(TcpSessionTest, WhenTheHostLeavesTheLowestRemainingHostsAndNothingBetweenTheOthersIsLost) {
    auto host = std::make_unique<TcpSession>();
    TcpSession a, b;
    Host(*host);
    ASSERT_EQ(Join(*host, a, "Alice"), 1u);
    ASSERT_EQ(Join(*host, b, "Bob"), 2u);
    uint32_t flags = 0;
    ASSERT_TRUE(host->ReadFlags(&flags));
    ASSERT_TRUE(host->WriteFlags(flags | 0x40));
    std::vector<std::pair<int, uint32_t>> at_a, at_b;
    a.SetEventHandler([&](int e, uint32_t p) { at_a.push_back({e, p}); });
    b.SetEventHandler([&](int e, uint32_t p) { at_b.push_back({e, p}); });
    ASSERT_TRUE(PumpUntil({host.get(), &a, &b}, [&] {
        uint32_t f, l, n;
        return a.PlayerIdRange(&f, &l, &n) && n == 3;
    }));
    at_a.clear();
    at_b.clear();
    // Alice and Bob talk at once, while their own link may still be coming up.
    std::vector<uint8_t> next = {0};
    auto talk = [&](int n) {
        for (int i = 0; i < n; ++i, ++next[0]) {
            ASSERT_TRUE(a.Send(2, next));
            ASSERT_TRUE(b.Send(1, next));
        }
    };
    talk(20);
    ASSERT_TRUE(PumpUntil({host.get(), &a, &b}, [&] { return received.size() == 40; }));
    // The host goes as a crashed one would, leaving its game's file behind.
    std::string file;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) file = entry.path().string();
    std::string stale;
    ASSERT_TRUE(ReadWholeFile(file, &stale));
    talk(20);
    host.reset();
    { std::ofstream(file, std::ios::binary) << stale; }
    talk(20);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return received.size() == 120 && !at_a.empty() && !at_b.empty(); }));
    talk(20);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return received.size() == 160; }));
    for (TcpSession* at : {&a, &b}) {
        std::vector<uint8_t> seen;
        for (const Got& g : received)
            if (g.at == at) {
                EXPECT_EQ(g.from, at == &a ? 2u : 1u);
                seen.push_back(g.data[0]);
            }
        ASSERT_EQ(seen.size(), 80u);
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i) << "lost or out of order";
    }
    EXPECT_EQ(at_a, (std::vector<std::pair<int, uint32_t>>{{kEventPlayerLeft, 0}}));
    EXPECT_EQ(at_b, (std::vector<std::pair<int, uint32_t>>{{kEventPlayerLeft, 0}}));
    EXPECT_TRUE(a.IsHost());
    EXPECT_FALSE(b.IsHost());
    EXPECT_EQ(a.OwnId(), 1u);
    EXPECT_EQ(b.OwnId(), 2u);
    EXPECT_EQ(b.HostId(), 1u);
    uint32_t first, last, count;
    ASSERT_TRUE(b.PlayerIdRange(&first, &last, &count));
    EXPECT_EQ(std::make_tuple(first, last, count), std::make_tuple(1u, 2u, 2u));
    ASSERT_TRUE(a.ReadFlags(&flags));
    EXPECT_EQ(flags, 0x40u) << "the new host knows the game's flags";

    // The new host's game replaces the old one's, and a late joiner gets a new id and the
    // others' links.
    TcpSession c;
    ASSERT_EQ(Join(a, c, "Carol"), 3u);
    EXPECT_EQ(c.HostId(), 1u);
    ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] {
        uint32_t f, l, n;
        return b.PlayerIdRange(&f, &l, &n) && n == 3;
    }));
    ASSERT_TRUE(c.Send(2, std::vector<uint8_t>{99}));
    ASSERT_TRUE(b.Send(3, std::vector<uint8_t>{98}));
    ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return received.size() == 162; }));
    for (size_t i = 160; i < 162; ++i) {
        const Got& g = received[i];
        EXPECT_EQ(g.from, g.at == &b ? 3u : 2u);
        EXPECT_EQ(g.data, std::vector<uint8_t>{static_cast<uint8_t>(g.at == &b ? 99 : 98)});
    }

    // A connection that claims a player with a key it was not given gets nowhere.
    DebugCapture debug;
    const int fd = RawConnect(b.Address());
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> claim =
        BuildFrame(FrameKind::kPeer, 3, 2, std::vector<uint8_t>{0x51, 0x4e, 0x54, 0x31, 1, 2, 3, 4});
    ASSERT_EQ(send(fd, claim.data(), claim.size(), 0), static_cast<ssize_t>(claim.size()));
    ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return debug.Text().find("an id it was not given") != std::string::npos; }));
    close(fd);
    ASSERT_TRUE(c.Send(2, std::vector<uint8_t>{97}));
    ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return received.size() == 163; }));
    EXPECT_EQ(received.back().from, 3u);
}

// A joiner whose host goes before it answers follows the game to its next host, whether
// its hello was waiting in the old host's backlog or could not reach it at all.
TEST_F(TcpSessionTest, AJoinerCaughtByTheHostsLeavingJoinsTheNewHost) {
    auto host = std::make_unique<TcpSession>();
    TcpSession a, late;
    Host(*host);
    ASSERT_EQ(Join(*host, a, "Alice"), 1u);
    ASSERT_TRUE(PumpUntil({host.get(), &a}, [&] {
        uint32_t f, l, n;
        return a.PlayerIdRange(&f, &l, &n) && n == 2;
    }));
    ASSERT_TRUE(late.InitProvider(1));
    const std::vector<NetGameEntry> games = late.ListGames();
    ASSERT_EQ(games.size(), 1u);
    std::atomic<bool> joining{true};
    uint32_t id = 99;
    bool joined = false;
    // Nobody serves the old host while Carol joins: her hello is never answered there.
    std::thread joiner([&] {
        joined = late.JoinGame(games[0].address, "Carol", &id);
        joining = false;
    });
    std::thread serve([&] {
        while (joining) {
            uint32_t from;
            std::vector<uint8_t> d;
            a.Receive(&from, &d);
            a.Wait(5);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.reset();
    joiner.join();
    serve.join();
    ASSERT_TRUE(joined);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(late.HostId(), 1u);
    EXPECT_TRUE(a.IsHost());
    // The welcome can come before the new host's roster: both are known once it is in.
    ASSERT_TRUE(PumpUntil({&a, &late}, [&] {
        uint32_t f, l, n;
        return late.PlayerIdRange(&f, &l, &n) && n == 2 && a.PlayerIdRange(&f, &l, &n) && n == 2;
    }));
    ASSERT_TRUE(late.Send(1, std::vector<uint8_t>{7}));
    ASSERT_TRUE(PumpUntil({&a, &late}, [&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].at, &a);
    EXPECT_EQ(received[0].from, 2u);
    ASSERT_TRUE(a.Send(2, std::vector<uint8_t>{8}));
    ASSERT_TRUE(PumpUntil({&a, &late}, [&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].at, &late);
    EXPECT_EQ(received[1].data, std::vector<uint8_t>{8});
    uint32_t first, last, count;
    ASSERT_TRUE(late.PlayerIdRange(&first, &last, &count));
    EXPECT_EQ(std::make_tuple(first, last, count), std::make_tuple(1u, 2u, 2u));
}

// One broken link of four: the game goes on without the higher-numbered of its two players,
// which hears so and is out of it, and every player that stays reaches every other.
TEST_F(TcpSessionTest, ABrokenLinkLetsTheHigherNumberedOfItsPlayersGo) {
    for (const auto& [cut_at, cut_to] : {std::pair{1u, 2u}, {2u, 3u}, {3u, 0u}, {0u, 1u}}) {
        SCOPED_TRACE(std::to_string(cut_at) + "-" + std::to_string(cut_to));
        received.clear();
        std::array<TcpSession, 4> s;
        std::array<std::vector<std::pair<int, uint32_t>>, 4> events;
        Host(s[0]);
        for (uint32_t i = 1; i < 4; ++i) ASSERT_EQ(Join(s[0], s[i], "P" + std::to_string(i)), i);
        std::vector<TcpSession*> all = {&s[0], &s[1], &s[2], &s[3]};
        ASSERT_TRUE(PumpUntil(all, [&] {
            uint32_t f, l, n;
            return std::all_of(s.begin(), s.end(), [&](TcpSession& x) { return x.PlayerIdRange(&f, &l, &n) && n == 4; });
        }));
        // Every link carries a message, so every link is up before one is cut.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j)
                if (i != j) {
                    ASSERT_TRUE(s[i].Send(j, std::vector<uint8_t>{static_cast<uint8_t>(i)}));
                }
        ASSERT_TRUE(PumpUntil(all, [&] { return received.size() == 12; }));
        for (uint32_t i = 0; i < 4; ++i) s[i].SetEventHandler([&events, i](int e, uint32_t p) { events[i].push_back({e, p}); });
        DebugCapture debug;
        const uint32_t out = std::max(cut_at, cut_to);
        s[cut_at].CutLink(cut_to);
        ASSERT_TRUE(PumpUntil(all, [&] {
            uint32_t f, l, n;
            for (uint32_t i = 0; i < 4; ++i)
                if (i != out && !(s[i].PlayerIdRange(&f, &l, &n) && n == 3)) return false;
            return !events[out].empty() && events[out].back() == std::pair{kEventPlayerLeft, out};
        }));
        EXPECT_NE(debug.Text().find("Connection Lost"), std::string::npos);
        received.clear();
        size_t sent = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (i == out) continue;
            EXPECT_EQ(events[i], (std::vector<std::pair<int, uint32_t>>{{kEventPlayerLeft, out}})) << "at " << i;
            std::string name;
            EXPECT_FALSE(s[i].PlayerName(out, &name));
            for (uint32_t j = 0; j < 4; ++j)
                if (j != i && j != out) {
                    ASSERT_TRUE(s[i].Send(j, std::vector<uint8_t>{static_cast<uint8_t>(10 + i)}));
                    ++sent;
                }
        }
        ASSERT_TRUE(PumpUntil(all, [&] { return received.size() == sent; }));
        for (const Got& g : received) EXPECT_EQ(g.data[0], 10 + g.from);
        EXPECT_TRUE(s[out == 0 ? 1 : 0].IsHost());
    }
}

TEST_F(TcpSessionTest, AClosedGameRefusesJoiners) {
    TcpSession host, a;
    Host(host);
    uint32_t flags = 0;
    ASSERT_TRUE(host.ReadFlags(&flags));
    ASSERT_TRUE(host.WriteFlags(flags | kGameFlagClosed));
    EXPECT_EQ(Join(host, a, "Late"), 99u);
    EXPECT_EQ(a.LastError(), kNetErrorGameNotFound);
}

// A raw connection to the host, as a hostile program would make it.
int RawConnect(const std::string& address) {
    const size_t colon = address.rfind(':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
    inet_pton(AF_INET, address.substr(0, colon).c_str(), &addr.sin_addr);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A joiner's hello; it says it listens at 127.0.0.1:1, where nobody does.
std::vector<uint8_t> Hello(const std::string& name) {
    std::vector<uint8_t> body = {0x51, 0x4e, 0x54, 0x31};
    std::string padded = name;
    padded.resize(kPlayerNameSize, '\0');
    body.insert(body.end(), padded.begin(), padded.end());
    for (uint8_t b : {127, 0, 0, 1, 1, 0}) body.push_back(b);
    return BuildFrame(FrameKind::kHello, kNoPlayer, 0, body);
}

TEST_F(TcpSessionTest, HostileFramesAreRefusedAndTheGameGoesOn) {
    TcpSession host, a;
    Host(host);
    ASSERT_EQ(Join(host, a, "Alice"), 1u);
    DebugCapture debug;
    const int fd = RawConnect(host.Address());
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> stream = Hello("Mallory");
    // An unknown kind, a sender that is not the connection's player, a sender outside the
    // four ids, a data frame too long for its kind, one to a player that is not there, a
    // broken link to itself and a notice that the game goes on without another player.
    const std::vector<uint8_t> body = {1, 2, 3};
    for (const auto& f : {BuildFrame(static_cast<FrameKind>(10), 2, 0, body), BuildFrame(FrameKind::kData, 1, 0, body),
                          BuildFrame(FrameKind::kData, 7, 0, body), BuildFrame(FrameKind::kRoster, 2, 0, body),
                          BuildFrame(FrameKind::kData, 2, 3, body), BuildFrame(FrameKind::kLostLink, 2, 0, std::vector<uint8_t>{2}),
                          BuildFrame(FrameKind::kDropped, 2, 0, std::vector<uint8_t>{1})})
        stream.insert(stream.end(), f.begin(), f.end());
    const std::vector<uint8_t> good = BuildFrame(FrameKind::kData, 2, 0, std::vector<uint8_t>{42});
    stream.insert(stream.end(), good.begin(), good.end());
    ASSERT_EQ(send(fd, stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return !received.empty(); }));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].from, 2u);
    EXPECT_EQ(received[0].data, std::vector<uint8_t>{42});
    const std::string text = debug.Text();
    for (const char* why : {"unknown frame kind", "sender is not the connection's player", "player id out of range",
                            "wrong body size for its kind", "addressee not in the game", "a broken link to no other player",
                            "another player's notice"})
        EXPECT_NE(text.find(why), std::string::npos) << why;

    // A length no frame has: the stream cannot be followed, so the peer is let go.
    const uint8_t bad[] = {0xff, 0xff, 5, 2, 0};
    ASSERT_EQ(send(fd, bad, sizeof bad, 0), static_cast<ssize_t>(sizeof bad));
    std::string name;
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return !host.PlayerName(2, &name); }));
    EXPECT_NE(debug.Text().find("frame length out of range"), std::string::npos);
    close(fd);
    // The honest joiner is still served.
    ASSERT_TRUE(a.Send(0, std::vector<uint8_t>{7}));
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return received.size() == 2; }));
}

// True once the host has closed the raw connection (its end reads as closed).
bool ClosedByPeer(int fd) {
    uint8_t byte;
    for (;;) {
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
        if (n < 0) return false;
    }
}

// Writes `frame` over and over from a thread of its own until the peer closes or `stop`.
class Flood {
public:
    Flood(int fd, std::vector<uint8_t> frame, const std::atomic<bool>& stop) {
        std::vector<uint8_t> block;
        while (block.size() < 16384) block.insert(block.end(), frame.begin(), frame.end());
        thread_ = std::thread([fd, block = std::move(block), &stop, this] {
            while (!stop && send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) sent_ += block.size();
        });
    }
    ~Flood() { thread_.join(); }
    size_t sent() const { return sent_; }

private:
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(TcpSessionTest, AConnectionWithoutItsHelloIsClosedAtItsFirstFrameThatIsNone) {
    TcpSession host, a;
    Host(host);
    ASSERT_EQ(Join(host, a, "Alice"), 1u);
    DebugCapture debug;
    // Frames of a length any frame may have but of no known kind, as fast as the host takes
    // them, from four connections: each is closed at its first frame, and only a few of their
    // farewells are logged.
    std::atomic<bool> stop{false};
    std::vector<int> fds;
    std::vector<std::unique_ptr<Flood>> floods;
    for (int i = 0; i < 4; ++i) {
        fds.push_back(RawConnect(host.Address()));
        ASSERT_GE(fds.back(), 0);
        floods.push_back(std::make_unique<Flood>(fds.back(), BuildFrame(static_cast<FrameKind>(99), 0, 0, std::vector<uint8_t>(200, 7)), stop));
    }
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] {
        for (int fd : fds)
            if (!ClosedByPeer(fd)) return false;
        return true;
    }));
    stop = true;
    floods.clear();
    for (int fd : fds) close(fd);
    const std::string text = debug.Text();
    EXPECT_NE(text.find("before its hello: unknown frame kind"), std::string::npos);
    EXPECT_EQ(text.find("frame refused"), std::string::npos) << "nothing was skipped";
    // A frame of a known kind that is no hello, and a hello that is not a joiner's to a host.
    for (const auto& first : {BuildFrame(FrameKind::kData, 2, 0, std::vector<uint8_t>{1}),
                              BuildFrame(FrameKind::kAlive, 2, 0, {})}) {
        const int fd = RawConnect(host.Address());
        ASSERT_EQ(send(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
        EXPECT_TRUE(PumpUntil({&host}, [&] { return ClosedByPeer(fd); }));
        close(fd);
    }
    // The player is still served.
    ASSERT_TRUE(a.Send(0, std::vector<uint8_t>{7}));
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].from, 1u);
}

TEST_F(TcpSessionTest, StrangersAreFewAndMustSayHelloSoon) {
    setenv("QORSE_NET_SILENCE_MS", "400", 1);
    TcpSession host;
    unsetenv("QORSE_NET_SILENCE_MS");
    Host(host);
    // Twelve connections that say nothing: the oldest make room for the newest, and the rest
    // are closed when their hello is overdue.
    std::vector<int> fds;
    for (int i = 0; i < 12; ++i) {
        fds.push_back(RawConnect(host.Address()));
        ASSERT_GE(fds.back(), 0);
        PumpUntil({&host}, [] { return true; });
    }
    ASSERT_TRUE(PumpUntil({&host}, [&] { return ClosedByPeer(fds[0]) && ClosedByPeer(fds[3]); }));
    EXPECT_FALSE(ClosedByPeer(fds[11]));
    ASSERT_TRUE(PumpUntil({&host}, [&] { return ClosedByPeer(fds[11]); }));
    for (int fd : fds) close(fd);
}

TEST_F(TcpSessionTest, APlayerThatSendsTooManyRefusedFramesIsLetGoAndLoggedAFewTimes) {
    TcpSession host, a;
    Host(host);
    ASSERT_EQ(Join(host, a, "Alice"), 1u);
    DebugCapture debug;
    const int fd = RawConnect(host.Address());
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> hello = Hello("Mallory");
    ASSERT_EQ(send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    std::string name;
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return host.PlayerName(2, &name); }));
    std::atomic<bool> stop{false};
    {
        Flood flood(fd, BuildFrame(static_cast<FrameKind>(10), 2, 0, std::vector<uint8_t>(250, 1)), stop);
        ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return !host.PlayerName(2, &name); }));
        stop = true;
        shutdown(fd, SHUT_RDWR);
    }
    close(fd);
    const std::string text = debug.Text();
    EXPECT_NE(text.find("closed: too many refused frames"), std::string::npos);
    EXPECT_LE(CountOf(text, "frame refused: unknown frame kind"), 8u);
    EXPECT_NE(text.find("more refusals of this connection were not logged"), std::string::npos);
    ASSERT_TRUE(a.Send(0, std::vector<uint8_t>{7}));
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return !received.empty(); }));
}

TEST_F(TcpSessionTest, TakingMessagesUntilNoneEndsWhileAPlayerFloods) {
    TcpSession host;
    Host(host);
    const int fd = RawConnect(host.Address());
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> hello = Hello("Mallory");
    ASSERT_EQ(send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    std::string name;
    ASSERT_TRUE(PumpUntil({&host}, [&] { return host.PlayerName(1, &name); }));
    std::atomic<bool> stop{false};
    size_t sent = 0;
    {
        Flood flood(fd, BuildFrame(FrameKind::kData, 1, 0, std::vector<uint8_t>(261, 5)), stop);
        // Each loop takes what one read brought, however fast the messages come.
        size_t taken = 0;
        for (int loop = 0; loop < 20; ++loop) {
            uint32_t from;
            std::vector<uint8_t> data;
            size_t this_loop = 0;
            while (host.Receive(&from, &data)) ++this_loop;
            EXPECT_LE(this_loop * 266, size_t{1} << 17) << "one read is bounded";
            taken += this_loop;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop = true;
        shutdown(fd, SHUT_RDWR);
        sent = flood.sent();
        EXPECT_GT(taken, 0u);
    }
    close(fd);
    EXPECT_GT(sent, 0u);
}

TEST_F(TcpSessionTest, WaitSleepsUntilTrafficComes) {
    TcpSession host, a;
    Host(host);
    ASSERT_EQ(Join(host, a, "Alice"), 1u);
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] {
        uint32_t f, l, c;
        return a.PlayerIdRange(&f, &l, &c) && c == 2;
    }));
    // Nothing to say: the wait lasts its time.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.Wait(60));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    // A message wakes it long before its end, and the next receive has it.
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        a.Send(0, std::vector<uint8_t>{3});
    });
    EXPECT_TRUE(host.Wait(20000));
    sender.join();
    ASSERT_TRUE(PumpUntil({&host}, [&] { return !received.empty(); }));
    EXPECT_EQ(received[0].data, std::vector<uint8_t>{3});
}

TEST_F(TcpSessionTest, ASleepServesTheConnectionsAndHandsNothingOverUntilTheNextReceive) {
    TcpSession host, a;
    Host(host);
    std::vector<std::pair<int, uint32_t>> events;
    size_t received_at_join = 99;
    host.SetEventHandler([&](int e, uint32_t p) {
        events.push_back({e, p});
        received_at_join = received.size();
    });
    ASSERT_TRUE(a.InitProvider(1));
    const std::vector<NetGameEntry> games = a.ListGames();
    ASSERT_EQ(games.size(), 1u);
    // The joiner gets its welcome while the host sleeps, and its message arrives meanwhile.
    uint32_t id = 99;
    bool joined = false;
    std::thread joiner([&] {
        joined = a.JoinGame(games[0].address, "Alice", &id);
        // The host is named to the joiner by the roster that follows the welcome.
        uint32_t from;
        std::vector<uint8_t> d;
        for (int i = 0; joined && i < 100 && !a.Send(0, std::vector<uint8_t>{5}); ++i) {
            a.Receive(&from, &d);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto before = std::chrono::steady_clock::now();
    host.ServeFor(300);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(290)) << "the whole sleep";
    joiner.join();
    ASSERT_TRUE(joined);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(events.empty()) << "nothing reached the caller while it slept";
    // The next receive gives the join first, then the message.
    ASSERT_TRUE(PumpUntil({&host, &a}, [&] { return !received.empty(); }));
    EXPECT_EQ(events, (std::vector<std::pair<int, uint32_t>>{{kEventPlayerJoined, 1}}));
    EXPECT_EQ(received_at_join, 0u);
    EXPECT_EQ(received[0].data, std::vector<uint8_t>{5});
}

TEST(NetFrameTest, ParseNeedsTheWholeFrameAndChecksItsBody) {
    const std::vector<uint8_t> f = BuildFrame(FrameKind::kData, 1, 2, std::vector<uint8_t>(261, 9));
    Frame frame;
    size_t consumed = 0;
    const char* why = "";
    EXPECT_EQ(ParseFrame(std::span(f).first(1), &frame, &consumed, &why), FrameResult::kNeedMore);
    EXPECT_EQ(ParseFrame(std::span(f).first(f.size() - 1), &frame, &consumed, &why), FrameResult::kNeedMore);
    ASSERT_EQ(ParseFrame(f, &frame, &consumed, &why), FrameResult::kFrame);
    EXPECT_EQ(consumed, f.size());
    EXPECT_EQ(frame.body.size(), 261u);
    const std::vector<uint8_t> too_long = BuildFrame(FrameKind::kData, 1, 2, std::vector<uint8_t>(262, 9));
    EXPECT_EQ(ParseFrame(too_long, &frame, &consumed, &why), FrameResult::kBad);
    const std::vector<uint8_t> empty_data = BuildFrame(FrameKind::kData, 1, 2, {});
    EXPECT_EQ(ParseFrame(empty_data, &frame, &consumed, &why), FrameResult::kUnknown);
    Roster roster;
    const NetAddress at{0x0100007f, 4000};
    const Roster twice{0, 2, {{1, "a", at, 5}, {1, "b", at, 6}}};
    EXPECT_FALSE(DecodeRoster(EncodeRoster(twice), &roster));
    const Roster beyond_next{0, 3, {{0, "Host", at, 5}, {3, "Dee", at, 6}}};
    EXPECT_FALSE(DecodeRoster(EncodeRoster(beyond_next), &roster)) << "an id at or above the next one";
    const Roster no_port{0, 4, {{0, "Host", {0x0100007f, 0}, 5}}};
    EXPECT_FALSE(DecodeRoster(EncodeRoster(no_port), &roster));
    const Roster fine{kGameFlagClosed, 4, {{0, "Host", at, 5}, {3, "Dee", {0x0100007f, 4003}, 0xdeadbeef}}};
    ASSERT_TRUE(DecodeRoster(EncodeRoster(fine), &roster));
    EXPECT_EQ(roster.flags, kGameFlagClosed);
    EXPECT_EQ(roster.next_id, 4);
    ASSERT_EQ(roster.players.size(), 2u);
    EXPECT_EQ(roster.players[1].name, "Dee");
    EXPECT_EQ(roster.players[1].address.port, 4003);
    EXPECT_EQ(roster.players[1].address.ip, 0x0100007fu);
    EXPECT_EQ(roster.players[1].key, 0xdeadbeefu);
}

}  // namespace
}  // namespace qorse::platform
