#include "qorse/config_operators.h"

#include "app/app.h"
#include "game/config_file.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"

namespace qorse {

namespace {

// The file's values that the program's parts hold. The display keeps its blit switch. The
// sound manager keeps no attenuations and no building-speech flag yet, and the interface no
// help-panel records and no centre-on-movement flag in its selections: those stay with the
// defaults of ConfigHolders until their parts exist.
class ProgramConfigHolders final : public ConfigHolders {
public:
    explicit ProgramConfigHolders(Display* display) : display_(display) {}
    int32_t UseDDrawBlt() override { return display_ ? display_->UseDDrawBlt : 1; }
    void SetUseDDrawBlt(int32_t flag) override {
        if (display_) display_->UseDDrawBlt = flag;
    }

private:
    Display* display_;
};

void op_loadconfig(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    ProgramConfigHolders holders(DisplayOf(in));
    LoadConfig(*g, holders, ConfigFilePath());
}

void op_saveconfig(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    ProgramConfigHolders holders(DisplayOf(in));
    SaveConfig(*g, holders, ConfigFilePath());
}

// The volumes read from the file go to the sound manager, and the ambient level that the
// tick fades towards jumps to the new ambient setting. The sound manager has no volumes yet,
// so nothing is applied; the volumes read stay in the game and are what the next save writes.
void op_setlastaudiosettings(Interpreter&) {}

void op_vorlachdeathcounter(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    g->VorlachCounter = static_cast<int32_t>(static_cast<uint32_t>(g->VorlachCounter) + 1u);
    ProgramConfigHolders holders(DisplayOf(in));
    SaveConfig(*g, holders, ConfigFilePath());
}

void op_set_show_completed_quests(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    Game* g = GameOf(in);
    if (!g) return;
    g->ShowCompletedQuests = flag;
    ProgramConfigHolders holders(DisplayOf(in));
    SaveConfig(*g, holders, ConfigFilePath());
}

constexpr OperatorEntry kConfigOperators[] = {
    {"loadconfig", op_loadconfig},
    {"saveconfig", op_saveconfig},
    {"setlastaudiosettings", op_setlastaudiosettings},
    {"vorlachdeathcounter", op_vorlachdeathcounter},
    {"cheatvorlach", op_vorlachdeathcounter},
    {"set_show_completed_quests", op_set_show_completed_quests},
};

}  // namespace

std::span<const OperatorEntry> ConfigOperators() { return kConfigOperators; }

}  // namespace qorse
