#include "playerdata/live_storage_progress.h"

#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr int LIVE_STORAGE_HIGHEST_INT_TYPE = 3;

// The integer member of that name below the section root and a struct member of it; 0 when
// the definition has no such path or it ends on no integer.
int ReadNamedInt(const DDLContext* context, int section, const char* group, const char* name) {
  DDLState state;
  LiveStorage_GetSectionRootState(context->def, &state, section);
  if (group && !DDL_StateMoveToName(&state, &state, group)) return 0;
  if (!DDL_StateMoveToName(&state, &state, name) || !DDL_StateIsLeaf(&state)) return 0;
  if (DDL_GetMemberType(&state) > LIVE_STORAGE_HIGHEST_INT_TYPE) return 0;
  return PlayerData_ReadInt(&state, context);
}

}  // namespace

int LiveStorage_GetIntByHashPath(const uint32_t* hashes, int count, const DDLContext* context, int section) {
  DDLState state;
  LiveStorage_GetSectionRootState(context->def, &state, section);
  for (int i = 0; i < count; i++) {
    if (!DDL_StateMoveToNameHash(&state, &state, hashes[i])) Com_Error(ERR_DROP, "Error getting persistent data: see console\n");
  }
  if (!DDL_StateIsLeaf(&state)) Com_Error(ERR_DROP, "Error getting persistent data: see console\n");
  const int type = DDL_GetMemberType(&state);
  if (type > LIVE_STORAGE_HIGHEST_INT_TYPE) {
    Com_Error(ERR_DROP, "Error getting persistent data: result type was a %i, expected int; see console\n", type);
  }
  return PlayerData_ReadInt(&state, context);
}

int LiveStorage_GetStatByHash(int controller, uint32_t nameHash, int section) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, section)) return 0;
  DDLState state;
  LiveStorage_GetSectionRootState(context.def, &state, section);
  if (!DDL_StateMoveToNameHash(&state, &state, nameHash) || !DDL_StateIsLeaf(&state)) return 0;
  if (DDL_GetMemberType(&state) > LIVE_STORAGE_HIGHEST_INT_TYPE) return 0;
  return PlayerData_ReadInt(&state, &context);
}

int LiveStorage_GetChallengeState(const DDLContext* context, const char* challenge) {
  return ReadNamedInt(context, PLAYERDATA_SECTION_RANKED, "challengeState", challenge);
}

int LiveStorage_GetChallengeProgress(const DDLContext* context, const char* challenge) {
  return ReadNamedInt(context, PLAYERDATA_SECTION_RANKED, "challengeProgress", challenge);
}
