/*
 * Runs the bots' part of a server step and the upkeep of their brains across spawn, death,
 * disconnect and level end. SV_BotGlobalFrame steps the AI entities and spreads radar knowledge;
 * SV_BotClientFrame then builds a command per bot slot and passes the array to SV_BotRunUserCmds,
 * which hands it to the client think. A command's serverTime links the two halves: one that is not
 * newer than the slot's last command is not run. The brains are reached through the client
 * records, and the game type's bot column is cached for the level.
 */
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_brain_step.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_perceive.h"
#include "ai/bot/bot_zones.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_perks.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "game/g_client.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_init.h"

namespace {

constexpr uint32_t BOT_DVAR_CONNECT_TYPE = 0xBF1DA77C;
constexpr uint32_t BOT_DVAR_DIFFICULTY_DEFAULT = 0xC267DB65;
constexpr uint32_t BOT_DVAR_FREEZE = 0xB37EEDEF;
constexpr uint32_t BOT_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr uint32_t BOT_SECOND_SIDE = 2;
// The AI loops look at entity numbers 0 to 41 only, so an AI with a higher number would get
// neither its step nor news of a death.
constexpr int BOT_AI_ENTITIES = 42;
constexpr int BOT_STAGGER_STEPS = 14;
constexpr int32_t BOT_NON_AI_NODE_PERIOD = 1000;
constexpr uint32_t BOT_CLIENT_HELD = 0x4;  // the game client's flag: the bot keeps its stance and use
constexpr uint32_t BOT_KEPT_WHEN_HELD = 0x200 | 0x100 | 0x8;
constexpr uint32_t BOT_MOVE_NO_THINK = 0x400;
constexpr uint32_t BUTTON_HOLD_USE = 0x100000;
constexpr int32_t SESSION_SPECTATOR = 2;
constexpr int32_t CONNECTED = 2;
constexpr float BOT_SMALL_EXTENT = 10.0f;
constexpr uint8_t BOT_REASON_RADAR_SWEEP = 25;

// -1 makes the global frame read the column; SV_BotLevelShutdown puts it back so that the next
// level reads it for its own game type.
int32_t s_gameTypeBotColumn = -1;

bool ServerRunning() { return g_sv.state == SS_GAME && G_GetEntities(); }

// No range check: the number must be a valid entity index and the entity array must exist.
GameEntity* Entity(int number) { return &G_GetEntities()[number]; }

bool IsBotSlot(int n) {
  return n >= 0 && n < g_svs.clientCount && n < SV_MAX_CLIENTS && g_svs.clients[n].clientKind == SV_CLIENT_KIND_BOT;
}

// A decimal integer, else 0.
int32_t CellInteger(const char* text) {
  if (!text || !text[0]) return 0;
  int64_t v = 0;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative || *p == '+') p++;
  if (!*p) return 0;
  for (; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (*p - '0');
    // Checked after every digit, so v cannot overflow however long the text is. "-7" gives -7,
    // while "12a" and "2147483648" both give 0.
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}


// A sentient every AI of the other side knows of: one carrying a radar perk, or an aerial one
// (a helicopter, something linked to one, a script mover) that is neither a missile nor small.
bool ShowsOnRadar(const GameEntity* ent) {
  // Static, so the two names are looked up once, at the first call.
  static const int kPerks[] = {BG_GetPerkIndexForName("specialty_radarblip"),
                               BG_GetPerkIndexForName("specialty_radararrow"), PERK_RADARJUGGERNAUT};
  const PlayerState* ps = ent->client ? &ent->client->ps : ent->agent ? &ent->agent->ps : nullptr;
  // The perks are tested before type and size, so a carrier shows whatever its extent.
  if (ps) {
    for (int perk : kPerks) {
      if (BG_HasPerk(ps->perks, perk)) return true;
    }
  }
  const GameEntity* parent = ent->tagLink ? ent->tagLink->parent : nullptr;
  const bool aerial = ent->s.eType == ET_HELICOPTER || ent->s.eType == ET_SCRIPTMOVER ||
                      (parent && parent->s.eType == ET_HELICOPTER);
  // A missile gets past the first test only through a helicopter parent, and is turned away here.
  if (!aerial || ent->s.eType == ET_MISSILE) return false;
  const float* half = ent->box.half;
  // The mean of the half extents decides: 20, 8 and 5 average 11 and show, 12, 8 and 4 average 8
  // and do not.
  return (half[0] + half[1] + half[2]) / 3.0f >= BOT_SMALL_EXTENT;
}

bool Playing(const ServerClient* client, int n) {
  const GameEntity* ent = client->gentity;
  const GameClient* gc = ent ? ent->client : nullptr;
  return gc && gc->connected == CONNECTED && gc->sessionstate == G_SESSION_PLAYING && ent->s.number == n;
}

bool Spectating(const ServerClient* client) {
  const GameClient* gc = client->gentity ? client->gentity->client : nullptr;
  return gc && gc->connected == CONNECTED && gc->sessionstate == SESSION_SPECTATOR;
}

void CopyWeapon(const BotBrain* brain, UserCmd* cmd) {
  cmd->weapon = brain->ps ? brain->ps->weapon : WeaponValue{};
  cmd->offHandWeapon = WeaponValue{};
}

}  // namespace

void SV_BotRegisterDvars() {
  static const char* const kConnect[] = {"off", "enabled", "enabled_fill_open", nullptr};
  static const char* const kLevels[] = {"recruit", "regular", "hardened", "veteran", "default", nullptr};
  Dvar_RegisterEnum(BOT_DVAR_CONNECT_TYPE, "lobby_botsConnectType", kConnect, 0, 0);
  Dvar_RegisterEnum(BOT_DVAR_DIFFICULTY_DEFAULT, "bot_DifficultyDefault", kLevels, 1, 0);
}

void SV_BotGlobalFrame() {
  if (!ServerRunning()) return;
  if (s_gameTypeBotColumn == -1) {
    s_gameTypeBotColumn = SV_BotReadGameTypeBotColumn(StringTable_GetIfLoaded("mp/gameTypesTable.csv"),
                                                      Dvar_GetStringByHash(SV_DVAR_GAME_TYPE));
  }
  Bot_SetFullSearchRan(false);
  SV_BotRefreshEnclosedNodes();
  const GameLevel* level = G_GetLevel();
  int counted = 0, updated = 0;
  for (int n = 0; n < BOT_AI_ENTITIES; n++) {
    GameEntity* ent = Entity(n);
    if (!SV_IsActiveCombatant(ent)) continue;
    updated++;
    if (ent->sentient->brain) counted++;
    // The flag marks the entity's turn for the staggered work, which comes once in 14 frames and
    // spreads the 42 entities three to a frame. In frame 30 the remainder is 2, so entities 2, 16
    // and 30 have their turn.
    SV_BotEntityStep(ent, level->framenum % BOT_STAGGER_STEPS == n % BOT_STAGGER_STEPS);
  }
  // Sentients no AI drives look their node up again once a second, staggered by entity.
  Sentient* pool = Sentient_GetPool();
  for (int i = 0; pool && i < AI_MAX_SENTIENTS; i++) {
    Sentient* s = &pool[i];
    if (!s->inUse || !s->ent || s->brain || s->ent->client) continue;
    // Entity 3 comes up at level times 850, 1850 and so on; numbers 20 apart share the same
    // moment.
    if ((level->time + 50 * s->ent->s.number) % BOT_NON_AI_NODE_PERIOD == 0) Sentient_InvalidateNearestNode(s);
  }
  // The radar sweep: what shows on radar is known to every AI of the other side.
  for (int i = 0; pool && i < AI_MAX_SENTIENTS; i++) {
    Sentient* shown = &pool[i];
    if (!shown->inUse || !shown->ent || !ShowsOnRadar(shown->ent)) continue;
    for (int k = 0; k < AI_MAX_SENTIENTS; k++) {
      Sentient* ai = &pool[k];
      // Only brains on team 1 or 2 are told, and never about themselves. The sweep repeats in each
      // global frame, so the event keeps coming for as long as the sentient shows.
      if (k == i || !ai->inUse || !ai->brain || (ai->team != 1 && ai->team != 2)) continue;
      if (!SV_IsActiveCombatant(ai->ent) || Sentient_IsFriendly(ai, shown)) continue;
      AI_SentientEvent(ai->brain, shown, BOT_REASON_RADAR_SWEEP);
    }
  }
  if (updated) SV_BotUpdateZones();
  if (counted) Bot_AdvanceThinkTurn(-1);
}

void SV_BotClientFrame() {
  if (!ServerRunning()) return;
  UserCmd cmds[SV_MAX_CLIENTS];
  // A slot that gets no command keeps serverTime 0, which SV_BotRunUserCmds takes as nothing to
  // run.
  std::memset(cmds, 0, sizeof(cmds));
  for (int n = 0; n < g_svs.clientCount && n < SV_MAX_CLIENTS; n++) {
    ServerClient* client = &g_svs.clients[n];
    if (client->state < CS_ACTIVE || client->clientKind != SV_CLIENT_KIND_BOT) continue;
    if (Playing(client, n)) {
      SV_BotBuildUserCmd(client, &cmds[n]);
      Bot_AdvanceThinkTurn(n);
    } else if (Spectating(client)) {
      // A spectating bot repeats its last command without the buttons, then adds those its brain
      // requests. This command is published and does not go through SV_ClientThink.
      cmds[n] = client->lastUsercmd;
      cmds[n].buttons = 0;
      if (BotBrain* brain = BotBrain_ForClientRecord(client)) SV_BotApplyButtonRequests(brain, &cmds[n]);
    }
  }
  // Run only after the loop has built every command, so no bot's SV_ClientThink has moved it while
  // another is still deciding.
  SV_BotRunUserCmds(cmds);
}

void SV_BotRunUserCmds(UserCmd* cmds) {
  for (int n = 0; n < g_svs.clientCount && n < SV_MAX_CLIENTS; n++) {
    ServerClient* client = &g_svs.clients[n];
    if (client->state < CS_ACTIVE || client->clientKind != SV_CLIENT_KIND_BOT) continue;
    if (Playing(client, n)) {
      if (cmds[n].serverTime - client->lastUsercmd.serverTime <= 0) continue;
      // A bot acknowledges nothing: its snapshots always delta against the previous one.
      client->deltaMessage = static_cast<int32_t>(client->netchan.outgoingSequence) - 1;
      SV_ClientThink(client, &cmds[n]);
    } else if (Spectating(client)) {
      Bot_PublishCommand(client, &cmds[n]);
    }
  }
}

void SV_BotBuildUserCmd(ServerClient* client, UserCmd* out) {
  // Set before the early return, so that a bot without a brain or entity leaves a command that is
  // not run.
  out->serverTime = 0;
  BotBrain* brain = BotBrain_ForClientRecord(client);
  if (!brain || !brain->ent) return;
  GameEntity* ent = brain->ent;
  GameClient* gc = ent->client;
  const UserCmd& last = client->lastUsercmd;
  // One tick ahead, because the AI frames come before the server time advances.
  const int32_t serverTime = g_svs.time + SV_TICK_MSEC;
  *out = last;
  out->buttons = 0;
  Sentient* s = ent->sentient;
  if (s && s->team != 0 && s->team != G_TEAM_SPECTATOR && Dvar_GetIntByHash(BOT_DVAR_FREEZE) == 0 && gc) {
    // A held bot leaves this chain without returning and ends in the tail below: it keeps the
    // masked buttons of its last command but does not move.
    if (gc->clientFlags & BOT_CLIENT_HELD) {
      out->buttons |= last.buttons & BOT_KEPT_WHEN_HELD;
    } else if (ent->health >= 1 && gc->archivetime == 0 && !(gc->ps.moveFlags & BOT_MOVE_NO_THINK)) {
      out->serverTime = serverTime;
      // Without a nearest node the normal brain frame is skipped. The bot only updates its strafe
      // and evades, with the weapon taken from its player state.
      if (!Sentient_GetNearestNode(s)) {
        SV_BotReportStep(brain, BOT_STEP_OFF_GRAPH);
        SV_BotUpdateStrafe(brain);
        SV_BotEvadeMove(brain, out);
        CopyWeapon(brain, out);
        return;
      }
      SV_BotBrainFrame(brain, out);
      SV_BotCloseStep(brain, out);
      // Written again because both calls above were handed the command, and it has to carry this
      // step's time to be run.
      out->serverTime = serverTime;
      return;
    } else {
      // A bot that is dead or otherwise kept from thinking drops its cached node, so its next
      // thinking step looks one up afresh. Angles and movement stay those of the last command.
      Sentient_InvalidateNearestNode(s);
      CopyWeapon(brain, out);
      out->serverTime = serverTime;
      return;
    }
  }
  // Reached by held and frozen bots and by those without a playing team: they stand still, and of
  // their buttons the use button carries over.
  out->buttons |= last.buttons & BUTTON_HOLD_USE;
  brain->lastResetTime = G_GetLevel()->time;
  out->angles[0] = out->angles[1] = out->angles[2] = 0;
  out->forwardmove = out->rightmove = 0;
  out->serverTime = serverTime;
}

void SV_BotClearClientBrain(int clientNum) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return;
  ServerClient* client = &g_svs.clients[clientNum];
  // This also clears brain->ent, without which SV_BotShutdownClientBrain returns early. Route and
  // listeners therefore have to be dropped before this runs.
  if (BotBrain* brain = BotBrain_ForClientRecord(client)) std::memset(brain, 0, sizeof(*brain));
  // The storage a bot's brain shares: a human who takes the slot next must find no stale text.
  std::memset(client->reliableCommands, 0, sizeof(client->reliableCommands));
  std::memset(client->netchanOutgoingBuffer, 0, sizeof(client->netchanOutgoingBuffer));
  std::memset(client->netchanFragmentBuffer, 0, sizeof(client->netchanFragmentBuffer));
}

void SV_BotShutdownClientBrain(int clientNum) {
  if (!IsBotSlot(clientNum) || g_svs.clients[clientNum].state < CS_PRIMED) return;
  BotBrain* brain = BotBrain_ForClientRecord(&g_svs.clients[clientNum]);
  if (!brain || !brain->ent) return;
  SV_BotClearPathState(brain);
  SV_BotClearEventListeners(brain->ent);
}

void SV_BotLevelShutdown() {
  for (int n = 0; n < g_svs.clientCount && n < SV_MAX_CLIENTS; n++) {
    const ServerClient* client = &g_svs.clients[n];
    if (client->state < CS_MIGRATED || client->clientKind != SV_CLIENT_KIND_BOT) continue;
    BotBrain* brain = BotBrain_ForClientRecord(client);
    if (brain && brain->ent) SV_BotClearPathState(brain);
  }
  s_gameTypeBotColumn = -1;
  SV_BotForgetCardTables();
  SV_BotInvalidateEnclosedNodes();
  SV_BotFreeMapData();
}

bool SV_BotRadarVisible(const GameEntity* ent) { return ShowsOnRadar(ent); }

int32_t SV_BotGameTypeBotColumn() { return s_gameTypeBotColumn; }

int32_t SV_BotReadGameTypeBotColumn(const StringTable* table, const char* gameType) {
  // The row is found by the game type in column 0. A missing table gives 0 rather than -1, so the
  // global frame does not try again during the level.
  return CellInteger(table && gameType ? StringTable_Lookup(table, 0, gameType, 6) : nullptr);
}

uint8_t SV_BotTeamDifficulty(uint32_t team) {
  // Outside a private match both sides play at the first side's difficulty.
  const int index = Dvar_GetBoolByHash(BOT_DVAR_PRIVATE_MATCH) && team == BOT_SECOND_SIDE ? 1 : 0;
  return static_cast<uint8_t>(BG_GetBotsDifficulty(index));
}

void SV_BotResetClientBrain(int clientNum) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return;
  BotBrain* brain = BotBrain_ForClientRecord(&g_svs.clients[clientNum]);
  // The calls below receive nothing but the brain, so its entity has to be set first.
  brain->ent = Entity(clientNum);
  BotBrain_Reinit(brain);
  BotBrain_ResetForSpawn(brain);
  SV_BotPickCallingCard(brain);
}

void SV_BotsNotifyDeath(GameEntity* dead) {
  for (int n = 0; n < BOT_AI_ENTITIES; n++) {
    GameEntity* ent = Entity(n);
    if (ent == dead || !SV_IsActiveCombatant(ent) || ent->health < 1) continue;
    if (BotBrain* brain = BotBrain_ForEntity(ent)) Bot_TargetDied(brain, dead);
  }
}

void SV_BotResetBrainOnDeath(int clientNum) {
  if (!IsBotSlot(clientNum)) return;
  BotBrain* brain = BotBrain_ForClientRecord(&g_svs.clients[clientNum]);
  if (!brain->ent) return;
  // What the bot knows of the others outlives its death; its own plans do not.
  static SentientInfo s_infos[AI_MAX_SENTIENTS];
  static BotSentientRecord s_records[AI_MAX_SENTIENTS];
  std::memcpy(s_infos, brain->infos, sizeof(s_infos));
  std::memcpy(s_records, brain->botRecords, sizeof(s_records));
  // The card is picked in SV_BotResetClientBrain, which does not run here, so card and emblem are
  // carried over the reinitialisation by hand.
  const int32_t card = brain->callingCard, emblem = brain->emblem;
  BotBrain_Reinit(brain);
  brain->callingCard = card;
  brain->emblem = emblem;
  std::memcpy(brain->infos, s_infos, sizeof(s_infos));
  std::memcpy(brain->botRecords, s_records, sizeof(s_records));
  // The restored records are not taken over whole: the roll time and the airborne flag start again
  // from nothing.
  for (BotSentientRecord& r : brain->botRecords) {
    r.smallObjectRollTime = 0;
    r.flags &= ~BOT_RECORD_AIRBORNE_VISIBLE;
  }
}
