#pragma once
// The custom leader's workbench: the army of champions and followers that the leader screen's
// scripts compose, with its spells, purchased artifacts, starting resources and buildings.
// The scripts keep finished leaders as leader files in the folder "custldr" and apply the
// workbench themselves when the game starts; the engine only holds it and reads and writes it.
//
// The workbench belongs to this computer's screen, not to the game every computer plays: its
// units take no unique ids and enter no unit history, so composing a leader changes nothing
// that the computers of a network game must agree on.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "armies/army.h"
#include "script/interpreter.h"

namespace qorse {

class FixedArmies;
class Game;
class RecordReader;
class RecordWriter;

inline constexpr int kVirtualSpells = 168;
inline constexpr int kVirtualPurchases = 30;
inline constexpr int kVirtualArtifactIds = 120;
inline constexpr int kVirtualSpellIdRows = 2;
inline constexpr int kVirtualSpellIdSlots = 240;
inline constexpr int kVirtualSpellIdsPreset = 192;  // the slots of each row that start at -1
inline constexpr int kVirtualUnitSpots = 12;
inline constexpr const char* kLeaderFolder = "custldr";

// The resource codes of `setvirtualresources` and `getvirtualresources`.
enum VirtualResource : int32_t { kVirtualFood, kVirtualFame, kVirtualGold, kVirtualCrystals, kVirtualResources };

class VirtualArmy {
public:
    VirtualArmy();
    VirtualArmy(const VirtualArmy&) = delete;
    VirtualArmy& operator=(const VirtualArmy&) = delete;

    // The leader files (leader_file.cpp). A named file "custldr/NAME" holds the spells, the
    // purchases, the two buildings, the barter points, the army, the resources and the game's
    // difficulty level; the default file of a player "custldr/Ntempldr.ldr" the spells, the
    // army and the resources. Neither has a header or a version: the army is in this
    // program's format. 1, or 0 when the workbench has no army or the file cannot be written
    // (the old file is left whole).
    int Save(Game& game, const std::string& name);
    int SaveDefault(int32_t player);
    // 1 once the whole file read; 0 when it cannot be opened or is damaged, and then nothing
    // of the workbench or the game changed.
    int Load(Game& game, FixedArmies& home, const std::string& name);
    int LoadDefault(Game& game, FixedArmies& home, int32_t player);

    // The files' contents, for the files above and the fuzz target. Read checks the whole
    // record before the workbench changes; a new army replaces the old one.
    void Write(RecordWriter& out, int32_t difficulty) const;
    void WriteDefault(RecordWriter& out) const;
    bool Read(RecordReader& in, FixedArmies& home, int32_t* difficulty);
    bool ReadDefault(RecordReader& in, FixedArmies& home);

    // A private copy of the army made through its saved record, in no list and on no
    // location; null when the record does not read back.
    static std::unique_ptr<Army> CopyArmy(Army& army, FixedArmies& home);

    // The twelve screen spots: each champion opens the next group of four (spots 0, 4, 8)
    // and its followers take the group's other spots, overflowing into the next groups'
    // follower spots; a unit with nowhere to go has no spot.
    void MapUnits(const UnitTypeTable* types);
    // The army index a unit put at the spot takes: the filled spots before it. -1 when the
    // army is full, there is none or the type is not in the table.
    int32_t AddUnitAtSpot(int32_t type, int32_t spot);
    int32_t ArmyId() const { return army ? army->id : -1; }

    std::unique_ptr<Army> army;
    // The last copy of `createtemparmy`, kept until the next one.
    std::unique_ptr<Army> temp_army;
    std::array<int32_t, kVirtualUnitSpots> unit_spots;
    int32_t barter_points = 0;
    int32_t stronghold = 0;
    int32_t great_temple = 0;
    int32_t fame = 0, food = 0, crystals = 0, gold = 0;
    std::array<int32_t, kVirtualSpells> spell_knowledge{};
    std::array<int32_t, kVirtualPurchases> artifacts_purchased;
    std::array<int32_t, kVirtualArtifactIds> artifact_ids;
    std::array<std::array<int32_t, kVirtualSpellIdSlots>, kVirtualSpellIdRows> spell_ids;
    int32_t custom_leader = 0;

private:
    void WriteArmyAndResources(RecordWriter& out) const;
};

// The file name of a named leader and of a player's default leader, in the leader folder.
std::string LeaderFilePath(const std::string& name);
std::string DefaultLeaderFilePath(int32_t player);

// savevirtualarmy ... iscustomleader?
std::span<const OperatorEntry> CustomLeaderOperators();

}  // namespace qorse
