#pragma once
// The combat's state: the combat kind (a city siege tells the map's sprite list to draw by
// wall layers), the front wall of a besieged city, the flee marks' kels, the two sides'
// result records and the sorting of a battle's survivors into their result groups
// (combat_result.cpp) and the two armies of the automatic combat resolution (the session).

#include <array>
#include <cstdint>

#include "armies/army.h"
#include "combat/city_walls.h"
#include "combat/close_combat.h"
#include "combat/location_frame.h"
#include "combat/combat_ai.h"
#include "combat/combat_session.h"
#include "game/game_parts.h"
#include "world/sprite_kinds.h"
#include "world/map.h"

namespace qorse {

inline constexpr uint8_t kCombatKindSiege = 2;

// One entry of a side's result record.
struct ResultEntry {
    int32_t unit_type = -1;
    int32_t index = -1;  // in the army the unit ended up in; negative: the entry is free
    int32_t group = -1;
};
ResultEntry GetResultEntry(const CombatRecord& record, int32_t slot);
void SetResultEntry(CombatRecord& record, int32_t slot, const ResultEntry& entry);
// Every entry free.
void ClearResultRecord(CombatRecord& record);

class CombatState final : public CombatPart {
public:
    CombatState();

    Army* AutocalcArmy(int side) override {
        return side == 0 || side == 1 ? &session.autocalc.Pseudo(side) : nullptr;
    }
    CombatSession* Session() override { return &session; }
    void ResolveAutocalc(Game& game) override;
    void SetFrameMapSize(int32_t width, int32_t height) override { frame.SetMapSize(width, height); }
    void CheckCombatEnd(Game& game) override { qorse::CheckCombatEnd(game); }
    int SendLeaveCombat(Game& game) override { return qorse::SendLeaveCombat(game); }

    int32_t CombatKind() const override { return combat_kind; }
    int32_t FrontWallDirection() const override { return front_wall_direction; }
    int32_t FleeMarkKel(int32_t index) const override {
        return index >= 0 && index < kFleeMarkKels ? flee_mark_kels[static_cast<size_t>(index)] : -1;
    }
    void SetFleeMarkKel(int32_t index, int32_t kel) override {
        if (index >= 0 && index < kFleeMarkKels) flee_mark_kels[static_cast<size_t>(index)] = kel;
    }
    CombatRecord* ResultRecord(int side) override {
        return side == 0 || side == 1 ? &result_records[static_cast<size_t>(side)] : nullptr;
    }
    void SortResultGroups(Map& map, bool result_file, ResultGroups* groups) override;

    // The battle's kind; a city siege tells the map's sprite list to draw by wall layers.
    void SetCombatKind(uint8_t kind) {
        combat_kind = kind;
        walls.map = map;
        walls.ShareLayering(kind == kCombatKindSiege);
    }

    // The battle's orders and blows (orders.cpp, order_replication.cpp, close_combat.cpp).
    void SendPendingOrders(Game& game) override;
    void ExecuteOrder(Army& army) override;
    void StrikeTarget(Army& army) override;
    void FaceOrderTarget(Army& army) override;
    void RetinueBerserkOnKiller(Army& army) override;
    void GateFell(Army& gate) override;
    void CheckPursuit(Army& army) override;
    void StartCombatAI(Game& game, int32_t player) override;
    void TickCombatAI(Game& game, int32_t player) override { tactical_ai.Tick(game, player); }

    static constexpr int kFleeMarkKels = 9;

    uint8_t combat_kind = 0;
    // The besieged city's front wall as the view is rotated; the siege's walls set it.
    int32_t front_wall_direction = 0;
    std::array<int32_t, kFleeMarkKels> flee_mark_kels{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<CombatRecord, 2> result_records{};
    CloseCombatState close_combat;
    // The map a siege is fought on, whose sprite list draws by its wall layers; not owned.
    Map* map = nullptr;

    CombatSession session;
    // The besieged city's walls and gate, and the sides' relative frames.
    CityWalls walls;
    LocationFrame frame;
    // The computer-controlled sides' plays and groups, the run's formations, and the player
    // whose tactical scripts are running (-1: none; the relative frame's operators then take
    // this computer's own player's side).
    TacticalAI tactical_ai;
    // The empty army that stands in for a place without defenders.
    Army substitute;
};

}  // namespace qorse
