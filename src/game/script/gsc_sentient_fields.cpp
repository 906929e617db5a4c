#include "ai/ai_sentient.h"
#include "game/g_init.h"
#include "game/g_utils.h"
#include "game/script/gsc_record_fields.h"
#include "script/scr_vm.h"

namespace {

void ReadOnly(Sentient*, int) { Scr_Error(); }

// A refused name, when the error returns, gives no team.
void SetTeamField(Sentient* sentient, int) { Sentient_SetTeam(sentient, G_TeamFromString(Scr_GetConstString(0))); }

void GetTeamField(Sentient* sentient, int) {
  const uint32_t* const names[] = {nullptr, &scr_const.axis, &scr_const.allies, &scr_const.spectator};
  if (sentient->team > TEAM_FREE && sentient->team <= TEAM_SPECTATOR) Scr_AddConstString(*names[sentient->team]);
}

void SetMaxSightField(Sentient* sentient, int) {
  const float v = Scr_GetFloat(0);
  if (sentient->ai) sentient->ai->maxSightDistSqrd = v;
}

void GetMaxSightField(Sentient* sentient, int) { Scr_AddFloat(sentient->ai ? sentient->ai->maxSightDistSqrd : 0.0f); }

#define SENTIENT_ROW(field, id, member, type, setter, getter) \
  {&scr_const.field, id, offsetof(Sentient, member), type, setter, getter}

}  // namespace

const ScriptFieldRow<Sentient> g_sentientFields[SENTIENT_FIELD_COUNT + 1] = {
    SENTIENT_ROW(team, 1191, team, F_INT, SetTeamField, GetTeamField),
    SENTIENT_ROW(threatbias, 1201, threatBias, F_INT, nullptr, nullptr),
    SENTIENT_ROW(threatbiasgroup, 1202, threatBiasGroup, F_INT, ReadOnly, nullptr),
    SENTIENT_ROW(node, 699, node, F_CUSTOM_LAST, ReadOnly, nullptr),
    SENTIENT_ROW(prevnode, 820, prevNode, F_CUSTOM_LAST, ReadOnly, nullptr),
    SENTIENT_ROW(enemy, 322, enemy, F_ENTHANDLE, ReadOnly, nullptr),
    SENTIENT_ROW(syncedmeleetarget, 1062, syncedMeleeTarget, F_ENTHANDLE, nullptr, nullptr),
    SENTIENT_ROW(lastattacker, 582, lastAttacker, F_ENTHANDLE, nullptr, nullptr),
    SENTIENT_ROW(ignoreme, 511, ignoreMe, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(ignoreall, 507, ignoreAll, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(maxvisibledist, 629, maxVisibleDist, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(surprisedbymedistsq, 1059, surprisedByMeDistSq, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(attackeraccuracy, 86, attackerAccuracy, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(ignorerandombulletdamage, 512, ignoreRandomBulletDamage, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(dodamagetoall, 294, doDamageToAll, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(turretinvulnerability, 1237, turretInvulnerability, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(useorcaavoidance, 1258, useOrcaAvoidance, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(reciprocality, 861, reciprocality, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(avoidanceboundshalfsize, 94, avoidanceBoundsHalfSize, F_VECTOR, nullptr, nullptr),
    SENTIENT_ROW(onlygoodnearestnodes, 733, onlyGoodNearestNodes, F_BYTE, nullptr, nullptr),
    {&scr_const.maxsightdistsqrd, 627, 0, F_FLOAT, SetMaxSightField, GetMaxSightField},
    {},
};

void G_RegisterSentientFields() { G_RegisterFieldTable(g_sentientFields, FIELD_KIND_SENTIENT); }

void Sentient_GetField(Sentient* sentient, int row) {
  if (row >= 0 && row < SENTIENT_FIELD_COUNT) G_GetRowField(g_sentientFields[row], sentient, row);
}

bool Sentient_SetField(Sentient* sentient, int row) {
  if (row < 0 || row >= SENTIENT_FIELD_COUNT) return false;
  G_SetRowField(g_sentientFields[row], sentient, row);
  return true;
}

void Sentient_SetTeam(Sentient* sentient, int team) {
  sentient->team = team;
  if (sentient->ai) sentient->ai->team = team;
}

void Sentient_SavePrevNode(Sentient* sentient) { sentient->prevNode = sentient->node; }
