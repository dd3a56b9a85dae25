#pragma once
// The graphics of a unit type: five kels (main, shadow, overlay, death, death alpha), each
// named by a procedure of the type that is given the view mode, so that the world map and
// a battle can draw the same type from different files. A kel is made in the graphic pool on
// first use, stamped with the view mode it was loaded for and loaded again in place (same
// handle) when the mode changes; releasing unloads every kel and keeps the handles.

#include <cstdint>
#include <functional>
#include <string>

#include "armies/unit_type.h"

namespace qorse {

class App;
class Game;
class GraphicPool;
class Interpreter;
class Kel;
class KelUsersService;
struct SequenceNames;

// The five graphics, the index into a type's kel handles and view modes.
enum UnitKel : int { kUnitKelMain = 0, kUnitKelShadow, kUnitKelOverlay, kUnitKelDeath, kUnitKelDeathAlpha };

// Logical unit sequences (the actions an army plays), in the order of the unit list.
enum UnitSequence : int32_t {
    kSeqMove = 0,
    kSeqRide,
    kSeqStand,
    kSeqMeleeAttack,
    kSeqRangedAttack,
    kSeqSubdueAttack,
    kSeqDefend,
    kSeqGetHit,
    kSeqDie,
    kSeqCorpse,
    kSeqMajorSpell,
    kSeqMinorSpell,
    kSeqInvisible,
    kSeqRally,
    kSeqBerserkAttack,
    kSeqClosed100,
    kSeqClosed75,
    kSeqClosed50,
    kSeqClosed25,
    kSeqDestroyed,
    kSeqOpening,
    kSeqOpen,
    kUnitSequenceCount,
};

// An action as the sequence its kel plays: the unit list's logical sequences are the first
// action codes; the acknowledgement actions, which have none, show STAND.
int32_t SequenceOfAction(int32_t action);

// The mount list the shadow of a mounted type is named with.
extern const char* const kMountSequenceNames[];
inline constexpr int kMountSequenceNameCount = 5;

// What getting a type's graphics needs of the game around it: the interpreter that runs the
// file-name procedures, the pool the kels live in, the game's view mode and whom to tell
// when a kel was loaded again. Without an interpreter no name can be had; without a pool no
// kel.
struct UnitGraphicsHost {
    Interpreter* interpreter = nullptr;
    GraphicPool* pool = nullptr;
    int32_t view_mode = 0;
    KelUsersService* users = nullptr;

    // The host of a game's App (its interpreter, its display's pool, the local view mode);
    // an empty host for a game without one.
    static UnitGraphicsHost Of(Game* game);
    static UnitGraphicsHost Of(App* app);
    // Tells the kel's players and users that it was loaded again or emptied.
    void RefreshUsers(const Kel* kel) const;
};

// The file a kel's descriptor names for a view mode: a procedure is given the mode, any other
// object is executed (a string pushes itself). Only what it left above the caller's depth is
// read and the depth is then restored, so that a procedure that eats or leaves operands does
// not shift the caller's stack. False for an empty descriptor or a result that is not a string.
bool KelFileNameFor(const ScriptObject& descriptor, Interpreter& in, int32_t view_mode, std::string* name);

// A kel that follows the host's view mode: made in the pool on first use, loaded again in
// place (same handle) when the mode changed, and stamped with the mode it holds. `names` name
// its sequences when it is made, `reload_names` when it is loaded again; `prepare` runs on the
// kel whenever it loaded. Whoever uses a kel loaded again, or emptied by a failed load, is
// told. -1 without a file name or when the kel would not load.
int32_t ViewModeKel(int32_t& handle, int32_t& mode, const ScriptObject& descriptor, const UnitGraphicsHost& host,
                    const SequenceNames* names, const SequenceNames* reload_names,
                    const std::function<void(Kel&)>& prepare);

// The file name the graphic's procedure gives for the view mode; false for an empty slot or
// a result that is not a string.
bool UnitTypeKelFileName(const UnitType& type, int graphic, Interpreter& in, int32_t view_mode, std::string* name);
// The graphic's pool handle, made or loaded again for the host's view mode; -1 without a
// file name or when the kel would not load.
int32_t UnitTypeKel(UnitType& type, int graphic, const UnitGraphicsHost& host);
// 1 when the death procedure gives a file name for the host's view mode.
int UnitTypeHasDeathKel(const UnitType& type, const UnitGraphicsHost& host);
// Fills the sequences a freshly loaded unit kel lacks from those it has, ending on STAND.
void ApplySequenceAliases(Kel& kel);
// Unloads the type's kels (their users told) and forgets their view modes; the handles stay.
void ReleaseUnitTypeKels(UnitType& type, const UnitGraphicsHost& host);
void ReleaseAllUnitTypeKels(UnitTypeTable& table, const UnitGraphicsHost& host);

}  // namespace qorse
