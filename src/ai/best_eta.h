#pragma once
// The best-ETA estimator: computer-player scripts ask, about many armies at once, which of a
// player's armies (or which units of several armies together) reach a target soonest with a
// required strength, and then send them; or which army a script procedure accepts lies
// closest to an army. Each question costs one path calculation, whatever the number of
// armies: the path worker floods the land costs outward from the target once, and every
// candidate's ETA is read from that one table.
//
// The requests wait in a ring; the pump takes one at a time once the path worker is idle,
// posts its flood and serves the answer at a later pump after the worker's callback. The
// estimator runs on the computer that plays the turn: what it decides leaves as move
// requests (FIND_MOVE), which every computer applies alike.
//
// Threads. The worker's callback writes the candidates' ETAs and the state under the lock;
// the main thread reads the state under it and touches the candidates only while the state
// says that no callback can come (idle, or result ready). Requests are posted only while the
// path worker has nothing queued and is not computing, so the callback of a calculation
// dropped by Reset has always arrived before the next one is posted.

#include <cstdint>
#include <mutex>
#include <vector>

#include "ai/turn_ai.h"
#include "app/ring_buffer.h"
#include "script/object.h"

namespace qorse {

class Army;
class ComputerPlayers;
class Game;
class VisitMap;
class World;

// Request flags; the low byte is the kind of request.
inline constexpr int32_t kBestEtaAttack = 0;
inline constexpr int32_t kBestEtaClosestArmy = 1;
inline constexpr int32_t kBestEtaInvolveLeader = 0x100;
inline constexpr int32_t kBestEtaAttackWithoutFullStrength = 0x400;
inline constexpr int32_t kBestEtaAllOutAttack = 0x800;
inline constexpr int32_t kBestEtaUseCheapestUnit = 0x1000;
inline constexpr int32_t kBestEtaInvolveBodyguards = 0x2000;
inline constexpr int32_t kBestEtaUseArmiesInDungeons = 0x8000;
inline constexpr int32_t kBestEtaUseArmiesInBuildings = 0x10000;
inline constexpr int32_t kBestEtaUseArmiesInCities = 0x20000;
inline constexpr int32_t kBestEtaUseArmiesInside = 0x38000;
inline constexpr int32_t kBestEtaUseResearchers = 0x40000;

// The ring's bytes: a request takes nine words and its length word, so 115 wait at most.
inline constexpr int32_t kBestEtaQueueBytes = 4608;
inline constexpr int32_t kBestEtaRequestWords = 9;

// The move flags of the orders sent: a lone army attacks at the target; several meet beside
// the first of them and attack once merged.
inline constexpr uint32_t kBestEtaGoAloneFlags = 0x10040;
inline constexpr uint32_t kBestEtaMeetFlags = 0x300040;

struct EtaRequest {
    int32_t player = -1;
    int32_t target = -1;  // the target sprite; the requesting army for a closest-army request
    int32_t required_strength = 0;
    int32_t flags = 0;
    ScriptObject filter{};
    ScriptObject result{};
    uint32_t unit_mask = 0xffffffffu;
};

// Units that may join a combined attack, with their army's ETA.
struct UnitCandidate {
    int32_t army = -1;
    int32_t unit = -1;
    int32_t rating = 0;
    int32_t eta = kEtaUnreachable;
};

struct UnitCandidateList {
    explicit UnitCandidateList(int32_t capacity_) : capacity(capacity_) {}
    void Clear() {
        entries.clear();
        chosen.clear();
        next = 0;
    }
    // False when the list is full.
    bool Add(const UnitCandidate& c);

    int32_t capacity;
    std::vector<UnitCandidate> entries;
    std::vector<int32_t> chosen;  // indexes into entries, at most 15
    int32_t next = 0;             // the first entry not yet considered
};

class BestEta {
public:
    enum State : int32_t { kIdle = 0, kCalculating = 1, kResultReady = 2 };
    static constexpr int32_t kChampionCapacity = 300;
    static constexpr int32_t kOtherCapacity = 900;
    static constexpr int32_t kMaxChosen = 15;
    static constexpr int32_t kChampionLimit = 3;
    static constexpr int32_t kOtherLimit = 9;

    explicit BestEta(ComputerPlayers& players);
    BestEta(const BestEta&) = delete;
    BestEta& operator=(const BestEta&) = delete;

    // 1 when the request went into the ring; 0 when the ring is full.
    int AddRequest(const EtaRequest& request);
    // Empties the ring and forgets the calculation: a late callback changes nothing.
    void Reset();
    // Requests wait, or one is being calculated or served.
    bool IsBusy();
    // One pump's step: serves a result that is ready, then posts the next request's flood.
    void Tick();
    // The path worker's callback with the flood toward the target, or null.
    static void AnalyzePath(void* data, const VisitMap* visit);

    int32_t state();
    const std::vector<EtaCandidate>& candidates() const { return candidates_; }
    const UnitCandidateList& champions() const { return champions_; }
    const UnitCandidateList& others() const { return others_; }

private:
    bool ReadRequest(EtaRequest* out);
    bool BuildCandidates(World& world);
    bool PassesFilter(World& world, Army& army, int32_t id, uint32_t* units);
    // The units of an army that a best-ETA attack may send; 0 when none may go.
    uint32_t QualifyingUnits(World& world, Army& army);
    // The unit type whose land costs the flood uses, and the army whose first unit comes
    // closest to it; false when there is none.
    bool ChooseReference(World& world, int32_t* army_id);
    void Post(World& world, int32_t reference_army);

    void ServeResult(World& world);
    void ServeAttack(World& world);
    void ServeClosest(World& world);
    // The units of a combined attack into the lists' chosen entries; false to send nothing.
    bool SelectUnits(World& world);
    void SendSelectedUnits(World& world);
    int32_t CheapestEntry(World& world, const UnitCandidateList& list);
    int32_t BarterValue(World& world, int32_t army_id, int32_t unit);
    int32_t MeetingCell(World& world, Army& army);

    ComputerPlayers& players_;
    RingBuffer queue_;
    std::mutex lock_;
    int32_t state_ = kIdle;
    EtaRequest current_;
    int32_t target_location_ = -1;
    UnitCandidateList champions_{kChampionCapacity};
    UnitCandidateList others_{kOtherCapacity};
    std::vector<EtaCandidate> candidates_;
};

}  // namespace qorse
