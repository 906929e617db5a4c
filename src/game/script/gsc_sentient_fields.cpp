/*
 * Exposes members of a Sentient to scripts through one table of rows, each giving a name, a field
 * number, an offset, a type and optional accessors. Registration publishes the table under the
 * sentient kind, and reads and writes come back as a row index into it. Rows with null accessors
 * rely on the offset and type alone, while the team and sight rows convert through functions here.
 */
#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "game/g_init.h"
#include "game/g_utils.h"
#include "game/script/gsc_record_fields.h"
#include "script/scr_vm.h"

namespace {

// Fills the setter slot of rows that scripts may read but not assign. The member stays untouched;
// threatbiasgroup, for one, is changed by GScr_SetThreatBiasGroup instead.
void ReadOnly(Sentient*, int) { Scr_Error(); }

// A refused name, when the error returns, gives no team.
void SetTeamField(Sentient* sentient, int) {
  Sentient_SetTeam(sentient, static_cast<uint32_t>(G_TeamFromString(Scr_GetConstString(0))));
}

void GetTeamField(Sentient* sentient, int) {
  // Indexed by team number: axis 1, allies 2, spectator 3. The range test below keeps the null in
  // slot 0 from being dereferenced, and a team outside the range pushes nothing.
  const uint32_t* const names[] = {nullptr, &scr_const.axis, &scr_const.allies, &scr_const.spectator};
  const int team = static_cast<int>(sentient->team);
  if (team > TEAM_FREE && team <= TEAM_SPECTATOR) Scr_AddConstString(*names[team]);
}

// The value lives in the brain, not in the Sentient. Without a brain an assignment is dropped
// without an error and the getter gives 0, which is why the table row carries offset 0 and both
// accessors.
void SetMaxSightField(Sentient* sentient, int) {
  const float v = Scr_GetFloat(0);
  if (sentient->brain) sentient->brain->maxsightdistsqrd = v;
}

void GetMaxSightField(Sentient* sentient, int) { Scr_AddFloat(sentient->brain ? sentient->brain->maxsightdistsqrd : 0.0f); }

// The type is not checked against the member, so it must match the member's real size and layout.
#define SENTIENT_ROW(field, id, member, type, setter, getter) \
  {&scr_const.field, id, offsetof(Sentient, member), type, setter, getter}

}  // namespace

// The empty last row lies outside SENTIENT_FIELD_COUNT. Raise the count with each added row: too
// many rows fail to compile, but too few leave empty rows inside the accepted range.
const ScriptFieldRow<Sentient> g_sentientFields[SENTIENT_FIELD_COUNT + 1] = {
    SENTIENT_ROW(team, 1191, team, F_INT, SetTeamField, GetTeamField),
    SENTIENT_ROW(threatbias, 1201, threatbias, F_INT, nullptr, nullptr),
    SENTIENT_ROW(threatbiasgroup, 1202, threatbiasgroup, F_INT, ReadOnly, nullptr),
    SENTIENT_ROW(node, 699, node, F_CUSTOM_LAST, ReadOnly, nullptr),
    SENTIENT_ROW(prevnode, 820, prevnode, F_CUSTOM_LAST, ReadOnly, nullptr),
    SENTIENT_ROW(enemy, 322, enemy, F_ENTHANDLE, ReadOnly, nullptr),
    SENTIENT_ROW(syncedmeleetarget, 1062, syncedmeleetarget, F_ENTHANDLE, nullptr, nullptr),
    SENTIENT_ROW(lastattacker, 582, lastattacker, F_ENTHANDLE, nullptr, nullptr),
    SENTIENT_ROW(ignoreme, 511, ignoreme, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(ignoreall, 507, ignoreall, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(maxvisibledist, 629, maxvisibledist, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(surprisedbymedistsq, 1059, surprisedbymedistsq, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(attackeraccuracy, 86, attackeraccuracy, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(ignorerandombulletdamage, 512, ignorerandombulletdamage, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(dodamagetoall, 294, dodamagetoall, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(turretinvulnerability, 1237, turretinvulnerability, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(useorcaavoidance, 1258, useorcaavoidance, F_BYTE, nullptr, nullptr),
    SENTIENT_ROW(reciprocality, 861, reciprocality, F_FLOAT, nullptr, nullptr),
    SENTIENT_ROW(avoidanceboundshalfsize, 94, avoidanceboundshalfsize, F_VECTOR, nullptr, nullptr),
    SENTIENT_ROW(onlygoodnearestnodes, 733, onlygoodnearestnodes, F_BYTE, nullptr, nullptr),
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

// Call this before node is overwritten, or prevnode receives the new node.
void Sentient_SavePrevNode(Sentient* sentient) { sentient->prevnode = sentient->node; }
