// The player's flag: a kel of the graphic pool, named by the flag source (a file name, or a
// procedure that answers one for a graphics set), and the kel player that plays it over the
// player's armies, buildings, cities and terrain sprites.
//
// The flag kel is asked for from the armies' drawing, so the source procedure may run in the
// middle of a drawing pass whenever the graphics set changed.

#include "app/app.h"

namespace qorse {

namespace {

bool NameFlagFile(Game& game, Player& p, int32_t graphics_set, std::string* name) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (p.flag_source.tag == 0 || !in) return false;
    if (p.flag_source.is_proc()) in->PushInt(graphics_set);
    p.naming_flag = true;
    in->Execute(p.flag_source);
    p.naming_flag = false;
    const ScriptObject result = in->Pop();
    // A string freed by the script since is no name either.
    if (!in->GetString(result)) return false;
    *name = std::string(in->StringText(result));
    return true;
}

}  // namespace

int32_t GetFlagKel(Game& game, Player& p) {
    if (p.naming_flag) return p.flag_kel;
    const int32_t set = game.GraphicsSet;
    if (p.flag_kel >= 0 && set == p.flag_graphics_set) return p.flag_kel;
    std::string name;
    if (!NameFlagFile(game, p, set, &name)) return -1;
    KelService* kels = game.Kels;
    if (!kels) return -1;
    if (p.flag_kel < 0) {
        // A file that does not load takes no slot: the next request tries again.
        const int32_t slot = kels->CreateFlagKel(name.c_str());
        if (slot < 0) return -1;
        p.flag_kel = slot;
        p.flag_graphics_set = set;
        return p.flag_kel;
    }
    const int loaded = kels->ReloadKel(p.flag_kel, name.c_str());
    if (p.flag_player) p.flag_player->Refresh();
    if (!loaded) {
        // The failed load has emptied the kel, so it is no set's flag any more: a return to
        // the old set must load again rather than show nothing.
        p.flag_graphics_set = -1;
        return -1;
    }
    p.flag_graphics_set = set;
    return p.flag_kel;
}

void ReleaseFlagKel(Game& game, Player& p) {
    KelService* kels = game.Kels;
    if (kels && p.flag_kel >= 0 && kels->UnloadKel(p.flag_kel) && p.flag_player) p.flag_player->Refresh();
    p.flag_graphics_set = -1;
}

int SetFlagKel(Game& game, Player& p, ScriptObject source, int32_t offset_x, int32_t offset_y) {
    p.flag_source = source;
    p.flag_offset_x = offset_x;
    p.flag_offset_y = offset_y;
    ReleaseFlagKel(game, p);
    const int32_t slot = GetFlagKel(game, p);
    if (slot < 0) return 0;
    if (p.flag_player) {
        if (!p.flag_player->SetKel(slot)) return 0;
    } else {
        KelService* kels = game.Kels;
        if (kels) p.flag_player = kels->CreateKelPlayer(slot);
        if (!p.flag_player) return 0;
    }
    p.flag_player->SetAction(0);
    return 1;
}

}  // namespace qorse
