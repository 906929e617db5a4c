/*
 * Handles what a party member receives from its host and keeps the local record in step with it.
 * Party state arrives in fragments that are stored until a set with one message id is complete,
 * then applied in order: header, member entries, rules chunks, acknowledgement, groups. Other
 * handlers deal with pings, endings, kicks, match start, presence, skill and connection probes,
 * and check the sender against the host before they change the record. The rules buffers and match
 * hooks are file-wide and shared by the party records. A state that cannot be read ends the
 * membership.
 */
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/party.h"
#include "online/party/party_host.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_host_rules.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_join.h"
#include "online/party/party_messages.h"
#include "online/party/playlist.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

// Starts with no hooks set, so each pointer is tested before it is called.
PartyMatchHooks s_matchHooks{};

constexpr int PARTY_RULES_SIZE = 6144;
constexpr int PARTY_STATE_STREAM_OFFSET = 21;  // header, head, message id and the fragment byte
constexpr int PARTY_SCRATCH_SIZE = 0x20000;
constexpr uint8_t PARTY_PRESENCE_WRAP_HIGH = 171;
constexpr uint8_t PARTY_PRESENCE_WRAP_LOW = 85;

// The match rules the lobby's custom rules are built in: the active copy, the copy that chunks
// may be encoded against, and the ids they stand for.
struct PartyMatchRules {
  uint8_t active[PARTY_RULES_SIZE];
  uint8_t kept[PARTY_RULES_SIZE];
  // Wider than the 32-bit versions on the wire, so that -1 can mean none without matching a real
  // version.
  int64_t keptVersion;
  int64_t lastAppliedId;
};
PartyMatchRules s_rules = {{}, {}, -1, -1};

// Progress through one state, carried from fragment to fragment. lastSlot has to start at -1, so
// that slot 0 counts as a step up.
struct PartyStateParse {
  int entriesAnnounced;
  int chunksAnnounced;
  bool privateMatch;
  bool customRules;
  uint32_t baseVersion;
  uint32_t rulesId;
  uint32_t rulesChecksum;
  int gameTypeIndex;
  int lastSlot;
  int entriesDecoded;
  int chunksReceived;
  bool rulesReady;
};

// Stricter than FromHostMember: the host's own slot must be filled as well.
bool MemberChecks(const PartyData* party, const NetAdr* from) {
  return party->inUse && !party->hosting && Party_IsFromHost(party, *from) && Party_IsMemberSlotUsed(party, party->hostSlot);
}

// Does without the slot test, so a kick or a probe request still counts while the host's slot is
// empty.
bool FromHostMember(const PartyData* party, const NetAdr* from) {
  return party->inUse && !party->hosting && Party_IsFromHost(party, *from);
}

// Gives null for a host slot out of range, which callers have to test.
PartyMember* HostMember(PartyData* party) {
  return party->hostSlot >= 0 && party->hostSlot < PARTY_MEMBER_SLOTS ? &party->members[party->hostSlot] : nullptr;
}

// Raises but does not lower: a host whose status is at or above the bound keeps it.
void PromoteHost(PartyData* party, uint8_t below, uint8_t to) {
  PartyMember* host = HostMember(party);
  if (host && host->status < below) Party_SetMemberStatus(party, party->hostSlot, to);
}

const char* EndedText(const PartyData* party) {
  return Party_IsLobbyInstance(party) ? "@XBOXLIVE_LOBBYENDED" : "@XBOXLIVE_PARTYENDED";
}

bool SessionActive(const PartyData* party) { return party->session && party->session->active; }

bool PrivateMatch() { return Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH); }

// The fragment is kept over a copy of its packet, so that later packets cannot change it.
void Party_StoreStateFragment(PartyStateFragments& f, int index, uint32_t messageId, int count, bool joined, const NetMsg* msg) {
  // A longer packet is cut to the buffer size, and the reader's length below is cut with it.
  const int length = msg->cursize < PARTY_FRAGMENT_SIZE ? msg->cursize : PARTY_FRAGMENT_SIZE;
  std::memcpy(f.buffers[index], msg->data, static_cast<size_t>(length));
  f.lengths[index] = length;
  f.messageId[index] = messageId;
  f.joined[index] = joined ? 1 : 0;
  // The count is taken from fragment 0 alone, so a state cannot complete before that fragment is
  // in.
  if (index == 0) f.count = count;
  NetMsg& r = f.readers[index];
  // Copying the caller's message keeps its read position, so reading later resumes right behind
  // the fragment header. The data pointer is then turned to the stored copy.
  r = *msg;
  r.data = f.buffers[index];
  r.splitData = nullptr;
  r.splitSize = 0;
  r.cursize = length;
  r.maxsize = length;
  r.readOnly = 1;
  // If the cut fell before the read position, nothing valid is left to read, and the reader says
  // so from the start.
  if (r.readcount > length) r.overflowed = 1;
}

bool Party_AllFragmentsIn(const PartyStateFragments& f) {
  if (f.lengths[0] == 0 || f.count <= 0 || f.count > PARTY_STATE_FRAGMENTS) return false;
  for (int i = 1; i < f.count; ++i) {
    // A fragment left from another message holds completion back until the matching one overwrites
    // it.
    if (f.lengths[i] == 0 || f.messageId[i] != f.messageId[0]) return false;
  }
  return true;
}

// Zero lengths are enough to mark the fragments as missing; the buffers and readers keep their old
// contents.
void ClearFragments(PartyData* party) {
  PartyStateFragments& f = party->stateFragments;
  f.count = 0;
  std::memset(f.messageId, 0, sizeof(f.messageId));
  std::memset(f.lengths, 0, sizeof(f.lengths));
}

// Brings the active rules to the version the chunks build on. If 7 was applied last and a state
// takes 7 as its base for rules 8, active already holds 7: it is saved as the kept copy and then
// patched. A later state based on 7 starts from that copy. An unknown base changes nothing.
void PrepareRules(const PartyStateParse& p) {
  if (p.baseVersion == 0) {
    // The game type's defaults come from its zone; without the match rules they start empty.
    std::memset(s_rules.active, 0, sizeof(s_rules.active));
    if (s_matchHooks.loadDefaultRules) s_matchHooks.loadDefaultRules(p.gameTypeIndex, s_rules.active, PARTY_RULES_SIZE);
  } else if (p.baseVersion == s_rules.keptVersion) {
    std::memcpy(s_rules.active, s_rules.kept, sizeof(s_rules.active));
  } else if (p.baseVersion == s_rules.lastAppliedId) {
    std::memcpy(s_rules.kept, s_rules.active, sizeof(s_rules.kept));
    s_rules.keptVersion = p.baseVersion;
  } else {
    return;
  }
  // The chunks are about to change the active copy, so it no longer stands for an applied id.
  // Otherwise a half-received set could pass for finished rules.
  s_rules.lastAppliedId = -1;
}

// The rules chunks after one fragment's entries.
// A joined state holds every piece in one reader.
void ReadRulesChunks(NetMsg* msg, PartyStateParse* p, bool first, int piecesInReader) {
  // Rules that were applied already are not read again.
  if (!p->customRules || p->rulesId == s_rules.lastAppliedId || p->chunksAnnounced <= 0) return;
  if (first) {
    // With a base this machine does not hold, the flag stays false and the state's chunks are
    // skipped.
    p->rulesReady = p->baseVersion == 0 || p->baseVersion == s_rules.keptVersion || p->baseVersion == s_rules.lastAppliedId;
    PrepareRules(*p);
  }
  if (!p->rulesReady || p->chunksReceived >= p->chunksAnnounced) return;
  if (msg->readcount >= msg->cursize || msg->overflowed) return;
  // Each piece is an offset, a length and that many bytes, written straight into the active rules.
  while (msg->readcount < msg->cursize && !msg->overflowed) {
    const int offset = static_cast<uint16_t>(MSG_ReadShort(msg));
    const int length = static_cast<uint16_t>(MSG_ReadShort(msg));
    // The bits of the last piece end inside a byte: a head that does not fit is the end.
    if (msg->overflowed) break;
    if (offset + length >= PARTY_RULES_SIZE) return;
    MSG_ReadData(msg, s_rules.active + offset, length);
    if (msg->overflowed) return;
  }
  // A fragment counts as one chunk, while a joined state counts all its chunks at once. The
  // checksum waits until the announced number is reached.
  p->chunksReceived += piecesInReader;
  if (p->chunksReceived != p->chunksAnnounced) return;
  const uint32_t defined = Party_GetRulesHooks().definedSize ? Party_GetRulesHooks().definedSize() : 0;
  // The checksum covers the size the rules define, for example the first 4000 bytes. Without a
  // hook, or with a size of 0 or beyond the buffer, it covers the whole buffer.
  const uint32_t size = defined && defined <= PARTY_RULES_SIZE ? defined : PARTY_RULES_SIZE;
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, s_rules.active, size));
  if (crc != p->rulesChecksum) Com_Error(ERR_DROP, "\x1fMatchrules did not match checksum");
  s_rules.lastAppliedId = p->rulesId;
}

void Party_RecreateSession(PartyData* party, const PartySessionInfo& identity, uint32_t flags, int controller) {
  SessionInfo info;
  // The identity is copied byte for byte, so both types need the same layout, and SessionInfo must
  // not be larger than the source.
  std::memcpy(&info, &identity, sizeof(info));
  uint32_t index = 0;
  uint16_t port = 0;
  Session_Reset(party->session);
  if (!Session_JoinHost(controller, &info, flags, static_cast<int>(party->publicSlots),
                        static_cast<int>(party->privateSlots), party->session, &index, &port)) {
    Com_Error(ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  }
  NetAdr host{};
  if (!NET_AdrFromRegistryIndex(index, port, &host)) Com_Error(ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  host.type = NA_IP;
  party->hostAddress = host;
  // The identity is stored so that the next state with the same one finds the session in place and
  // does not join again.
  party->sessionInfo = identity;
}

// The header of fragment 0. False when it cannot be read.
bool ReadStateHeader(PartyData* party, NetMsg* msg, PartyStateParse* p, int controller) {
  // Several fields exist only for a lobby, a private match or custom rules. Each condition here
  // must match what the host wrote, or the fields after it are read from the wrong bits.
  const bool lobby = Party_IsLobbyInstance(party);
  const uint32_t now = Sys_GetTimeMs();
  p->entriesAnnounced = MSG_ReadByte(msg);
  p->chunksAnnounced = MSG_ReadByte(msg);
  p->privateMatch = MSG_ReadBit(msg) != 0;
  MSG_ReadBit(msg);  // solo private match
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", p->privateMatch);
  p->customRules = false;
  if (lobby && p->privateMatch) {
    p->customRules = MSG_ReadBit(msg) != 0;
    MSG_ReadBit(msg);
  }
  MSG_ReadBit(msg);
  uint8_t ruleBytes[6];
  MSG_ReadData(msg, ruleBytes, sizeof(ruleBytes));
  MSG_ReadInt64(msg);  // session nonce
  const uint32_t sessionFlags = static_cast<uint32_t>(MSG_ReadLong(msg));
  party->lobbyState = static_cast<uint32_t>(MSG_ReadLong(msg));
  const uint32_t countdown = static_cast<uint32_t>(MSG_ReadLong(msg));
  const uint32_t intermission = static_cast<uint32_t>(MSG_ReadLong(msg));
  // The host sends the time left, which becomes an end time on this machine's clock: 5000 received
  // at 10000 gives 15000. 0 stays 0 and means no countdown.
  party->countdownEndTime = countdown ? now + countdown : 0;
  party->intermissionEndTime = intermission ? now + intermission : 0;
  party->publicSlots = static_cast<uint32_t>(MSG_ReadByte(msg));
  party->privateSlots = static_cast<uint32_t>(MSG_ReadByte(msg));
  const int hostSlot = MSG_ReadByte(msg);
  // Checked before it is stored, because the host slot is used as an index into the members.
  if (hostSlot >= PARTY_MEMBER_SLOTS) return false;
  party->hostSlot = static_cast<int8_t>(hostSlot);
  if (!p->privateMatch && lobby) {
    const bool uses = MSG_ReadBit(msg) != 0;
    const bool acquired = MSG_ReadBit(msg) != 0;
    // The server data is on the wire only when both bits are set. It is read just to get past it.
    if (uses && acquired) {
      uint8_t server[61];
      MSG_ReadData(msg, server, sizeof(server));
      MSG_ReadShort(msg);
      MSG_ReadLong(msg);
      MSG_ReadLong(msg);
    }
    party->usesServerAcquisition = uses ? 1 : 0;
  }
  const uint32_t round = MSG_ReadBits(msg, 2);
  if (party->migration.migrating && round != party->migration.round) party->migration.migrating = 0;
  party->migration.round = round;
  party->partyContentFlags = static_cast<uint32_t>(MSG_ReadLong(msg));
  // A lobby and a party use this place for different things: one backout bit for each of 18 slots,
  // or the 8-bit presence sequence.
  if (lobby) {
    party->backoutMask = MSG_ReadBits(msg, 18);
  } else {
    party->presenceSequence = MSG_ReadBits(msg, 8);
  }
  party->votePassed = static_cast<uint8_t>(MSG_ReadBit(msg));
  PartySessionInfo identity;
  MSG_ReadData(msg, &identity, sizeof(identity));
  MSG_ReadData(msg, &party->steamLobbyId, sizeof(party->steamLobbyId));
  if (lobby) {
    if (Live_IsSystemLink() || p->privateMatch) {
      char text[64];
      MSG_ReadStringToBuffer(msg, text, sizeof(text));
      Dvar_SetStringByHash(Dvar_HashName("ui_mapname"), "ui_mapname", text);
      MSG_ReadStringToBuffer(msg, text, sizeof(text));
      Dvar_SetStringByHash(Dvar_HashName("ui_gametype"), "ui_gametype", text);
      party->trzRules = static_cast<uint32_t>(MSG_ReadBit(msg));
    } else {
      party->trzRules = 0;
      MSG_ReadByte(msg);  // playlist number
      uint8_t history[8];
      MSG_ReadData(msg, history, sizeof(history));
      // Fills the ring from the entry after the current index. With index 6, history[0] goes to 7,
      // history[1] to 0 and history[7] to 6.
      for (int i = 0; i < 8; ++i) party->playlistHistory[(party->playlistHistoryIndex + 1 + i) & 7] = history[i];
      party->nextPlaylist = static_cast<uint8_t>(MSG_ReadByte(msg));
      party->voteEntryA = static_cast<uint8_t>(MSG_ReadByte(msg));
      party->voteEntryB = static_cast<uint8_t>(MSG_ReadByte(msg));
      if (!msg->overflowed) Party_ShowMapVote(party);
    }
    if (p->privateMatch && p->customRules) {
      p->baseVersion = static_cast<uint32_t>(MSG_ReadLong(msg));
      p->rulesId = static_cast<uint32_t>(MSG_ReadLong(msg));
      p->rulesChecksum = static_cast<uint32_t>(MSG_ReadLong(msg));
      p->gameTypeIndex = MSG_ReadShort(msg);
    }
  }
  party->mapContentFlags = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed) return false;
  // Comes after the overflow test, so that a cut message cannot replace the session, and before
  // the member entries, which are registered in it.
  if (!SessionActive(party) || std::memcmp(&identity, &party->sessionInfo, sizeof(identity)) != 0) {
    Party_RecreateSession(party, identity, sessionFlags, controller);
  }
  party->sessionInfo = identity;
  return true;
}

void RegisterMember(PartyData* party, int slot, int controller) {
  PartyMember& m = party->members[slot];
  NetAdr address{};
  // The host's address is known from joining the session, so it is not resolved again while its
  // host info matches.
  if (slot == party->hostSlot && !std::memcmp(m.hostInfo, party->sessionInfo.hostInfo, PARTY_HOST_INFO_SIZE)) {
    address = party->hostAddress;
  } else {
    uint32_t index = 0;
    uint16_t port = 0;
    uint8_t record[PARTY_KEY_ID_SIZE + PARTY_HOST_INFO_SIZE];
    // Address lookup takes the session's key id followed by the member's host info as one record.
    std::memcpy(record, party->sessionInfo.keyId, PARTY_KEY_ID_SIZE);
    std::memcpy(record + PARTY_KEY_ID_SIZE, m.hostInfo, PARTY_HOST_INFO_SIZE);
    if (!NET_AdrFromHostInfo(record, &index, &port) || index == NET_UNRESOLVED_REGISTRY_INDEX ||
        !NET_AdrFromRegistryIndex(index, port, &address)) {
      // Without an address the member stays in the party record but is not added to the session.
      return;
    }
  }
  m.address = address;
  const int elsewhere = Session_FindMemberByXuid(party->session, m.xuid);
  // A player who changed slots is taken out of the old one before being added to the new.
  if (elsewhere >= 0 && elsewhere != slot) Session_RemoveMember(party->session, elsewhere);
  Session_AddMember(controller, party->session, m.xuid, m.privateSlot != 0, slot, m.sessionFlags, nullptr, address);
}

// One member entry. False when the state fails; *more is false when the entries end.
bool ReadMemberEntry(PartyData* party, NetMsg* msg, PartyStateParse* p, int controller, bool* more) {
  const int slot = MSG_ReadByte(msg);
  if (msg->overflowed) return false;
  // Slots rise within a state, so one that is not above the last marks the end of the entries.
  if (slot <= p->lastSlot) {
    *more = false;
    return true;
  }
  if (slot >= PARTY_MEMBER_SLOTS) return false;
  // Slots passed over are empty at the host. When 5 follows 2, members still held in 3 and 4 are
  // removed here.
  for (int s = p->lastSlot + 1; s < slot; ++s) {
    if (Party_IsMemberSlotUsed(party, s)) Party_RemoveMemberLocal(party, s);
  }
  p->lastSlot = slot;
  ++p->entriesDecoded;
  PartyMember& m = party->members[slot];
  // A clear bit means that nothing changed for this member. That works only if this machine
  // already holds the slot; otherwise the state fails.
  if (!MSG_ReadBit(msg)) return Party_IsMemberSlotUsed(party, slot);
  const bool hasTalkMask = MSG_ReadBit(msg) != 0;
  const uint32_t talkMask = hasTalkMask ? MSG_ReadBits(msg, 18) : 0;
  // The short form of an entry carries at most a new talker mask and leaves the rest of the member
  // alone.
  if (!MSG_ReadBit(msg)) {
    if (hasTalkMask && Session_IsMemberRegistered(party->session, slot)) Session_SetMemberTalkerMask(party->session, slot, talkMask);
    return !msg->overflowed;
  }
  const uint32_t sessionFlags = MSG_ReadBits(msg, 2);
  uint8_t status = static_cast<uint8_t>(MSG_ReadBits(msg, 3));
  const uint32_t privateSlot = static_cast<uint32_t>(MSG_ReadBit(msg));
  uint64_t xuid = 0;
  MSG_ReadData(msg, &xuid, sizeof(xuid));
  // The slot has gone to another player. The former one is removed before newPlayer is judged
  // below.
  if (m.status != PARTYSTATUS_EMPTY && m.xuid != xuid) Party_RemoveMemberLocal(party, slot);
  const bool newPlayer = m.status == PARTYSTATUS_EMPTY;
  uint8_t oldHead[8];
  // The start of the info is kept, so that a known player's party membership is checked again only
  // when these eight bytes change.
  std::memcpy(oldHead, &m.info, sizeof(oldHead));
  m.sessionFlags = sessionFlags;
  m.privateSlot = privateSlot;
  MSG_ReadData(msg, m.hostInfo, PARTY_HOST_INFO_SIZE);
  m.group = MSG_ReadBits(msg, 5);
  m.team = MSG_ReadBits(msg, 2);
  m.flagC = static_cast<uint32_t>(MSG_ReadBit(msg));
  MSG_ReadData(msg, &m.score, 2);
  MSG_ReadData(msg, &m.score2, 4);
  m.byteStat = static_cast<uint8_t>(MSG_ReadByte(msg));
  // The same lock guards the id when PartyHost_AddPlayerAtSlot writes it.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.xuid = xuid;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  if (!Party_ReadMemberInfo(msg, &m.info, xuid)) return false;
  // This machine's own players count as present whatever status the host still reports.
  if (Live_IsLocalXuid(xuid) && status != PARTYSTATUS_PRESENT) status = PARTYSTATUS_PRESENT;
  m.status = status;
  // A known member reported with another status keeps its old time, so its age goes on counting.
  if (newPlayer || status == PARTYSTATUS_JOINING || status == PARTYSTATUS_PRESENT) m.statusTime = Sys_GetTimeMs();
  if (newPlayer || std::memcmp(oldHead, &m.info, sizeof(oldHead)) != 0) Party_CheckPartyMembership(party, controller, slot);
  RegisterMember(party, slot, controller);
  if (hasTalkMask && Session_IsMemberRegistered(party->session, slot)) Session_SetMemberTalkerMask(party->session, slot, talkMask);
  return true;
}

bool ReadMemberEntries(PartyData* party, NetMsg* msg, PartyStateParse* p, int controller) {
  bool more = true;
  // Stops at the announced count, at the end of the data or at a closing slot number. The counters
  // live in the parse record, so the next fragment continues from there.
  while (more && p->entriesDecoded < p->entriesAnnounced && msg->readcount < msg->cursize) {
    if (!ReadMemberEntry(party, msg, p, controller, &more)) return false;
  }
  return !msg->overflowed;
}

void RebuildGroups(PartyData* party) {
  std::memset(party->groups, 0, sizeof(party->groups));
  int highest = -1;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const PartyMember& m = party->members[i];
    // Members who are not yet present, or whose group number lies outside the array, are left out.
    if (m.status < PARTYSTATUS_PRESENT || m.group >= PARTY_MEMBER_SLOTS) continue;
    PartyGroup& g = party->groups[m.group];
    if (g.count < PARTY_GROUP_SLOTS) g.slots[g.count++] = static_cast<int8_t>(i);
    g.team = static_cast<int32_t>(m.team);
    if (static_cast<int>(m.group) > highest) highest = static_cast<int>(m.group);
  }
  // The count is the highest group number plus one, so gaps count too: groups 0 and 3 give 4.
  party->groupCount = highest + 1;
}

void Party_ApplyState(PartyData* party, const PartyLocalClientRef* ref) {
  PartyStateFragments& f = party->stateFragments;
  const int controller = static_cast<int>(ref->controller);
  const bool joined = f.joined[0] != 0;
  // Static, so two states must not be applied at the same time.
  static uint8_t scratch[PARTY_SCRATCH_SIZE];
  NetMsg stream;
  NetMsg* msg = &f.readers[0];
  if (joined) {
    int used = 0;
    for (int i = 0; i < f.count; ++i) {
      // Each fragment repeats the head, which is cut off before the bodies are put end to end.
      // Lengths of 1000 and 500 give a stream of 979 + 479 = 1458 bytes.
      const int n = f.lengths[i] - PARTY_STATE_STREAM_OFFSET;
      if (n <= 0) continue;
      std::memcpy(scratch + used, f.buffers[i] + PARTY_STATE_STREAM_OFFSET, static_cast<size_t>(n));
      used += n;
    }
    MSG_InitReadOnly(&stream, scratch, used);
    MSG_BeginReading(&stream);
    msg = &stream;
  }
  // Notes who held each slot before the entries overwrite them, for the comparison at the end.
  uint64_t usedBefore[PARTY_MEMBER_SLOTS] = {};
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) usedBefore[i] = Party_IsMemberSlotUsed(party, i) ? party->members[i].xuid : 0;
  PartyStateParse p{};
  p.lastSlot = -1;
  bool ok = ReadStateHeader(party, msg, &p, controller);
  // The lobby's host announced that the party's host leaves: this member follows it out.
  PartyData* partyRecord = Party_GetPartyRecord();
  if (ok && Party_IsLobbyInstance(party) && partyRecord->inUse && !partyRecord->hosting && !partyRecord->backingOut &&
      partyRecord->hostSlot >= 0) {
    const int slot = Party_FindUsedMemberByXuid(party, partyRecord->members[partyRecord->hostSlot].xuid);
    // The party host may sit in a different slot of the lobby, so it is looked up by player id
    // before its backout bit is tested.
    if (slot >= 0 && (party->backoutMask & (1u << slot))) {
      ClearFragments(party);
      Party_BackOut(ref);
      return;
    }
  }
  if (ok) {
    ok = ReadMemberEntries(party, msg, &p, controller);
    if (ok) ReadRulesChunks(msg, &p, true, joined ? p.chunksAnnounced : 1);
    // Fragments that were not joined are read one by one, each holding whole entries and then its
    // rules chunk. The loop ends if the record goes out of use on the way.
    for (int i = 1; ok && !joined && i < f.count && party->inUse; ++i) {
      ok = ReadMemberEntries(party, &f.readers[i], &p, controller);
      if (ok) ReadRulesChunks(&f.readers[i], &p, false, 1);
    }
  }
  if (!ok) {
    ClearFragments(party);
    Party_EndAsMember(party, ref, "@EXE_TRANSMITERROR", true, false);
    return;
  }
  // Slots after the last entry are cleared only when all announced entries were read. After fewer
  // entries, the missing ones say nothing about those slots.
  if (p.entriesDecoded >= p.entriesAnnounced) {
    for (int s = p.lastSlot + 1; s < PARTY_MEMBER_SLOTS; ++s) {
      if (party->members[s].status != PARTYSTATUS_EMPTY) Party_RemoveMemberLocal(party, s);
    }
  }
  if (party != Party_GetPartyRecord() && Party_GetPartyRecord()->inUse) {
    // While a party is in use, players who were in the lobby before this state and are gone now
    // are reported to it. Local players are skipped.
    for (uint64_t xuid : usedBefore) {
      if (xuid && Party_FindUsedMemberByXuid(party, xuid) < 0 && !Live_IsLocalXuid(xuid)) {
        Party_HandlePartyMemberLeftLobby(controller, xuid, false, "");
      }
    }
  }
  // Has to be taken before ClearFragments sets the message ids to zero.
  party->stateSequence = f.messageId[0];
  ClearFragments(party);
  Party_SendStateAck(party, ref);
  RebuildGroups(party);
}

}  // namespace

void Party_StoreStateFragmentInto(PartyStateFragments* fragments, int index, uint32_t messageId, int count, bool joined,
                                  const NetMsg* msg) {
  Party_StoreStateFragment(*fragments, index, messageId, count, joined, msg);
}

bool Party_StateFragmentsComplete(const PartyStateFragments* fragments) { return Party_AllFragmentsIn(*fragments); }

void Party_ApplyCompleteState(PartyData* party, const PartyLocalClientRef* ref) {
  if (Party_AllFragmentsIn(party->stateFragments)) Party_ApplyState(party, ref);
}

// Any accepted sign of life from the host restarts the measure of its silence: the time is renewed
// and the missed pings go back to 0.
void Party_HostHeard(PartyData* party) {
  party->lastHostMessageTime = Sys_GetTimeMs();
  party->missedHostPings = 0;
  if (party->hostSlot >= 0) Session_AddLocalTalkerMask(party->session, Session_GetMemberBit(party->session, party->hostSlot));
}

void Party_HandlePing(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!MemberChecks(party, from) || !party->running) return;
  // The ping is answered first, and a reply that cannot be sent ends the membership before the
  // host counts as heard.
  if (!Party_SendHostPing(party, ref)) {
    Party_EndAsMember(party, ref, "@EXE_TRANSMITERROR", false, false);
    return;
  }
  Party_HostHeard(party);
  PromoteHost(party, PARTYSTATUS_PRESENT, PARTYSTATUS_PRESENT);
}

void Party_HandleEndParty(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  if (!MemberChecks(party, from)) return;
  const uint32_t reason = MSG_ReadBits(msg, 2);
  if (msg->overflowed) return;
  if (Party_IsLobbyInstance(party)) {
    Dvar_SetBoolByHash(Dvar_HashName("party_inPublicLobby"), "party_inPublicLobby", false);
    // True means that the lobby's end has been dealt with, and nothing more is done here.
    if (Party_OnLobbyEnded(party, ref, static_cast<int>(reason))) return;
  }
  // Reason 1 is an ending by the host, shown to the user as such. Other reasons are handled like a
  // lost host.
  if (reason == 1) {
    Party_EndAsMember(party, ref, EndedText(party), false, true);
  } else {
    Party_HostLost(party, ref);
  }
}

void Party_HandleKickedFromParty(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!FromHostMember(party, from)) return;
  // A lobby accepts this message in a private match only. The party record is then stopped as
  // well, before the lobby is left.
  if (Party_IsLobbyInstance(party) && !PrivateMatch()) return;
  if (Party_IsLobbyInstance(party)) Party_Stop(Party_GetPartyRecord());
  Party_EndAsMember(party, ref, "@PLATFORM_KICKEDFROMPARTY", true, true);
  Party_ShowEndedPopup("@PLATFORM_KICKEDFROMPARTY");
}

void Party_HandleKickedFromLobby(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!FromHostMember(party, from) || !Party_IsLobbyInstance(party)) return;
  Party_EndAsMember(party, ref, "PLATFORM_P2PAUTH_INVALID_PLAYER", true, true);
  Party_ShowEndedPopup("PLATFORM_P2PAUTH_INVALID_PLAYER");
}

void Party_HandlePartyState(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg) {
  // The fragment's head is read before the sender is checked, because a join in its commit phase
  // needs the same fields.
  const uint32_t messageId = static_cast<uint32_t>(MSG_ReadLong(msg));
  const int index = static_cast<int>(MSG_ReadBits(msg, 3));
  const int count = static_cast<int>(MSG_ReadBits(msg, 3));
  const bool joined = MSG_ReadBit(msg) != 0;
  if (msg->overflowed) return;
  // During a join's commit the host's state is kept by the join until it completes.
  if (PartyJoin_IsCommitFromHost(static_cast<int>(party->instance), *from)) {
    if (index < PARTY_STATE_FRAGMENTS) PartyJoin_StoreStateFragment(index, messageId, count, joined, msg);
    return;
  }
  if (!party->inUse || party->hosting || !Party_IsFromHost(party, *from) || !party->running) return;
  if (!Party_IsMemberSlotUsed(party, party->hostSlot)) return;
  Party_HostHeard(party);
  PromoteHost(party, PARTYSTATUS_PRESENT, PARTYSTATUS_PRESENT);
  // An index past the seven slots cannot belong to any state that could complete.
  if (index >= PARTY_STATE_FRAGMENTS) {
    // Drops what had been gathered so far, so the next state starts from nothing.
    ClearFragments(party);
    return;
  }
  Party_StoreStateFragment(party->stateFragments, index, messageId, count, joined, msg);
  if (Party_AllFragmentsIn(party->stateFragments)) Party_ApplyState(party, ref);
}

// Replaces the whole set, so hooks missing from the new one are switched off.
void Party_SetMatchHooks(const PartyMatchHooks& hooks) { s_matchHooks = hooks; }
void Party_OnLobbyMatchStarting() {
  if (s_matchHooks.lobbyMatchStarting) s_matchHooks.lobbyMatchStarting();
}
void Party_OnLobbyMatchEnded() {
  if (s_matchHooks.lobbyMatchEnded) s_matchHooks.lobbyMatchEnded();
}
void Party_OnLobbyStopped() {
  if (s_matchHooks.lobbyStopped) s_matchHooks.lobbyStopped();
}
// False without a hook, so a machine with no virtual lobby takes its running server as a match.
bool Party_VirtualLobbyRuns() { return s_matchHooks.virtualLobbyRuns && s_matchHooks.virtualLobbyRuns(); }

void Party_OnMatchStarting(int controller) {
  if (s_matchHooks.matchStarting) s_matchHooks.matchStarting(controller);
}

NetAdr Party_GetHostAddress(const PartyData* party) { return party->hostAddress; }
const PartySessionInfo* Party_GetSessionInfo(const PartyData* party) { return &party->sessionInfo; }

// Follows the host into the match: takes over its settings and playlist entry, marks the members
// present, hands the host's address to the connect hook and then stops the record's running phase.
void Party_HandleGo(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!Party_IsLobbyInstance(party) || !party->inUse || !party->running || party->hosting || party->migration.migrating) return;
  if (!Party_IsFromHost(party, *from)) return;
  // playlist, current entry, private flag, map, game type, agent limit
  if (Cmd_Argc() < 7) return;
  const char* map = Cmd_GetArg(4);
  const char* gameType = Cmd_GetArg(5);
  if (!map[0] || !gameType[0]) return;
  if (!Live_IsSystemLink()) MatchmakingLog_MatchStarting(party);
  if (s_matchHooks.killLocalServer) s_matchHooks.killLocalServer();
  const bool privateMatch = std::atoi(Cmd_GetArg(3)) >= 1;
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", privateMatch);
  Party_ResetTuningSettings();
  const int controller = static_cast<int>(ref->controller);
  if (!Live_IsSystemLink() && !privateMatch) {
    const int playlist = std::atoi(Cmd_GetArg(1));
    Dvar_SetIntByHash(Dvar_HashName("playlist"), "playlist", playlist);
    // An entry this machine's playlist lacks is the host's newer file: the match still starts.
    const int entry = std::atoi(Cmd_GetArg(2));
    if (entry >= 0 && entry < Playlist_GetEntryCount(controller, playlist)) Playlist_Apply(controller, entry);
  }
  uint64_t keyId = 0;
  std::memcpy(&keyId, party->sessionInfo.keyId, sizeof(keyId));
  // A live session with a key is needed from here on. The settings made above stay in place if
  // this returns.
  if (!SessionActive(party) || keyId == 0) return;
  Party_MarkMembersPresent(party);
  Party_OnMatchStarting(controller);
  if (s_matchHooks.setAgentLimit) s_matchHooks.setAgentLimit(std::atoi(Cmd_GetArg(6)));
  Dvar_SetBoolByHash(Dvar_HashName("party_inPublicLobby"), "party_inPublicLobby", false);
  if (s_matchHooks.connectToHost) {
    s_matchHooks.connectToHost(static_cast<int>(ref->localClientNum), Party_GetSessionInfo(party)->hostInfo,
                               Party_GetHostAddress(party), map, gameType);
  }
  // With this cleared, the handlers for pings and party state ignore the host, and a second go
  // message stops at the first check.
  party->running = 0;
  party->lastKeepAliveTime = Sys_GetTimeMs();
  Party_HostHeard(party);
}

void Party_HandleNotPresent(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg*) {
  if (!MemberChecks(party, from) || !Party_IsPartyInstance(party)) return;
  Party_HostHeard(party);
  // Sets the status directly, because PromoteHost would not lower a present host to committed.
  Party_SetMemberStatus(party, party->hostSlot, PARTYSTATUS_COMMITTED);
  if (!Party_SendClientPresence(party, ref)) Party_EndAsMember(party, ref, "@EXE_TRANSMITERROR", false, false);
}

void Party_HandleKeepAlive(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*) {}

void Party_HandleDoQos(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  uint64_t lobbyHost = 0;
  if (!Party_IsLobbyInstance(party) || !FromHostMember(party, from) || party->migration.migrating) return;
  // A running join measures its own host: one probe run at a time.
  if (PartyJoin_IsActive() || !Party_GetLobbyHostXuid(&lobbyHost) || lobbyHost == 0) return;
  const uint32_t requestId = static_cast<uint32_t>(MSG_ReadLong(msg));
  const int total = MSG_ReadByte(msg);
  const int first = MSG_ReadByte(msg);
  const int count = MSG_ReadByte(msg);
  // The batch must lie inside the announced total, and the total inside the search results, so
  // that each target index has a place.
  if (msg->overflowed || count == 0 || count > PARTY_QOS_MAX_TARGETS || count > total || first + count > total ||
      static_cast<uint32_t>(total) > party->searchResultCapacity) {
    return;
  }
  // A first batch needs a new request id, so a repeat does not restart the probes. Later batches
  // must continue the pending request of the same host.
  if (first > 0 ? party->qosPendingLobbyHost != lobbyHost || party->qosRequestId != requestId
                : party->qosRequestId == requestId) {
    return;
  }
  struct Target {
    uint16_t dataCenterId;
    PartySessionInfo session;
  } targets[PARTY_QOS_MAX_TARGETS];
  // All targets are read before one is stored, so a cut message leaves the earlier ones in place.
  for (int i = 0; i < count; ++i) {
    targets[i].dataCenterId = static_cast<uint16_t>(MSG_ReadShort(msg));
    MSG_ReadData(msg, &targets[i].session, sizeof(targets[i].session));
  }
  if (msg->overflowed) return;
  // Batches have to come in order: one that starts at 8 is accepted only when 8 results are
  // already stored.
  if (first > 0 && Matchmaking_GetResultCount() != first) return;
  if (first == 0) {
    Party_ClearQosTargets(party);
    party->qosRequestId = requestId;
  }
  for (int i = 0; i < count; ++i) Matchmaking_SetQosTarget(first + i, targets[i].dataCenterId, &targets[i].session);
  // More batches are to come, so the request is just marked as pending and no probe starts yet.
  if (first + count < total) {
    party->qosPendingLobbyHost = lobbyHost;
    party->qosLobbyHost = 0;
  } else {
    // The run is for this lobby host: it goes on until every target answered or failed.
    party->qosLobbyHost = lobbyHost;
    Matchmaking_StartQosProbes(total);
    party->qosProbeStartTime = party->qosLastReportTime = Sys_GetTimeMs();
    party->qosPendingLobbyHost = 0;
  }
}

void Party_HandleStopQos(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (!Party_IsLobbyInstance(party) || !FromHostMember(party, from)) return;
  const PartyMember* host = HostMember(party);
  // Stops only a run that was started for this host, and below only if the request id matches too.
  if (!host || party->qosLobbyHost != host->xuid) return;
  const uint32_t requestId = static_cast<uint32_t>(MSG_ReadLong(msg));
  if (msg->overflowed || requestId != party->qosRequestId) return;
  Party_ClearQosTargets(party);
}

// Leaves the request id alone, so a late repeat of the same first batch is still recognised as
// old.
void Party_ClearQosTargets(PartyData* party) {
  QosProbe_Stop();
  party->qosLobbyHost = party->qosPendingLobbyHost = 0;
  Matchmaking_ClearSearch();
  Matchmaking_ClearQos();
}

// The sequence has 8 bits and starts again after 255. With 250 stored, 3 is newer because it lies
// past the wrap; with 100 stored, 90 is old. An equal number is not newer.
bool Party_IsNewerPresence(uint32_t stored, uint32_t received) {
  return received > stored || (stored >= PARTY_PRESENCE_WRAP_HIGH && received < PARTY_PRESENCE_WRAP_LOW);
}

void Party_HandlePresence(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (!Party_IsPartyInstance(party) || !MemberChecks(party, from)) return;
  const int leftLobby = MSG_ReadByte(msg);
  MSG_ReadByte(msg);  // game mode: the join's
  const uint32_t sequence = MSG_ReadBits(msg, 8);
  // The lobby's data follows only when the host has not left it. It is read to get past it, and so
  // that a cut message shows up as an overflow.
  if (leftLobby == 0) {
    uint8_t lobbyIdentity[61];
    MSG_ReadData(msg, lobbyIdentity, sizeof(lobbyIdentity));
    MSG_ReadByte(msg);
    MSG_ReadByte(msg);
    MSG_ReadBit(msg);
  }
  if (msg->overflowed || !Party_IsNewerPresence(party->presenceSequence, sequence)) return;
  Party_HostHeard(party);
  party->presenceSequence = sequence;
  PartyMember* host = HostMember(party);
  if (host && host->status == PARTYSTATUS_JOINING) Party_SetMemberStatus(party, party->hostSlot, PARTYSTATUS_COMMITTED);
  // A host that is still in the lobby has the members marked present again; one that left does
  // not.
  if (leftLobby == 0) Party_MarkMembersPresent(party);
}

// The join record is not built: no join waits for these replies.

void Party_HandleJoinLobbyRequest(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (!Party_IsLobbyInstance(party) || !FromHostMember(party, from)) return;
  uint8_t body[6 + 61 + 3];
  // The 70 bytes are read just to see that the message is complete; its effect is that the host
  // counts as heard.
  MSG_ReadData(msg, body, sizeof(body));
  if (msg->overflowed) return;
  Party_HostHeard(party);
}

void Party_HandleSkill(PartyData* party, const PartyLocalClientRef*, const NetAdr* from, NetMsg* msg) {
  if (!Party_IsLobbyInstance(party) || !party->inUse || !Party_IsFromHost(party, *from)) return;
  uint64_t xuid = 0;
  MSG_ReadData(msg, &xuid, sizeof(xuid));
  const int skill = MSG_ReadShort(msg);
  // A cut message is dropped before its skill value can reach the matchmaking data.
  if (msg->overflowed) return;
  Matchmaking_SetMemberSkill(xuid, skill);
  Party_HostHeard(party);
}

void Party_HandleVoiceFail(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*) {}
void Party_HandleGetInfo(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*) {}
