// What reaches a computer player between the steps of its turn: barter moves, battles, an
// army's arrival or merge and a cancelled order. Each becomes the current event, which the
// getevent operators read; the event-response procedure that the brain names for
// BRAIN_EVENT_RESPONSE gets the response code the scripts registered for the event's type.
// The arrival and the merge run the army's event alarm instead, which reads the event.
//
// These run on the computer that controls the player only, inside the message handler or the
// tick that produced them; what the procedures change in the shared game goes out as messages.

#include "ai/computer_players.h"
#include "ai/turn_ai.h"
#include "app/app.h"
#include "armies/army.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kEventTypes = kResponseCodes;  // 0..21
constexpr int32_t kTurnAIEventAtDestination = 18;
constexpr int32_t kTurnAIMergeEvent = 19;
constexpr int32_t kTurnAICancelEvent = 21;

// BARTER_PROPOSED 1 .. BARTER_ENDED_IN_FIGHT 6 as event types.
constexpr int32_t kBarterEventTypes[] = {0, 3, 4, 1, 2, 5};

int NetPhase(const App* app) {
    const int32_t mode = app ? app->LocalSelection().view_mode : 0;
    if (mode == kCombatScreen) return 2;
    return mode == 2 || mode == 5 || mode == 6 ? 1 : 0;
}

// The first army on the location: one standing there, else the garrison of the city,
// building or place there (which goes by its container's id).
int32_t FirstArmyAt(World& world, int32_t location) {
    Map& map = world.map();
    if (Sprite* a = map.SpriteAt(location, kSpriteArmy)) return a->id;
    for (int32_t type : {kSpriteCity, kSpriteBuilding, kSpriteTree}) {
        Sprite* holder = map.SpriteAt(location, type);
        const SpriteKind* kind = holder ? world.kinds().Of(holder->type) : nullptr;
        if (kind && kind->HeldArmy(*holder, kFindLookOnly, -1)) return holder->id;
    }
    return -1;
}

int32_t FirstIdAt(Map& map, int32_t location, int32_t type) {
    Sprite* s = map.SpriteAt(location, type);
    return s ? s->id : -1;
}

}  // namespace

// ---------------------------------------------------------------- response codes

int32_t TurnAI::GetResponseCode(int32_t type) {
    if (type < 0 || type >= kEventTypes) return -1;
    return record().response_codes[static_cast<size_t>(type)];
}

int TurnAI::SetResponseCode(int32_t type, int32_t code) {
    if (type < 0 || type >= kEventTypes) return 0;
    record().response_codes[static_cast<size_t>(type)] = code;
    return 1;
}

void TurnAI::RespondTo(int32_t type) {
    ScriptObject answer;
    if (!AskBrain(kBrainEventResponse, &answer)) return;
    Interpreter* in = scripts();
    if (!in) return;
    in->PushInt(GetResponseCode(type));
    in->ExecuteChecked(answer, -1);
}

// ---------------------------------------------------------------- the producers

void TurnAI::HandleEvent(const TurnAIEvent& event) {
    if (event.type < 0 || event.type >= kEventTypes) {
        // No producer makes one; the event is not made current.
        platform::DebugOutput("invalid TurnAIEvent type\r\n");
        return;
    }
    players_.current_event = event;
    RespondTo(event.type);
}

void TurnAI::OnBarterMessage(int32_t state) {
    if (state < 1 || state > 6) return;
    const int32_t type = kBarterEventTypes[state - 1];
    ScriptObject answer;
    if (!AskBrain(kBrainEventResponse, &answer)) return;
    players_.current_event.type = type;
    players_.current_event.army = -1;
    Interpreter* in = scripts();
    if (!in) return;
    in->PushInt(GetResponseCode(type));
    in->ExecuteChecked(answer, -1);
}

void TurnAI::OnArmyAtDestination(Army& army) {
    TurnAIEvent& e = players_.current_event;
    e.army = army.id;
    e.army2 = e.city = e.building = e.terrain_sprite = -1;
    World* world = army.GetWorld();
    if (world && world->map().ValidLocation(army.destination)) {
        Map& map = world->map();
        e.army2 = FirstArmyAt(*world, army.destination);
        e.city = FirstIdAt(map, army.destination, kSpriteCity);
        e.building = FirstIdAt(map, army.destination, kSpriteBuilding);
        e.terrain_sprite = FirstIdAt(map, army.destination, kSpriteTree);
    }
    e.type = kTurnAIEventAtDestination;
    const int32_t alarm = army.destination_event;
    players_.FireEvent(alarm);
    army.destination_event = -1;
}

void TurnAI::OnArmyMerged(Army& army, int32_t event) {
    players_.current_event.type = kTurnAIMergeEvent;
    players_.current_event.army = army.id;
    players_.FireEvent(event);
}

void TurnAI::OnOrderCancelled(Army& army, int32_t event) {
    players_.current_event.type = kTurnAICancelEvent;
    players_.current_event.army = army.id;
    RespondTo(kTurnAICancelEvent);
    players_.CancelEvent(event);
}

// ---------------------------------------------------------------- who hears them

bool ComputerPlayers::ControlledHere(int32_t player) {
    const Player* p = game().GetPlayer(player);
    return p && p->IsControlledHere(game().ThisComputer(), NetPhase(game().app()));
}

bool ComputerPlayers::PlaysHere(int32_t player) {
    return ControlledHere(player) && (game().Players[static_cast<size_t>(player)].flags & kPlayerComputer);
}

void ComputerPlayers::HandleTurnAIEvent(int32_t player, const TurnAIEvent& event) {
    if (PlaysHere(player)) TurnAIOf(player)->HandleEvent(event);
}

void ComputerPlayers::OnBarterMessage(int32_t player, int32_t state) {
    if (PlaysHere(player)) TurnAIOf(player)->OnBarterMessage(state);
}

void ComputerPlayers::NotifyArmyAtDestination(Army& army) {
    if (ControlledHere(army.owner)) TurnAIOf(army.owner)->OnArmyAtDestination(army);
}

void ComputerPlayers::NotifyArmyMerged(Army& army, int32_t event) {
    if (ControlledHere(army.owner)) TurnAIOf(army.owner)->OnArmyMerged(army, event);
}

void ComputerPlayers::NotifyOrderCancelled(Army& army, int32_t event) {
    if (ControlledHere(army.owner)) TurnAIOf(army.owner)->OnOrderCancelled(army, event);
}

}  // namespace qorse
