#include "armies/follower.h"

namespace qorse {

namespace {
// The pool is plain allocation for now; the count keeps its use visible to tests. Like the
// live-byte counters it is a statistic of the process, read by no rule.
int32_t g_live_followers = 0;
}  // namespace

Follower* Follower::Create() {
    ++g_live_followers;
    return new Follower();
}

void Follower::Destroy(Follower* follower) {
    if (!follower) return;
    --g_live_followers;
    delete follower;
}

int32_t Follower::LiveCount() { return g_live_followers; }

int Follower::Save(RecordWriter& out) {
    SaveBase(out);
    out.WriteI32(leader_key);
    out.WriteI32(second_key);
    return 1;
}

int Follower::Load(RecordReader& in) {
    return LoadBase(in) && in.ReadI32(&leader_key) && in.ReadI32(&second_key) ? 1 : 0;
}

}  // namespace qorse
