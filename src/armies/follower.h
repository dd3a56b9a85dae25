#pragma once
// A follower: a light map object that draws one more figure beside its leader army. The
// further units of a world-map army stand around it as formation figures (made by the army,
// `Army::UpdateFollowers`), scripts attach free figures (addfollower), a ghost flies from
// a caster to its target army and runs its spell's ghost-hit procedure there (createghost),
// and the mount of a fallen rider runs off riderless toward its side's rear.
// A follower shows its leader's unit graphics with the leader's action and facing, and steps
// cell by cell toward the cell given relative to its leader. Followers come from and go back
// to the follower pool (`Follower::Create`, `Follower::Destroy`).

#include <cstdint>
#include <span>

#include "armies/mount_layers.h"
#include "script/interpreter.h"
#include "world/sprite.h"

namespace qorse {

class Army;
class Game;

// Follower flag bits, in the sprite's flags word.
inline constexpr uint32_t kFollowerRunaway = 0x02;
inline constexpr uint32_t kRunawayTurnAside = 0x04;  // the last step was refused
inline constexpr uint32_t kRunawayFirstStep = 0x08;
inline constexpr uint32_t kFollowerFormation = 0x10;
inline constexpr uint32_t kFollowerGhost = 0x20;
inline constexpr uint32_t kGhostDrawAsShadow = 0x40;
inline constexpr uint32_t kGhostDrawOnlyShadow = 0x80;
inline constexpr uint32_t kGhostNeedsSameFacing = 0x100;
inline constexpr uint32_t kGhostFlags = kGhostDrawAsShadow | kGhostDrawOnlyShadow | kGhostNeedsSameFacing;

// The saved record: the sprite base, then eleven int32.
inline constexpr int kFollowerRecordSize = 68;

class Follower : public Sprite {
public:
    Follower() {
        type = kSpriteFollower;
        Init();
    }
    ~Follower() override;
    // A follower from the pool, reset, or a new one.
    static Follower* Create();
    static void Destroy(Follower* follower);
    static int32_t LiveCount();
    // A follower of the leader's unit with the unit type's graphics, standing `cell_x`,
    // `cell_y` cells from its leader and drawn `sub_x`, `sub_y` cells off its cell's centre.
    // The caller puts it on the map.
    static Follower* Make(int32_t leader, int32_t unit_index, int32_t unit_type, int32_t cell_x, int32_t cell_y,
                          float sub_x, float sub_y);
    // The riderless mount of the army's drawn unit, put on the army's cell: it runs two cells
    // at a time away from the battle, turning aside where it may not step, and is gone when
    // it leaves the map or has been refused eleven steps. 0 when the map would not take it.
    static int MakeRunawayMount(Follower* follower, Army& army);

    // What a follower taken from the pool starts with; the ghost fields and the target
    // location keep what they had.
    void Init();

    int Tick(int32_t arg) override;
    int UpdateScreenPosition() override;
    int UpdateGraphics() override;
    int Draw(int32_t x, int32_t y, int32_t light) override;
    bool HitTestPixel(int32_t x, int32_t y) override;
    bool HitTestRect(int32_t x, int32_t y) override;
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    // Followers never reach a tactical map from a file: the record is read and dropped.
    int LoadOntoTacticalMap(RecordReader& in) override;

    // One step of eight toward the direction.
    void TurnToward(int32_t to);
    void RefreshKel(const Kel* kel) override;
    void InvalidateRect(DirtyRectSink* sink) override;
    int GetBounds(ScreenRect* rect) override;

    int32_t leader_key = -1;  // the leader army's id
    int32_t second_key = 0;   // the unit of the leader it shows
    int32_t unit_type = -1;
    int32_t source_army = -1;  // ghost: the caster army and unit
    int32_t source_unit = -1;
    int32_t spell = -1;  // ghost: whose ghost-hit procedure runs on arrival
    int32_t speed_percent = 100;
    int32_t ghost_value = -1;
    int32_t cell_x = 0;  // the target cell is the leader's cell plus these (wrapping)
    int32_t cell_y = 0;
    float sub_x = 0;  // the drawing offset inside the cell, in cells
    float sub_y = 0;
    int32_t direction = 0;  // 0..7 from north clockwise
    int32_t step_counter = 0;
    int32_t step_total = 0;  // ticks the current step takes; 0 standing
    int32_t target_location = -1;
    int32_t blocked_count = 0;  // runaway mount: steps refused over its whole run
    MountLayers mount_layers;

private:
    Army* Leader() const;
    bool Visible(uint32_t bits) const;
    void Stand(Army& leader);
    void SetLayerAction(int32_t action);
    void Face(int32_t facing);
    // A runaway mount's next cell: two along its heading, -1 off the map.
    int32_t RunawayTarget(const Map& map, Game& game, const Army& leader);
    int32_t shown_action_ = -1;  // the sequence the figure plays
};

std::span<const OperatorEntry> FollowerOperators();

}  // namespace qorse
