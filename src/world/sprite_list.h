#pragma once
// The world's sprite list: it owns every map object of the current map and gives each its
// id. Ids below the reserved count belong to the fixed path balls; ids from there up to the
// capacity are for all other sprites. It answers lookups by id, walks sprites by type, owner
// and turn step, keeps the draw order, ticks every sprite each game tick and reads and writes
// sprite files, creating each object from its type code.
//
// Removal: a sprite that is removed (by the game, or because the list is cleared) leaves its
// slot at once, but is freed only by `FreeRetired`, which the game calls at its fixed points
// (after a game tick, after a game message) and never while a walk of the list is running.
// So a script hook that removes sprites from inside a walk never leaves the walk, or the
// engine code around the hook, holding freed memory.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/record_io.h"
#include "state/combat_record.h"
#include "world/path_indicator.h"
#include "world/siege_layering.h"
#include "world/sprite.h"

namespace qorse {

class Army;
class Map;
class SpriteKinds;
class World;
struct Selection;

class SpriteList {
public:
    SpriteList() = default;
    ~SpriteList();
    SpriteList(const SpriteList&) = delete;
    SpriteList& operator=(const SpriteList&) = delete;

    // ---- set-up and teardown ----
    int Init(int32_t capacity, int32_t path_balls, Map* map);
    void Clear();
    void Free();
    // Frees the sprites removed since the last call; does nothing while a walk runs.
    void FreeRetired();
    // Takes a sprite that has left its slot; it is freed by the next FreeRetired.
    void Retire(Sprite* sprite);

    // ---- ids and links ----
    int32_t Link(Sprite* sprite);
    int Unlink(int32_t id);
    Sprite* GetSprite(int32_t id) const;

    // ---- walks (after the given sprite, or from the first when given none) ----
    Sprite* NextOfType(const Sprite* after, int32_t type);
    Army* NextArmy(Army* after);
    Sprite* NextOwnedBy(int32_t player, const Sprite* after);
    // The same walks by id (after -1: from the first), for walks that run script hooks
    // between their steps: the id of a removed sprite still leads to the next one. -1 at
    // the end.
    int32_t NextArmyId(int32_t after);
    int32_t NextIdOfType(int32_t after, int32_t type) const;
    Sprite* FindFollower(int32_t leader_key, int32_t second_key) const;
    void RemoveFollowersOf(int32_t leader_key);
    void RemoveNonArmySprites();

    // ---- per-turn steps for the game's current player ----
    void BeginTurnCities();
    void BeginTurnArmies();
    void BeginTurnSpellEffects();
    void BeginTurnBuildings();
    void BeginTurnTerrainSprites();
    void EndTurnAll();
    void ResetArmyTurnFlags();

    // ---- ticking, positions and graphics ----
    int Tick(int32_t arg);
    void UpdateScreenPositions();
    void UpdateAllGraphics();
    void ShiftAll(int32_t dx, int32_t dy);
    void RefreshKel(const Kel* kel);
    // 0 for a mode outside 0..8; else the graphics of every sprite are chosen again.
    int SetZoomMode(int32_t mode);
    void RelinkAll();

    // ---- draw order and picking ----
    int32_t SortByDepth();
    int32_t SortForSiege();
    std::span<Sprite* const> DrawList() const {
        return {draw_list_.data(), static_cast<size_t>(draw_count_)};
    }
    int32_t SpriteIdAtScreen(int32_t x, int32_t y) { return SpriteIdAtScreenOfType(x, y, -1); }
    int32_t SpriteIdAtScreenOfType(int32_t x, int32_t y, int32_t type);

    // ---- path balls ----
    PathIndicator* PathBall(int32_t index) {
        return index >= 0 && index < reserved_ ? &path_balls_[static_cast<size_t>(index)] : nullptr;
    }
    bool IsPathBall(const Sprite* sprite) const;
    // Every ball hidden and free.
    void HidePathBalls();
    void HideTargetBalls(int32_t key);
    // One step of a path shown: the next ball in order from the first takes the step's
    // location, cost and direction with the kel and the mode; false when every ball is used.
    // The caller marks the last and rebuilds the draw list.
    struct PathStep {
        int32_t location = -1;
        int32_t direction = -1;
        int32_t cost = 0;
        int32_t mode = 0;
    };
    bool ShowPathBall(int32_t index, const PathStep& step, int32_t kel);
    // A target marker on the location for the army `key`, replacing that army's earlier one,
    // at screen (x, y) for `countdown` draws; the draw list includes the balls from now on.
    void ShowTargetBall(int32_t location, int32_t key, int32_t countdown, int32_t kel, int32_t x,
                        int32_t y);
    // The draw order again, with or without the balls.
    void ShowPathBallsInDrawOrder(bool shown) {
        path_balls_shown = shown;
        RebuildDrawList();
    }

    // ---- sight (visibility.cpp) ----
    // Every map object with a sight radius owned by the player (a negative player: by any of
    // players 0..7) reveals its sight around it; a player above 7 has none.
    void RevealSight(int32_t player);

    // ---- drag-box selection ----
    int SelectArmiesInRect(Selection& selection, const ScreenRect& rect);

    // ---- sprite files ----
    // A file is read and checked whole before the list changes: a truncated record, an
    // unknown type code, a count beyond the capacity or a location outside the map refuses
    // it (0, with a debug line and LastLoadError) and leaves the list as it was.
    int Save(RecordWriter& out) const;
    int Load(RecordReader& in, bool append, std::array<CombatRecord, 2>* combat_records);
    int LoadOntoTacticalMap(RecordReader& in, bool append);
    // The check that LoadOntoTacticalMap makes before it changes anything: false (with the
    // debug line and LastLoadError) for a file it would refuse. The reader does not move.
    bool CheckTacticalFile(RecordReader& in);
    // The same check of a sprite block for any reader, named by `reader` in the debug line.
    bool CheckRecords(RecordReader& in, const char* reader);
    const std::string& LastLoadError() const { return load_error_; }

    // ---- the files of a battle (tactical_files.cpp) ----
    // The sprites that take part in the battle about to start: the two sides' armies (or
    // the armies their places hold) and what else stands in the map's sub-area. 1.
    int WriteCombatSnapshot(RecordWriter& out);
    // The survivors of the battle in their result groups, then the two sides' result
    // records. 1.
    int WriteCombatResult(RecordWriter& out);
    // The defender's main group when it kept units (count 1), else nothing (count 0). 1.
    int WriteLevelFile(RecordWriter& out);

    // ---- state ----
    Map* map() const { return map_; }
    World* world() const;
    int32_t Capacity() const { return capacity_; }
    int32_t HighestId() const { return highest_id_; }
    int32_t Reserved() const { return reserved_; }
    int32_t Count() const;  // occupied slots from the reserved count up
    bool Loading() const { return loading_ != 0; }
    bool Walking() const { return walking_ > 0; }
    int32_t zoom_mode = 0;
    bool path_balls_shown = false;
    // Whether the end marker of the path shown last was drawn yet.
    bool end_marker_drawn = false;
    // Who shows the balls: the interface of the App that plays this list's game; null when
    // there is none.
    PathBallView* BallView() const;
    // A city siege is drawn by the draw layers of the siege's walls first (by rank, then by
    // depth); the combat turns it on while the battle it fights is a siege, and off after.
    SiegeLayering siege_layering;

private:
    class Walk;
    struct Staged;
    bool IsPathBallSlot(int32_t i) const { return i >= 0 && i < reserved_; }
    void RebuildDrawList();
    void LinkPathBalls();
    void RetireAll(bool path_balls_too);
    // The game's unit and artifact serials restart whenever the list is cleared or freed.
    void ResetUnitCounters();
    const SpriteKinds* kinds() const;
    void DestroyNow(Sprite* sprite) const;
    bool Refuse(const char* reason);
    bool ReadRecords(RecordReader& in, int32_t count, bool check_locations,
                     std::vector<Staged>* out);
    template <class Step>
    void ForEachOfCurrentPlayer(int32_t type, Step step);

    int32_t loading_ = 0;
    std::vector<Sprite*> slots_;
    std::vector<Sprite*> draw_list_;
    std::vector<std::pair<float, Sprite*>> sort_keys_;
    std::vector<std::pair<std::pair<int32_t, float>, Sprite*>> siege_keys_;
    int32_t capacity_ = 0;
    int32_t draw_count_ = 0;
    int32_t highest_id_ = 0;
    std::unique_ptr<PathIndicator[]> path_balls_;
    Map* map_ = nullptr;
    int32_t reserved_ = 0;

    int walking_ = 0;
    std::vector<Sprite*> retired_;
    std::unordered_set<const Sprite*> retired_set_;
    std::vector<std::unique_ptr<PathIndicator[]>> retired_path_balls_;
    std::string load_error_;
};

}  // namespace qorse
