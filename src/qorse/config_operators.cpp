#include "qorse/config_operators.h"

#include "app/app.h"
#include "audio/sound_manager.h"
#include "audio/sound_operators.h"
#include "game/config_file.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// The file's values that the program's parts hold: the sound manager's attenuations and
// building-speech flag, the display's blit switch, the interface's help panels (no block
// while the list has no panels) and the local selection's centre-on-movement flag.
class ProgramConfigHolders final : public ConfigHolders {
public:
    explicit ProgramConfigHolders(Interpreter& in)
        : app_(HostOf(in)), display_(DisplayOf(in)), sound_(SoundOf(in)), ui_(InterfaceOf(in)) {}
    int32_t HelpPanelCount() override { return ui_ ? ui_->help_panels.RecordCount() : -1; }
    int32_t HelpPanelChecked(int32_t panel) override {
        return ui_ && panel >= 0 && panel < ui_->help_panels.count() ? ui_->help_panels.panel(panel).checked : 1;
    }
    void SetHelpPanelChecked(int32_t panel, int32_t checked) override {
        if (ui_ && panel >= 0 && panel < ui_->help_panels.count()) ui_->help_panels.panel(panel).checked = checked;
    }
    bool VolumesInForce(std::array<int32_t, 4>* volumes) override {
        return sound_ && sound_->VolumesInForce(volumes);
    }
    int32_t BuildingSpeech() override { return sound_ ? sound_->BuildingSpeechFlag : 1; }
    void SetBuildingSpeech(int32_t flag) override {
        if (sound_) sound_->SetBuildingSpeechFlag(flag);
    }
    void SetCenterOnMovement(int32_t flag) override {
        if (app_) app_->LocalSelection().center_on_movement = flag;
    }
    int32_t UseDDrawBlt() override { return display_ ? display_->UseDDrawBlt : 1; }
    void SetUseDDrawBlt(int32_t flag) override {
        if (display_) display_->UseDDrawBlt = flag;
    }

private:
    App* app_;
    Display* display_;
    SoundManager* sound_;
    Interface* ui_;
};

void op_loadconfig(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    ProgramConfigHolders holders(in);
    LoadConfig(*g, holders, ConfigFilePath());
}

// The file's writers give the script no result; a file that could not be written (a full
// disk, a folder that cannot be made) is a "File Error" besides the debug line.
void SaveConfigOrReport(Interpreter& in, Game& g) {
    ProgramConfigHolders holders(in);
    if (!SaveConfig(g, holders, ConfigFilePath())) in.RaiseCode(kErrFile);
}

void op_saveconfig(Interpreter& in) {
    if (Game* g = GameOf(in)) SaveConfigOrReport(in, *g);
}

// The volumes last read from the file (or the start values when none was read) go to the
// sound manager.
void op_setlastaudiosettings(Interpreter& in) {
    Game* g = GameOf(in);
    SoundManager* sm = SoundOf(in);
    if (g && sm) sm->SetLastAudioSettings(g->LastAudioSettings);
}

void op_vorlachdeathcounter(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    g->VorlachCounter = static_cast<int32_t>(static_cast<uint32_t>(g->VorlachCounter) + 1u);
    SaveConfigOrReport(in, *g);
}

void op_set_show_completed_quests(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    Game* g = GameOf(in);
    if (!g) return;
    g->ShowCompletedQuests = flag;
    SaveConfigOrReport(in, *g);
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
