#pragma once
// Links between area networks: trigger objects that scripts register as the way out of one network
// towards another (a ladder, a door between floors). The walker asks whether two networks are
// connected, directly or through others, and which link point to head for first.
//
// A link point registered as (from A, to B, id) is A's way out towards B and B's arrival point from
// A; registering the reverse pair with the same id completes both records. Registering names both
// networks, so every network a link names is in the map. The map is emptied with the network
// volumes (`CAIAreaPathFinding::ResetAStarVolumes`) at AI restart and shutdown. Main thread only.
//
// The choice of link (`GetLinkGoingTo` with outputs): a direct link to the target is the one whose
// own (this-side) trigger is nearest to the position; failing that, among the links into networks
// that lead on to the target, the one whose own trigger is farthest from it. A link known from its
// far side only has no own trigger: it counts for connectivity (`NetworksAreLinked`) but is never
// chosen, and a search with outputs that finds only such links answers false.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <map>
#include <vector>

class TriggerObject;

struct PathFindingNetworkLink {
    u8 otherNetwork;
    TriggerObject* otherSide; // the trigger on the other network's side, or none
    u8 thisNetwork;
    TriggerObject* thisSide;  // the trigger on this network's side, or none
    int id;
};

class PathFindingNetwork {
public:
    explicit PathFindingNetwork(u8 id = 0) : m_id(id) {}
    PathFindingNetwork(const PathFindingNetwork& other);
    PathFindingNetwork& operator=(const PathFindingNetwork&) = default;

    // The link {other to, this from, id} gets its this-side trigger t, or is appended with none on
    // the other side.
    void RegisterLinkFrom(TriggerObject* t, int from, int to, int id);
    // The link {other from, this to, id} gets its other-side trigger t, or is appended with none on
    // this side.
    void RegisterLinkTo(TriggerObject* t, int from, int to, int id);
    // Whether `target` can be reached from this network (see above). `visited` is a 256-entry table
    // shared by the whole search, so each network is entered at most once. The outputs may both be
    // null (a pure connectivity test).
    bool GetLinkGoingTo(const CVector3& p, unsigned char target, unsigned char* visited, TriggerObject** thisSide,
                        TriggerObject** otherSide) const;

    u8 m_id;
    std::vector<PathFindingNetworkLink> m_links; // in registration order

private:
    // The link {other, this, id}, or null.
    PathFindingNetworkLink* FindLink(int other, int self, int id);
};

extern std::map<u8, PathFindingNetwork> g_networks;

// The first link to head for from p on network `from` towards network `to`; false when `from` has
// no links or none leads there.
bool GetNextNetworkLink(const CVector3& p, unsigned char from, unsigned char to, TriggerObject** thisSide,
                        TriggerObject** otherSide);
// Whether network b can be reached from network a through link points.
bool NetworksAreLinked(unsigned char a, unsigned char b);
