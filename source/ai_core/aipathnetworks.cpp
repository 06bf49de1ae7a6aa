// Links between area networks: registration and the link search.
#include "source/ai_core/aipathnetworks.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_script/triggerobject.h"

#include <cstring>

// Stores the links between networks, keyed by network number, and searches them. Registering one
// link point writes two records, one in each network it names, so a connection can be followed
// from either end. A search looks for a direct link first and otherwise recurses through the
// neighbouring networks, sharing one table of visited networks. Only the outermost level picks
// triggers; the levels below just report whether the target can be reached.
std::map<u8, PathFindingNetwork> g_networks;

namespace aipathnetworks {
namespace {

// One slot for each value a `u8` can hold, so a network number can index the visited table without
// a range check.
constexpr int kNetworkIds = 256;

float GroundDistanceSquared(const TriggerObject* trigger, const CVector3& p) {
    CVector3 at;
    trigger->GetPosition(at);
    // Squared distances are enough because they are only compared with each other; height is
    // ignored.
    return at.DistanceSquaredXY(p);
}

PathFindingNetwork& Network(int id) {
    const u8 key = static_cast<u8>(id);
    auto it = g_networks.find(key);
    if (it == g_networks.end()) it = g_networks.emplace(key, PathFindingNetwork(key)).first;
    return it->second;
}

} // namespace
} // namespace aipathnetworks

// Copies the trigger pointers, not the triggers, so both copies refer to the same objects.
PathFindingNetwork::PathFindingNetwork(const PathFindingNetwork& other) : m_id(other.m_id), m_links(other.m_links) {}

// The result points into `m_links`; a later `push_back` can move the records, so use it at once.
PathFindingNetworkLink* PathFindingNetwork::FindLink(int other, int self, int id) {
    for (PathFindingNetworkLink& link : m_links)
        if (link.otherNetwork == static_cast<u8>(other) && link.thisNetwork == static_cast<u8>(self) && link.id == id)
            return &link;
    return nullptr;
}

// Example: link 7 from 1 to 2 with trigger t gives network 1 the record {2, none, 1, t, 7}.
// Registering 2 to 1 with id 7 and trigger u finds that record through `RegisterLinkTo` and fills
// in u. Registering the same direction again replaces the trigger.
void PathFindingNetwork::RegisterLinkFrom(TriggerObject* t, int from, int to, int id) {
    if (PathFindingNetworkLink* link = FindLink(to, from, id))
        link->thisSide = t;
    else
        m_links.push_back({static_cast<u8>(to), nullptr, static_cast<u8>(from), t, id});
}

void PathFindingNetwork::RegisterLinkTo(TriggerObject* t, int from, int to, int id) {
    if (PathFindingNetworkLink* link = FindLink(from, to, id))
        link->otherSide = t;
    else
        m_links.push_back({static_cast<u8>(from), t, static_cast<u8>(to), nullptr, id});
}

bool PathFindingNetwork::GetLinkGoingTo(const CVector3& p, unsigned char target, unsigned char* visited,
                                        TriggerObject** thisSide, TriggerObject** otherSide) const {
    // Without outputs any link that leads to the target will do, so both loops can stop at the
    // first one.
    const bool choose = thisSide || otherSide;
    // 1. A direct link: the one whose own trigger is nearest to p.
    const PathFindingNetworkLink* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const PathFindingNetworkLink& link : m_links) {
        if (link.otherNetwork != target) continue;
        if (!choose) return true;
        if (!link.thisSide) continue;
        const float d = aipathnetworks::GroundDistanceSquared(link.thisSide, p);
        // The strict comparison keeps the link registered first when two are equally near.
        if (!nearest || d < nearestDistance) {
            nearest = &link;
            nearestDistance = d;
        }
    }
    if (nearest) {
        if (thisSide) *thisSide = nearest->thisSide;
        // May be null although the answer is true: the far side might not be registered yet.
        if (otherSide) *otherSide = nearest->otherSide;
        return true;
    }
    // 2. Through another network: the link whose own trigger is farthest from p.
    visited[m_id] = 1;
    const PathFindingNetworkLink* farthest = nullptr;
    float farthestDistance = 0.0f;
    for (const PathFindingNetworkLink& link : m_links) {
        if (visited[link.otherNetwork]) continue;
        // `find` rather than `operator[]`, which would add an empty network to the map during the
        // search.
        auto next = g_networks.find(link.otherNetwork);
        if (next == g_networks.end()) continue;
        // A network with a direct link returns before marking itself, so several links into it can
        // compete by distance. One that had to search further is marked, and later links into it
        // are skipped.
        if (!next->second.GetLinkGoingTo(p, target, visited, nullptr, nullptr)) continue;
        if (!choose) return true;
        if (!link.thisSide) continue;
        const float d = aipathnetworks::GroundDistanceSquared(link.thisSide, p);
        if (!farthest || d > farthestDistance) {
            farthest = &link;
            farthestDistance = d;
        }
    }
    if (!farthest) return false;
    if (thisSide) *thisSide = farthest->thisSide;
    if (otherSide) *otherSide = farthest->otherSide;
    return true;
}

void CAIAreaPathFinding::RegisterAStarLinkPoint(TriggerObject* t, int from, int to, int linkId) {
    // Both networks enter the map first (map nodes stay put as others are added).
    PathFindingNetwork& fromNetwork = aipathnetworks::Network(from);
    PathFindingNetwork& toNetwork = aipathnetworks::Network(to);
    fromNetwork.RegisterLinkFrom(t, from, to, linkId);
    toNetwork.RegisterLinkTo(t, from, to, linkId);
}

bool GetNextNetworkLink(const CVector3& p, unsigned char from, unsigned char to, TriggerObject** thisSide,
                        TriggerObject** otherSide) {
    auto it = g_networks.find(from);
    if (it == g_networks.end()) return false;
    unsigned char visited[aipathnetworks::kNetworkIds];
    // Must be cleared for each search, since `GetLinkGoingTo` reads entries before it sets them.
    std::memset(visited, 0, sizeof visited);
    return it->second.GetLinkGoingTo(p, to, visited, thisSide, otherSide);
}

bool NetworksAreLinked(unsigned char a, unsigned char b) {
    // The position only matters for choosing a trigger, so any value does. A network without links
    // doesn't count as linked to itself.
    return GetNextNetworkLink(CVector3(), a, b, nullptr, nullptr);
}
