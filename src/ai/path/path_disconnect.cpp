/*
 * Cuts links out of the connected part of a node's link list and later restores them. Entities and
 * nodes that cut links share one pool of records, which s_dc holds together with an index per
 * entity and a packed array of sets. A cut takes a record, joins it to its owner's ring and raises
 * the link's count; releasing the ring lowers the counts again. The archive functions save the
 * rings and repeat the cuts on a loaded graph. Path_InitDisconnectPool has to run before any cut
 * or load.
 */
#include "ai/path/path_disconnect.h"

#include <cmath>
#include <cstring>

#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_path.h"
#include "ai/bot/bot_reactions.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "bgame/bg_match.h"
#include "collision/sv_world_trace.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "game/g_archive_fields.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t PATH_DISCONNECT_ENTITY_NODES = 512;
constexpr uint32_t PATH_DISCONNECT_NODE_CANDIDATES = 256;
constexpr uint32_t PATH_TYPES_EVERY = 0xffffffffu;
constexpr float PATH_DISCONNECT_MARGIN = 256.0f;
constexpr uint8_t PATH_DISCONNECT_COUNT_MAX = 255;
// The box swept along a link: 18 to 72 units above the line, 15 to each side.
constexpr Bounds linkClearanceShape = {{0.0f, 0.0f, 45.0f}, {15.0f, 15.0f, 27.0f}};

// Plain data, so one memset resets it. A ring is named by the index of its first record, and 0 can
// mean "no ring" because record 0 heads the free list and is not handed out.
struct DisconnectState {
  DisconnectRecord records[PATH_DISCONNECT_RECORDS];
  // True while the record is in an entity's or a set's ring; ReadRing relies on it to refuse a
  // record that an archive uses twice.
  bool used[PATH_DISCONNECT_RECORDS];
  DisconnectSet sets[PATH_DISCONNECT_SETS];
  uint32_t setCount;
  uint32_t recordsInUse;
  uint16_t entityRing[MAX_GENTITIES];
};
DisconnectState s_dc;
// Shared by the entity form and the node form, so a result list holds only until the next query
// here.
NodeHit s_hits[PATH_DISCONNECT_ENTITY_NODES];

PathNode* Nodes() { return Path_GetData()->nodes; }

uint16_t EntityNumber(const GameEntity* ent) {
  const GameEntity* ents = G_GetEntities();
  if (ent >= ents && ent < ents + MAX_GENTITIES) return static_cast<uint16_t>(ent - ents);
  return static_cast<uint16_t>(ent->s.number % MAX_GENTITIES);
}

void TellBots(PathNode* around) {
  Bot_MarkGraphChanged(around);
  Bot_SetGraphChangedFlag();
}

// The link's count is full: a script error, and nothing is cut (a record would outlive it).
bool LinkCountFull(const PathLink* link) {
  if (link->disconnectCount < PATH_DISCONNECT_COUNT_MAX) return false;
  Scr_Error();
  return true;
}

// Takes the first free record and returns it as a ring of one, with prev and next both its own
// index, so that InsertAfter and ReleaseRing need no special case. A next of 0 in the head record
// means that the pool is used up.
uint16_t AllocateRecord(uint16_t node, uint16_t linkNode) {
  DisconnectRecord* r = s_dc.records;
  const uint16_t index = r[0].next;
  if (!index) Com_Error(ERR_DROP, "\x1fMax number of disconnected paths exceeded");
  r[r[index].prev].next = r[index].next;
  r[r[index].next].prev = r[index].prev;
  r[index] = {node, linkNode, index, index};
  s_dc.used[index] = true;
  s_dc.recordsInUse++;
  return index;
}

// Puts the record into the ring after its first record.
void InsertAfter(uint16_t first, uint16_t index) {
  // The first record keeps its place, so the index its owner holds stays good: adding 5 and then 6
  // to a ring that starts at 3 gives 3, 6, 5 and back to 3.
  DisconnectRecord* r = s_dc.records;
  r[index].prev = first;
  r[index].next = r[first].next;
  r[r[first].next].prev = index;
  r[first].next = index;
}

// Gives a ring back to the free list (before record 0) and reconnects each record's link.
void ReleaseRing(uint16_t first) {
  DisconnectRecord* r = s_dc.records;
  // Both tails are read before the splice overwrites them. A free list 0, 7, 8 and a ring 3, 5
  // become 0, 7, 8, 3, 5; the 0 then stored in the last record's next also ends the loop below.
  const uint16_t last = r[first].prev;
  const uint16_t freeLast = r[0].prev;
  r[freeLast].next = first;
  r[first].prev = freeLast;
  r[last].next = 0;
  r[0].prev = last;
  for (uint16_t i = first; i; i = r[i].next) {
    s_dc.used[i] = false;
    s_dc.recordsInUse--;
    if (r[i].node < Path_NodesInUse()) Path_ReconnectLinkTo(&Nodes()[r[i].node], r[i].linkNode);
  }
}

// Keeps both parts sorted by nodeNum. With 2 5 9 connected and 4 7 cut, cutting 5 slides 9 down
// and then 4, which leaves 2 9 connected and 4 5 7 cut. Links before i keep their index, and the
// callers that walk a list downwards depend on that.
void MoveToDisconnected(PathNode* node, int i) {
  PathLink* links = node->links;
  const PathLink link = links[i];
  node->linkCount--;
  int pos = i;
  for (; pos < node->linkCount; pos++) links[pos] = links[pos + 1];
  while (pos + 1 < node->totalLinkCount && links[pos + 1].nodeNum <= link.nodeNum) {
    links[pos] = links[pos + 1];
    pos++;
  }
  links[pos] = link;
}

// Only the step from 0 to 1 moves the link; further cuts just raise the count. The bots are told
// before the move, while i still names this link; afterwards it may name another.
void CountDisconnection(PathNode* node, int i, bool tellBots) {
  PathLink* link = &node->links[i];
  if (LinkCountFull(link)) return;
  if (++link->disconnectCount != 1) return;
  if (tellBots) SV_BotsReplanOnLinkChange(node, i);
  MoveToDisconnected(node, i);
}

// Two unset strings (0) do not match; otherwise nodes without a target or targetname would pair
// up.
bool StringsMatch(uint32_t a, uint32_t b) { return a && a == b; }

// A traverse link that the node's own flag keeps, or a link of nodes riding the entity.
bool KeepsLink(const PathNode* n, const PathNode* m, uint32_t entNum) {
  if (((n->spawnflags | m->spawnflags) & PNF_KEEP_TRAVERSE_LINK) &&
      (StringsMatch(n->target, m->targetname) || StringsMatch(m->target, n->targetname))) {
    return true;
  }
  // Compares parent as an entity number, so the parents must be resolved by now; 0 means that the
  // node has no parent.
  return (n->parent && n->parent == entNum) || (m->parent && m->parent == entNum);
}

// Radius of the node search: the diagonal of the box's extents, plus the margin, plus the reach of
// the clearance box (about 75). A box with centre (0, 0, 64) and half extents (32, 32, 64) has
// extents 64, 64 and 128, a diagonal of about 157 and a reach of about 488.
float EntityReach(const GameEntity* ent) {
  float extent[3];
  for (int k = 0; k < 3; k++) {
    const float mins = ent->box.centre[k] - ent->box.half[k];
    const float maxs = ent->box.centre[k] + ent->box.half[k];
    extent[k] = std::fabs(mins) + maxs;
  }
  const Bounds& c = linkClearanceShape;
  const float top = c.centre[2] + c.half[2];
  const float clearance = std::sqrt(c.half[0] * c.half[0] + c.half[1] * c.half[1] + top * top);
  return std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]) + PATH_DISCONNECT_MARGIN +
         clearance;
}

void CutEntityLinks(GameEntity* ent, PathNode* n) {
  const uint16_t entNum = EntityNumber(ent);
  float from[3];
  Path_GetNodeOrigin(n, from);
  const uint16_t nodeIndex = static_cast<uint16_t>(Path_NodeIndex(n));
  // Runs downwards because a cut moves link i towards the end and shifts the connected links after
  // it down by one; the links still to be visited stay in place. Links that are already cut are
  // tested too, so that cuts by several owners nest.
  for (int i = n->totalLinkCount - 1; i >= 0; i--) {
    PathLink* link = &n->links[i];
    if (link->nodeNum >= Path_NodesInUse()) continue;
    const PathNode* m = &Nodes()[link->nodeNum];
    if (KeepsLink(n, m, entNum)) continue;
    float to[3];
    Path_GetNodeOrigin(m, to);
    if (!SV_TraceHitsEntity(from, to, &linkClearanceShape, entNum, PATH_DISCONNECT_TRACE_MASK)) continue;
    if (LinkCountFull(link)) return;
    const uint16_t index = AllocateRecord(nodeIndex, link->nodeNum);
    uint16_t& ring = s_dc.entityRing[entNum];
    if (ring) {
      InsertAfter(ring, index);
    } else {
      ring = index;
    }
    CountDisconnection(n, i, true);
  }
}

DisconnectSet* FindSet(uint16_t nodeA, uint16_t nodeB) {
  for (uint32_t i = 0; i < s_dc.setCount; i++) {
    if (s_dc.sets[i].nodeA == nodeA && s_dc.sets[i].nodeB == nodeB) return &s_dc.sets[i];
  }
  return nullptr;
}

// Adds a record of (c, link) to the set of (nodeA, nodeB) when it is the last, else to a new one.
void AddToSet(uint16_t nodeA, uint16_t nodeB, uint16_t c, uint16_t linkNode) {
  DisconnectSet* last = s_dc.setCount ? &s_dc.sets[s_dc.setCount - 1] : nullptr;
  // Looking at the last set is enough: Path_DisconnectNodeLinks removes the pair's old set first
  // and then adds its records in one run.
  const bool joins = last && last->nodeA == nodeA && last->nodeB == nodeB && last->first;
  // Checked before the record is taken, so a refused set leaves the pool whole.
  if (!joins && s_dc.setCount >= PATH_DISCONNECT_SETS) {
    Com_Error(ERR_DROP, "\x1fMax number of disconnected path sets exceeded (%u)", PATH_DISCONNECT_SETS);
  }
  const uint16_t index = AllocateRecord(c, linkNode);
  if (joins) {
    InsertAfter(last->first, index);
  } else {
    s_dc.sets[s_dc.setCount++] = {nodeA, nodeB, index};
  }
}

uint16_t NodeIndexOr(const PathNode* node, uint16_t none) {
  return node ? static_cast<uint16_t>(Path_NodeIndex(node)) : none;
}

// ---- archive ----

template <typename T>
T Read(GameStateArchive* archive) {
  T value{};
  G_ArchiveRead(&value, sizeof(value), archive);
  return value;
}

// The archive's error unwinds; false for the callers should it return.
bool Refuse(const char* what, unsigned value) {
  G_ArchiveError(0, "\x1fPath_ReadDisconnectionSets: bad %s (%u)", what, value);
  return false;
}

// Stores no index of its own: the caller writes the first one, and each record's next names the
// record that follows, which is how ReadRing finds its way.
void WriteRing(uint16_t first, MemFile* file) {
  const DisconnectRecord* r = s_dc.records;
  uint16_t i = first;
  uint32_t steps = 0;
  do {
    MemFile_WriteData(file, sizeof(DisconnectRecord), &r[i]);
    i = r[i].next;
  } while (i != first && ++steps < PATH_DISCONNECT_RECORDS);
}

// Reads a ring from its first record; each record is taken from the free list under its own
// index and its link cut again on the freshly loaded graph.
bool ReadRing(uint16_t first, GameStateArchive* archive) {
  DisconnectRecord* r = s_dc.records;
  uint16_t i = first;
  do {
    if (!i || i >= PATH_DISCONNECT_RECORDS) return Refuse("record", i);
    if (s_dc.used[i]) return Refuse("record used twice", i);
    const DisconnectRecord read = Read<DisconnectRecord>(archive);
    if (read.node >= Path_NodesInUse()) return Refuse("node", read.node);
    if (!read.next || read.next >= PATH_DISCONNECT_RECORDS || !read.prev || read.prev >= PATH_DISCONNECT_RECORDS) {
      return Refuse("ring link", i);
    }
    PathNode* node = &Nodes()[read.node];
    // Searches the cut part as well, since an earlier record may have cut the same link; its count
    // then goes up once more.
    int link = node->totalLinkCount - 1;
    while (link >= 0 && node->links[link].nodeNum != read.linkNode) link--;
    if (link < 0) return Refuse("link", read.linkNode);
    if (node->links[link].disconnectCount >= PATH_DISCONNECT_COUNT_MAX) return Refuse("link count", read.linkNode);
    // Unlinked from wherever it lies in the free list, because the saved rings name records by
    // index. A record that is not used is in that list, so its prev and next can be followed.
    r[r[i].prev].next = r[i].next;
    r[r[i].next].prev = r[i].prev;
    r[i] = read;
    s_dc.used[i] = true;
    s_dc.recordsInUse++;
    CountDisconnection(node, link, false);
    i = read.next;
  } while (i != first);
  // The ring must close both ways: a release walks it by prev from its first record.
  i = first;
  do {
    if (r[r[i].next].prev != i) return Refuse("ring order", i);
    i = r[i].next;
  } while (i != first);
  return true;
}

}  // namespace

void Path_InitDisconnectPool() {
  std::memset(&s_dc, 0, sizeof(s_dc));
  DisconnectRecord* r = s_dc.records;
  // Links the whole pool into one circle: 0 leads to 1 and 8191 back to 0, which leaves 8191
  // records to hand out.
  for (uint32_t i = 0; i < PATH_DISCONNECT_RECORDS; i++) {
    r[i].prev = static_cast<uint16_t>(i ? i - 1 : PATH_DISCONNECT_RECORDS - 1);
    r[i].next = static_cast<uint16_t>(i + 1 < PATH_DISCONNECT_RECORDS ? i + 1 : 0);
  }
}

void Path_DisconnectStartEntities() {
  GameEntity* ents = G_GetEntities();
  const int count = G_GetLevel()->num_entities;
  for (int i = 0; i < count && i < MAX_GENTITIES; i++) {
    GameEntity* ent = &ents[i];
    if (ent->inUse && (ent->flags & GEF_DISCONNECTS_PATHS) && (ent->flags & GEF_DISCONNECT_AT_START)) {
      Path_DisconnectPaths(ent);
    }
  }
}

void Path_NotifyBotsAtStart() {
  if (BG_BotsEnabled()) Bot_PathSetUp();
}

bool Path_IsPathDisconnector(const GameEntity* ent) { return (ent->flags & GEF_DISCONNECTS_PATHS) != 0; }

void Path_DisconnectPaths(GameEntity* ent) {
  // Undoes the entity's earlier cuts, so that a second call counts no link twice and the links are
  // chosen anew for where it now stands. The call also sets GEF_PATHS_CONNECTED, so the flag is
  // cleared after it.
  Path_ConnectPaths(ent);
  ent->flags &= ~GEF_PATHS_CONNECTED;
  if (!Path_GetData()) return;
  const float reach = EntityReach(ent);
  const uint32_t count = Path_NodesInRadius(ent->currentOrigin, nullptr, reach, reach, s_hits,
                                            PATH_DISCONNECT_ENTITY_NODES, PATH_TYPES_EVERY);
  if (!count) {
    TellBots(nullptr);
    return;
  }
  if (count == PATH_DISCONNECT_ENTITY_NODES) {
    // The query filled up: nodes past it may be cut too, so every node is a candidate.
    for (uint32_t i = 0; i < Path_GetStaticNodeCount(); i++) CutEntityLinks(ent, &Nodes()[i]);
  } else {
    for (uint32_t i = 0; i < count; i++) CutEntityLinks(ent, s_hits[i].node);
  }
  TellBots(nullptr);
}

void Path_ConnectPaths(GameEntity* ent) {
  ent->flags |= GEF_PATHS_CONNECTED;
  uint16_t& ring = s_dc.entityRing[EntityNumber(ent)];
  if (!ring) return;
  const uint16_t first = ring;
  ring = 0;
  ReleaseRing(first);
  TellBots(nullptr);
}

void Path_DisconnectNode(PathNode* node) { Path_DisconnectNodeLinks(node, nullptr); }

void Path_DisconnectNodeLinks(PathNode* node, PathNode* other) {
  // Removes an earlier set of the same pair, so repeated calls do not stack. The set for all
  // neighbours and the set for a single one are separate: a link cut by both returns only when
  // both are undone.
  Path_ConnectNodePair(node, other);
  const uint16_t nodeA = static_cast<uint16_t>(Path_NodeIndex(node));
  uint32_t count = 0;
  if (other) {
    s_hits[0] = {other, 0.0f};
    count = 1;
  } else {
    const float radius = Path_IsEndNode(node) ? PATH_DISCONNECT_END_RADIUS : PATH_DISCONNECT_NODE_RADIUS;
    float origin[3];
    Path_GetNodeOrigin(node, origin);
    count = Path_NodesInRadius(origin, nullptr, radius, radius, s_hits, PATH_DISCONNECT_NODE_CANDIDATES,
                               PATH_TYPES_EVERY);
  }
  for (uint32_t h = 0; h < count; h++) {
    PathNode* c = s_hits[h].node;
    const uint16_t cIndex = static_cast<uint16_t>(Path_NodeIndex(c));
    const uint16_t nodeB = other ? cIndex : PATH_DISCONNECT_NO_NODE;
    // Works from the neighbour's side: links of c that lead to node are cut, while node's own
    // links stay. Downwards for the same reason as in CutEntityLinks.
    for (int i = c->totalLinkCount - 1; i >= 0; i--) {
      PathLink* link = &c->links[i];
      if (link->nodeNum != nodeA) continue;
      if (LinkCountFull(link)) return;
      AddToSet(nodeA, nodeB, cIndex, link->nodeNum);
      CountDisconnection(c, i, true);
    }
  }
  TellBots(node);
}

bool Path_ConnectNode(PathNode* node) { return Path_ConnectNodePair(node, nullptr); }

bool Path_ConnectNodePair(PathNode* node, PathNode* other) {
  DisconnectSet* set = FindSet(static_cast<uint16_t>(Path_NodeIndex(node)), NodeIndexOr(other, PATH_DISCONNECT_NO_NODE));
  if (!set || !set->first) return false;
  // Read before the memmove, after which set points at the entry that followed. With five sets and
  // at 1, the last three move down.
  const uint16_t first = set->first;
  const uint32_t at = static_cast<uint32_t>(set - s_dc.sets);
  std::memmove(&s_dc.sets[at], &s_dc.sets[at + 1], (s_dc.setCount - at - 1) * sizeof(DisconnectSet));
  s_dc.setCount--;
  ReleaseRing(first);
  TellBots(node);
  return true;
}

void Path_ConnectAllSets() {
  if (!Path_GetData()) {
    s_dc.setCount = 0;
    return;
  }
  while (s_dc.setCount) {
    const DisconnectSet set = s_dc.sets[0];
    PathNode* other = set.nodeB == PATH_DISCONNECT_NO_NODE ? nullptr : &Nodes()[set.nodeB];
    if (!Path_ConnectNodePair(&Nodes()[set.nodeA], other)) {
      // An empty set cannot be reconnected: drop it so that the loop ends.
      std::memmove(&s_dc.sets[0], &s_dc.sets[1], (s_dc.setCount - 1) * sizeof(DisconnectSet));
      s_dc.setCount--;
    }
  }
}

// Makes no record, so the caller has to undo it with Path_ReconnectLink or Path_ReconnectLinkTo.
// The move changes the link's index, which must be looked up again for the first of these.
void Path_DisconnectLink(PathNode* node, int linkIndex) { CountDisconnection(node, linkIndex, true); }

void Path_ReconnectLink(PathNode* node, int linkIndex) {
  PathLink* links = node->links;
  // A count of 0 means the link is connected already; lowering it would wrap to 255.
  if (!links[linkIndex].disconnectCount) return;
  if (--links[linkIndex].disconnectCount) return;
  // The reverse of MoveToDisconnected: from 2 9 connected and 4 5 7 cut, index 3 slides 4 and then
  // 9 up and puts 5 at index 1, giving 2 5 9 and 4 7. linkCount goes up last because the first
  // loop uses it as the border.
  const PathLink link = links[linkIndex];
  int pos = linkIndex;
  for (; pos > node->linkCount; pos--) links[pos] = links[pos - 1];
  while (pos > 0 && links[pos - 1].nodeNum >= link.nodeNum) {
    links[pos] = links[pos - 1];
    pos--;
  }
  links[pos] = link;
  node->linkCount++;
}

void Path_ReconnectLinkTo(PathNode* node, uint16_t nodeNum) {
  for (int i = node->linkCount; i < node->totalLinkCount; i++) {
    if (node->links[i].nodeNum == nodeNum) {
      Path_ReconnectLink(node, i);
      return;
    }
  }
}

void Path_WriteDisconnectionSets(MemFile* file) {
  const uint16_t count = static_cast<uint16_t>(s_dc.setCount);
  MemFile_WriteData(file, sizeof(count), &count);
  for (uint32_t i = 0; i < s_dc.setCount; i++) {
    MemFile_WriteData(file, sizeof(DisconnectSet), &s_dc.sets[i]);
    WriteRing(s_dc.sets[i].first, file);
  }
}

// Expects the saved records to be free in the pool and the graph without their cuts, since each
// record is taken under its old index and each cut is counted again.
void Path_ReadDisconnectionSets(GameStateArchive* archive) {
  const uint16_t count = Read<uint16_t>(archive);
  if (count > PATH_DISCONNECT_SETS - s_dc.setCount) { Refuse("set count", count); return; }
  for (uint32_t i = 0; i < count; i++) {
    const DisconnectSet set = Read<DisconnectSet>(archive);
    if (set.nodeA >= Path_NodesInUse()) { Refuse("node", set.nodeA); return; }
    if (set.nodeB != PATH_DISCONNECT_NO_NODE && set.nodeB >= Path_NodesInUse()) { Refuse("node", set.nodeB); return; }
    if (!ReadRing(set.first, archive)) return;
    s_dc.sets[s_dc.setCount++] = set;
  }
}

void Path_WriteEntityDisconnections(const GameEntity* ent, MemFile* file) {
  const uint16_t first = s_dc.entityRing[EntityNumber(ent)];
  if (first) WriteRing(first, file);
}

// The ring's first index must already be in entityRing; with 0 there, nothing is read.
void Path_ReadEntityDisconnections(GameEntity* ent, GameStateArchive* archive) {
  const uint16_t first = s_dc.entityRing[EntityNumber(ent)];
  if (first) (void)ReadRing(first, archive);
}

void Path_WriteEntityRings(MemFile* file) {
  uint16_t count = 0;
  for (uint32_t i = 0; i < MAX_GENTITIES; i++) count += s_dc.entityRing[i] ? 1 : 0;
  MemFile_WriteData(file, sizeof(count), &count);
  const GameEntity* ents = G_GetEntities();
  for (uint16_t i = 0; i < MAX_GENTITIES; i++) {
    if (!s_dc.entityRing[i]) continue;
    MemFile_WriteData(file, sizeof(i), &i);
    MemFile_WriteData(file, sizeof(uint16_t), &s_dc.entityRing[i]);
    Path_WriteEntityDisconnections(&ents[i], file);
  }
}

void Path_ReadEntityRings(GameStateArchive* archive) {
  const uint16_t count = Read<uint16_t>(archive);
  if (count > MAX_GENTITIES) { Refuse("entity ring count", count); return; }
  GameEntity* ents = G_GetEntities();
  for (uint32_t n = 0; n < count; n++) {
    const uint16_t entNum = Read<uint16_t>(archive);
    const uint16_t first = Read<uint16_t>(archive);
    // Entities must be restored before their rings, as one that is not in use is refused. A number
    // that occurs twice is refused too, because its slot is already filled.
    if (entNum >= MAX_GENTITIES || !ents[entNum].inUse || s_dc.entityRing[entNum]) { Refuse("entity", entNum); return; }
    if (!first || first >= PATH_DISCONNECT_RECORDS) { Refuse("record", first); return; }
    s_dc.entityRing[entNum] = first;
    Path_ReadEntityDisconnections(&ents[entNum], archive);
  }
}

uint16_t Path_EntityDisconnectRing(const GameEntity* ent) { return s_dc.entityRing[EntityNumber(ent)]; }
uint32_t Path_DisconnectSetCount() { return s_dc.setCount; }
const DisconnectSet* Path_GetDisconnectSet(uint32_t index) {
  return index < s_dc.setCount ? &s_dc.sets[index] : nullptr;
}
// Index 0 gives the free list's head, which stands for no cut, and a released record keeps the
// node and linkNode of its last cut.
const DisconnectRecord* Path_GetDisconnectRecord(uint32_t index) {
  return index < PATH_DISCONNECT_RECORDS ? &s_dc.records[index] : nullptr;
}
uint32_t Path_DisconnectRecordsInUse() { return s_dc.recordsInUse; }
