/*
 * Converts script call arguments into checked C++ values for the bot builtins. The readers funnel
 * failures through Refuse, whose false return lets a check and its error share one expression.
 * Script errors may return here, so a caller must stop on false or null itself. An output may
 * already be written when a reader fails and must not be used then.
 */
#include "ai/bot/bot_script_args.h"

#include <cmath>

#include "ai/bot/bot_brain.h"
#include "ai/path/path_nodes.h"
#include "ai/sv_agent_query.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace bot_args {

bool Refuse() {
  Scr_Error();
  return false;
}

BotBrain* SelfBrain(uint32_t entref) {
  GameEntity* self = Scr_GetEntitySelf(entref);
  if (!self) return nullptr;
  // The client or agent test comes first, so an entity with neither is refused without a brain
  // lookup.
  BotBrain* brain = (self->client || self->agent) && SV_IsBotOrAgent(self) ? BotBrain_ForEntity(self) : nullptr;
  if (!brain) Refuse();
  return brain;
}

bool NeedArgs(uint32_t count) { return Scr_GetNumParam() >= count || Refuse(); }

const char* StringArg(uint32_t i) {
  if (i >= Scr_GetNumParam()) return Refuse(), nullptr;
  const uint32_t type = Scr_GetType(i);
  if (type != VAR_STRING && type != VAR_ISTRING) return Refuse(), nullptr;
  return Scr_GetString(i);
}

bool IntArg(uint32_t i, int32_t* out) {
  if (i >= Scr_GetNumParam()) return Refuse();
  const uint32_t type = Scr_GetType(i);
  if (type == VAR_INTEGER) {
    *out = Scr_GetInt(i);
    return true;
  }
  if (type != VAR_FLOAT) return Refuse();
  const float f = Scr_GetFloat(i);
  // The bound is two to the 31st, which a float holds exactly; casting a value outside the range
  // is undefined. Inside it the fraction is cut: 2.9 gives 2 and -2.9 gives -2.
  if (!std::isfinite(f) || f >= 2147483648.0f || f < -2147483648.0f) return Refuse();
  *out = static_cast<int32_t>(f);
  return true;
}

bool FloatArg(uint32_t i, float* out) {
  if (i >= Scr_GetNumParam()) return Refuse();
  const uint32_t type = Scr_GetType(i);
  // Integers are accepted too, so a script may write 5 for 5.0.
  if (type != VAR_FLOAT && type != VAR_INTEGER) return Refuse();
  *out = Scr_GetFloat(i);
  return std::isfinite(*out) || Refuse();
}

bool VectorArg(uint32_t i, float* out) {
  if (i >= Scr_GetNumParam() || Scr_GetType(i) != VAR_VECTOR) return Refuse();
  Scr_GetVector(i, out);
  return (std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])) || Refuse();
}

bool WordArg(uint32_t i, const char* const* words, int count, int* out) {
  const char* word = StringArg(i);
  if (!word) return false;
  *out = BotName_Lookup(words, count, word);
  // The lookup signals an unknown word with the count itself, one past the last index.
  return *out < count || Refuse();
}

bool LookupArg(uint32_t i, int (*lookup)(const char*), int notFound, int* out) {
  const char* word = StringArg(i);
  if (!word) return false;
  *out = lookup(word);
  return *out < notFound || Refuse();
}

GameEntity* EntityArg(uint32_t i) {
  // The object type is asked only once the value is known to be a pointer.
  if (i >= Scr_GetNumParam() || Scr_GetType(i) != VAR_POINTER || Scr_GetObjectType(i) != VAR_ENTITY) {
    return Refuse(), nullptr;
  }
  return Scr_GetEntityArg(i);
}

PathNode* NodeArg(uint32_t i) {
  if (i >= Scr_GetNumParam()) return Refuse(), nullptr;
  return Scr_GetPathNode(i);
}

}  // namespace bot_args
