#pragma once
// A network as a game on one computer sees it, that keeps every message posted to it and runs
// none. Tests that need more of the road (a clock, other computers, delivery) derive from it
// and override only that.

#include <string>
#include <vector>

#include "app/services.h"
#include "messages/game_message.h"

namespace qorse::testing {

class RecordingNetwork : public NetworkService {
public:
    void PumpMessages() override {}
    void PulseLockstep() override {}
    void SendPulse() override {}
    void Disconnect() override {}
    int PostGameMessage(GameMessage& msg) override {
        posted.push_back(msg);
        return 1;
    }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string*) override { return false; }
    bool SpawnLobbyStub(const std::string&) override { return false; }
    int ThisComputer() override { return this_computer; }
    // A transfer is kept as its kind, target and number, with how many messages were posted
    // before it.
    int DoXfer(char kind, int computer, int32_t number) override {
        transfers.push_back(std::string(1, kind) + " " + std::to_string(computer) + " " + std::to_string(number) +
                            " after " + std::to_string(posted.size()));
        return 1;
    }

    std::vector<GameMessage> posted;
    std::vector<std::string> transfers;
    int this_computer = 1;
};

}  // namespace qorse::testing
