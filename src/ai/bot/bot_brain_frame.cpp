/*
 * Builds one command for a bot by running its perception, enemy, weapon, decision and output
 * stages in a fixed order over one shared BotBrain. Stages leave requests and timers in the brain,
 * and the output functions turn these into command buttons near the end of the step.
 * SV_BotCloseStep must follow the frame, since it compares the finished buttons with lastCmd and
 * then stores them for the next comparison. Numbered reports between stages let a hook follow the
 * order. The calling-card pick and the per-entity upkeep run apart from the frame.
 */
#include "ai/bot/bot_brain_frame.h"

#include <cmath>
#include <strings.h>

#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_step.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "core/config/cmd_action.h"
#include "database/db_stringtable.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "server/server.h"

namespace {

constexpr uint32_t BUTTON_USE = 0x8;
constexpr uint32_t BUTTON_USE_RELOAD = 0x20;
constexpr uint32_t BUTTON_LETHAL = 0x4000;
constexpr uint32_t BUTTON_TACTICAL = 0x8000;
constexpr uint32_t BUTTON_THROW = 0x80000;
constexpr uint32_t BUTTON_ALT_MODE = 0x400000;
constexpr uint32_t BUTTON_BOT = 0x20000000;
constexpr uint32_t BRAIN_FRAME_HINTS = 0x20 | 0x40;
constexpr uint32_t BRAIN_DROP_ROUTE = 0x8;
constexpr uint32_t SCRIPT_DISABLE_MOVEMENT = 0x4;
constexpr uint32_t AGENT_USE_HINTS = 0x8;
constexpr int BOT_PRESTIGE_DIFFICULTY = 3;

BotStepHook s_stepHook;

int32_t Now() { return G_GetLevel()->time; }

// The difference is tested, and an equal time counts as run out: an until of 1500 still holds at
// 1499 and has ended at 1500.
bool TimeBefore(int32_t now, int32_t until) { return until - now > 0; }

// The route to the goal kept up: a new one when the goal moved or the old one stalled, turned
// aside by bad places and movers in the way.
void SV_BotRefreshMoveTarget(BotBrain* brain) {
  if (!brain->ps) return;
  Bot_UpdateGoalPath(brain);
  Bot_CheckPathStall(brain);
  Bot_CheckBadPlace(brain);
  Bot_CheckBlockedByMover(brain);
}

// The row groups of one card table, found once per table.
struct CardGroups {
  const StringTable* table;
  int column;
  int ordinary, prestige;  // counts
};
// Slot 0 serves the calling cards and slot 1 the emblems. A slot is matched by table address and
// column alone, so it must be emptied before another table can turn up at the same address, or the
// old counts would be used for the new rows.
CardGroups s_cardGroups[2];

enum CardKind { CARD_ORDINARY, CARD_PRESTIGE, CARD_NEVER };

// A missing cell counts as ordinary, and case is ignored. Rows marked dlc get a kind that is
// neither counted nor asked for, so they cannot be picked.
CardKind KindOf(const StringTable* table, int row, int column) {
  const char* text = StringTable_GetColumnValueForRow(table, row, column);
  if (!text) return CARD_ORDINARY;
  if (strcasecmp(text, "dlc") == 0) return CARD_NEVER;
  return strcasecmp(text, "prestige") == 0 ? CARD_PRESTIGE : CARD_ORDINARY;
}

const CardGroups& GroupsOf(CardGroups* slot, const StringTable* table, int column) {
  if (slot->table == table && slot->column == column) return *slot;
  *slot = {table, column, 0, 0};
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; row++) {
    const CardKind kind = KindOf(table, row, column);
    if (kind == CARD_ORDINARY) slot->ordinary++;
    if (kind == CARD_PRESTIGE) slot->prestige++;
  }
  return *slot;
}

// The n-th row of the kind.
int NthRow(const StringTable* table, int column, CardKind kind, int n) {
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; row++) {
    // n counts from zero and drops only on rows of the wanted kind, because the && tests the kind
    // first.
    if (KindOf(table, row, column) == kind && n-- == 0) return row;
  }
  return -1;
}

// Ordinary and prestige rows share one run of numbers, ordinary first. With 10 ordinary and 4
// prestige rows at difficulty 3 the range is 14, and a pick of 12 becomes prestige row 2, counted
// from zero; at another difficulty the range is 10. A missing table or an empty range gives -1.
int PickRow(CardGroups* slot, const StringTable* table, int column, int difficulty) {
  if (!table) return -1;
  const CardGroups& g = GroupsOf(slot, table, column);
  const int range = g.ordinary + (difficulty == BOT_PRESTIGE_DIFFICULTY ? g.prestige : 0);
  if (range <= 0) return -1;
  const int pick = G_RandomIntRange(0, range);
  return pick < g.ordinary ? NthRow(table, column, CARD_ORDINARY, pick)
                           : NthRow(table, column, CARD_PRESTIGE, pick - g.ordinary);
}

void Notify(int clientNum, const char* command) { Cmd_NotifyAction(clientNum, command); }

void NotifyChange(int clientNum, uint32_t was, uint32_t now, uint32_t bit, const char* on, const char* off) {
  if ((was & bit) == (now & bit)) return;
  Notify(clientNum, (now & bit) ? on : off);
}

}  // namespace

void SV_BotSetStepHook(BotStepHook hook) { s_stepHook = hook; }

void SV_BotReportStep(const BotBrain* brain, int step) {
  if (s_stepHook) s_stepHook(brain, step);
}

void SV_BotBrainFrame(BotBrain* brain, UserCmd* cmd) {
  SV_BotReportStep(brain, 1);
  SV_BotRadarAwareness(brain);
  SV_BotScanHardware(brain);
  SV_BotUpdatePerception(brain, cmd);
  SV_BotUpdateEnemy(brain);
  SV_BotReportStep(brain, 2);
  SV_BotTrackTarget(brain);
  SV_BotReportStep(brain, 3);
  SV_BotUpdateTargetDist(brain);
  SV_BotUpdateShieldTime(brain);
  SV_BotReportStep(brain, 4);
  SV_BotChooseWeapon(brain, cmd);
  SV_BotReportStep(brain, 5);
  SV_BotThink(brain, cmd);
  SV_BotReportStep(brain, 6);
  SV_BotUpdateAds(brain, cmd);
  SV_BotSpecialActions(brain, cmd);
  SV_BotReportStep(brain, 7);
  SV_BotReload(brain, cmd);
  SV_BotReportStep(brain, 8);
  SV_BotHoldBreath(brain, cmd);
  SV_BotApplyButtonRequests(brain, cmd);
  SV_BotReportStep(brain, 9);
  if (brain->ent && brain->ent->agent && (brain->ent->agent->flags & AGENT_USE_HINTS)) {
    Player_UpdateCursorHint(brain->ent);
  }
  SV_BotReportStep(brain, 10);
  SV_BotUpdateLockCandidates(brain);
  SV_BotLockOn(brain, cmd);
  SV_BotToggleZoom(brain, cmd);
  SV_BotFinishCmd(brain, cmd);
}

void SV_BotThink(BotBrain* brain, UserCmd* cmd) {
  if (brain->goalKind && brain->goalNode) Bot_NodeTouched(brain->goalNode);
  SV_BotMarkPathNodes(brain, g_svs.time);
  // A traversal keeps control of movement: goal choice, route upkeep and the stuck check are
  // skipped, while aim, stance and jump still run.
  if (SV_BotTraverse(brain, cmd)) {
    SV_BotAim(brain, cmd);
    SV_BotStance(brain, cmd);
    SV_BotJumpObstacle(brain, cmd);
    return;
  }
  if (SV_BotBlindedReaction(brain, cmd)) {
    SV_BotStance(brain, cmd);
    return;
  }
  SV_BotChooseGoal(brain);
  // The planning turn's holder serves its waiting replan (the goal choice holds the others).
  Bot_RepathRequested(brain);
  SV_BotLookAheadOnPath(brain);
  SV_BotRefreshMoveTarget(brain);
  SV_BotAim(brain, cmd);
  SV_BotUpdateStrafe(brain);
  SV_BotMove(brain, cmd);
  SV_BotSprint(brain, cmd);
  SV_BotDive(brain, cmd);
  SV_BotStance(brain, cmd);
  SV_BotJumpObstacle(brain, cmd);
  // Tested after the movement stages because they write the move values that are zeroed here. The
  // return also keeps a bot that is held in place out of the stuck check.
  if (brain->botFlags & SCRIPT_DISABLE_MOVEMENT) {
    cmd->forwardmove = cmd->rightmove = 0;
    return;
  }
  SV_BotCheckStuck(brain);
}

// Order matters here: fire, throw and melee each take sprint off, and a sprint request in the same
// step puts it back on. Those four requests last one step. Lethal and tactical stay pressed until
// throwHoldUntil has passed, and as they are cleared after use they give at least one step of the
// button.
void SV_BotApplyButtonRequests(BotBrain* brain, UserCmd* cmd) {
  const int32_t now = Now();
  uint32_t& requests = brain->actionFlags;
  if (TimeBefore(now, brain->useUntil)) cmd->buttons |= BUTTON_USE;
  if (requests & BOT_REQUEST_FIRE) cmd->buttons = (cmd->buttons & ~BUTTON_SPRINT) | BUTTON_ATTACK;
  if (requests & BOT_REQUEST_THROW) cmd->buttons = (cmd->buttons & ~BUTTON_SPRINT) | BUTTON_THROW;
  if (requests & BOT_REQUEST_MELEE) cmd->buttons = (cmd->buttons & ~BUTTON_SPRINT) | BUTTON_MELEE;
  if (requests & BOT_REQUEST_SPRINT) cmd->buttons |= BUTTON_SPRINT;
  requests &= ~(BOT_REQUEST_FIRE | BOT_REQUEST_THROW | BOT_REQUEST_MELEE | BOT_REQUEST_SPRINT);
  if (requests & BOT_REQUEST_LETHAL) cmd->buttons |= BUTTON_LETHAL;
  if (requests & BOT_REQUEST_TACTICAL) cmd->buttons |= BUTTON_TACTICAL;
  if (!TimeBefore(now, brain->throwHoldUntil)) requests &= ~(BOT_REQUEST_LETHAL | BOT_REQUEST_TACTICAL);
  // The request is used up even when PMF_NO_JUMP blocks it, so a blocked jump is not made later.
  if (requests & BOT_REQUEST_JUMP) {
    if (!brain->ps || !(brain->ps->moveFlags & PMF_NO_JUMP)) cmd->buttons |= BUTTON_JUMP;
    requests &= ~BOT_REQUEST_JUMP;
  }
}

void SV_BotFinishCmd(BotBrain* brain, UserCmd* cmd) {
  const WeaponValue weapon = brain->ps ? brain->ps->weapon : WeaponValue{};
  if (brain->altModeWanted && weapon && BG_WeaponHasAltMode(weapon)) cmd->buttons |= BUTTON_ALT_MODE;
  cmd->buttons |= BUTTON_BOT;
}

void SV_BotNotifyButtons(BotBrain* brain, const UserCmd* cmd) {
  if (!brain->ent) return;
  const int clientNum = brain->ent->s.number;
  const uint32_t was = brain->lastCmd.buttons;
  const uint32_t now = cmd->buttons;
  NotifyChange(clientNum, was, now, BUTTON_ATTACK, "+attack", "-attack");
  NotifyChange(clientNum, was, now, BUTTON_USE_RELOAD, "+usereload", "-usereload");
  NotifyChange(clientNum, was, now, BUTTON_TACTICAL, "+smoke", "-smoke");
  NotifyChange(clientNum, was, now, BUTTON_LETHAL, "+frag", "-frag");
  // Stance is compared with the player's present state and not with the last command, so these
  // commands repeat each step until the two agree. A ducked player whose command holds neither
  // stance button gets both +goStand and +stance.
  if (brain->ps) {
    const uint32_t flags = brain->ps->moveFlags;
    const bool lowered = (flags & PMF_STANCE_MASK) != 0;
    if ((lowered && !(now & (BUTTON_PRONE | BUTTON_CROUCH))) || (!lowered && (now & BUTTON_JUMP))) {
      Notify(clientNum, "+goStand");
    }
    if (((now & BUTTON_PRONE) != 0) != ((flags & PMF_PRONE) != 0) ||
        ((now & BUTTON_CROUCH) != 0) != ((flags & PMF_DUCKED) != 0)) {
      Notify(clientNum, "+stance");
    }
  }
  if ((now & BUTTON_MELEE) && !(was & BUTTON_MELEE)) Notify(clientNum, "+melee_zoom");
  brain->lastCmd = *cmd;
}

void SV_BotCloseStep(BotBrain* brain, const UserCmd* cmd) {
  SV_BotReportStep(brain, BOT_STEP_CLOSING);
  brain->stateFlags &= ~BRAIN_FRAME_HINTS;
  if (brain->stateFlags & BRAIN_DROP_ROUTE) SV_BotClearPathState(brain);
  SV_BotNotifyButtons(brain, cmd);
}

void SV_BotPickCallingCard(BotBrain* brain) {
  SV_BotPickCallingCardFrom(brain, StringTable_GetIfLoaded("mp/callingcards.csv"),
                            StringTable_GetIfLoaded("mp/emblemsOrBackings.csv"));
}

// A negative value means not chosen yet. A failed pick writes -1 again, so a later call can retry;
// a value already chosen is kept.
void SV_BotPickCallingCardFrom(BotBrain* brain, const StringTable* cards, const StringTable* emblems) {
  const int difficulty = brain->settings.difficulty;
  if (brain->callingCard < 0) brain->callingCard = PickRow(&s_cardGroups[0], cards, 7, difficulty);
  if (brain->emblem < 0) brain->emblem = PickRow(&s_cardGroups[1], emblems, 9, difficulty);
}

void SV_BotForgetCardTables() {
  for (CardGroups& g : s_cardGroups) g = {};
}

// The slow tick needs the stagger flag, a bot or agent, and a brain; the work before it is done on
// each call.
void SV_BotEntityStep(GameEntity* ent, bool stagger) {
  SV_BotStampSentient(ent);
  if (ent->sentient) Sentient_InvalidateNearestNode(ent->sentient);
  if (!stagger) return;
  if (BotBrain* brain = SV_IsBotOrAgent(ent) ? BotBrain_ForEntity(ent) : nullptr) SV_BotSlowTick(brain);
}
