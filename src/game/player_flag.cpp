// The player's flag: a kel of the graphic pool, named by the flag source (a file name, or a
// procedure that answers one for a graphics set), and the kel player that plays it over the
// player's armies, buildings, cities and terrain sprites.
//
// The flag kel is asked for from the armies' drawing, so the source procedure may run in the
// middle of a drawing pass whenever the graphics set changed.

#include "app/app.h"

namespace qorse {

bool Player::NameFlagFile(int32_t graphics_set, std::string* name) {
    App* app = game ? game->app() : nullptr;
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (flag_source.tag == 0 || !in) return false;
    if (flag_source.is_proc()) in->PushInt(graphics_set);
    naming_flag_ = true;
    in->Execute(flag_source);
    naming_flag_ = false;
    const ScriptObject result = in->Pop();
    // A string freed by the script since is no name either.
    if (!in->GetString(result)) return false;
    *name = std::string(in->StringText(result));
    return true;
}

int32_t Player::GetFlagKel() {
    if (naming_flag_) return flag_kel;
    const int32_t set = game ? game->GraphicsSet : 0;
    if (flag_kel >= 0 && set == flag_graphics_set) return flag_kel;
    std::string name;
    if (!NameFlagFile(set, &name)) return -1;
    KelService* kels = game ? game->Kels : nullptr;
    if (!kels) return -1;
    if (flag_kel < 0) {
        // A file that does not load takes no slot: the next request tries again.
        const int32_t slot = kels->CreateFlagKel(name.c_str());
        if (slot < 0) return -1;
        flag_kel = slot;
        flag_graphics_set = set;
        return flag_kel;
    }
    const int loaded = kels->ReloadKel(flag_kel, name.c_str());
    if (flag_player) flag_player->Refresh();
    if (!loaded) {
        // The failed load has emptied the kel, so it is no set's flag any more: a return to
        // the old set must load again rather than show nothing.
        flag_graphics_set = -1;
        return -1;
    }
    flag_graphics_set = set;
    return flag_kel;
}

void Player::ReleaseFlagKel() {
    KelService* kels = game ? game->Kels : nullptr;
    if (kels && flag_kel >= 0 && kels->UnloadKel(flag_kel) && flag_player) flag_player->Refresh();
    flag_graphics_set = -1;
}

int Player::SetFlagKel(ScriptObject source, int32_t offset_x, int32_t offset_y) {
    flag_source = source;
    flag_offset_x = offset_x;
    flag_offset_y = offset_y;
    ReleaseFlagKel();
    const int32_t slot = GetFlagKel();
    if (slot < 0) return 0;
    if (flag_player) {
        if (!flag_player->SetKel(slot)) return 0;
    } else {
        KelService* kels = game ? game->Kels : nullptr;
        if (kels) flag_player = kels->CreateKelPlayer(slot);
        if (!flag_player) return 0;
    }
    flag_player->SetAction(0);
    return 1;
}

}  // namespace qorse
