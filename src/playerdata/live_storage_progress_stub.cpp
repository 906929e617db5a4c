/*
 * Both readers start at a section's root, step down by member-name hash and read the integer at
 * the leaf. They differ in how a miss ends: the path reader raises a drop error, the single-stat
 * reader returns 0.
 */
#include "playerdata/live_storage_progress.h"

#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

// Member types compare by number, and both readers refuse one above this.
constexpr int LIVE_STORAGE_HIGHEST_INT_TYPE = 3;

}  // namespace

int LiveStorage_GetIntByHashPath(const uint32_t* hashes, int count, const DDLContext* context, int section) {
  DDLState state;
  LiveStorage_GetSectionRootState(context->def, &state, section);
  // The state moves in place, so each hash is looked up below the member the previous one reached.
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

