#pragma once
// The path display of one interface: when the army that this computer's player has selected
// has a planned path, it is shown on the map as a trail of path balls with the number of
// turns the walk takes; a move order on the combat map leaves a target marker that goes
// after a few draws. The balls belong to the world's sprite list; this decides when they
// show, and answers what they ask while they are drawn.

#include <cstdint>
#include <string>

#include "world/path_indicator.h"

namespace qorse {

class App;
class Army;
class SpriteList;

inline constexpr const char* kDefaultTurnsLabel = "+%d turns\n";

// The label format filled with the turns. The first integer conversion (%d or %i, with its
// flags and width) takes the number, "%%" gives a percent sign, and any other conversion is
// kept as written, so that a script's text never reads what is not there.
std::string FormatTurnsLabel(const std::string& format, int32_t turns);

class PathDisplay final : public PathBallView {
public:
    void Attach(App* app) { app_ = app; }

    // The current army's path during this computer's turn outside combat, else nothing.
    void Update();
    // An army was given a new path or stepped: shown again when it is this computer's
    // selected army and the indicators are on.
    void OnArmyMoved(int32_t army_id);
    void Show(Army& army);
    void Cancel();
    // Every ball hidden, whoever showed it.
    void HideBalls();
    // The balls of the army's path, whatever is selected: 0 when it stands in a battle.
    int ShowArmyPath(Army& army);
    // A move order's marker on the combat map, keyed by the army.
    void ShowTargetBall(int32_t location, int32_t army_id);
    // `setpathindicators`: the balls join the draw order while on.
    void SetIndicatorsOn(int32_t on);

    // ---- what the balls ask ----
    bool BallsDrawn() override;
    void OnFirstEndMarker(int32_t x, int32_t y) override;
    void DrawTurnsLabel(int32_t x, int32_t y) override;

    int32_t indicators_on = 1;
    int32_t target_delay = 5;
    int32_t turns_to_destination = 0;
    int32_t font_handle = -1;  // the label's font in the graphic pool; none: no label
    int32_t shown = 0;
    uint32_t start_tick = 0;
    int32_t kel_handle = -1;
    std::string label_format = kDefaultTurnsLabel;

private:
    SpriteList* Balls();

    App* app_ = nullptr;
};

}  // namespace qorse
