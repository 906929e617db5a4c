// Every builtin id of the game's tables called with arguments drawn from the input: integers,
// floats, strings, vectors, undefined and entities of any class, as a script call (errors
// unwind) and with no script running (errors return and the getters read 0). A refused
// argument must never index a table: the sanitizers catch any read out of bounds. Entity 0 is
// a connected player, so that player methods reach their bodies.
//
// Input: repeated records {u16 row, u8 flags (bit 0 no script, bits 1-3 argument count),
// u32 self}, then per argument {u8 kind, u32 value}.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "g_fuzz_support.h"

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_class.h"
#include "script/scr_memory.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

static uint16_t s_ids[GSCR_BUILTIN_ROW_COUNT];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartGameScripts();
  int error = 0;
  GScr_RegisterAllFunctions(0, &error);
  GScr_RegisterAllMethods(0, &error);
  GScr_GetBuiltinRows(s_ids, GSCR_BUILTIN_ROW_COUNT);
  G_GetLevel()->gentities = G_GetEntities();
  Scr_StartVm();
  return 0;
}

namespace {

constexpr int kFuzzPlayer = 0;

// A connected player, so that the player methods get past their self checks into their bodies;
// made again for every input, so that one input never depends on the one before.
void Fuzz_ResetPlayer() {
  GameEntity* ent = &G_GetEntities()[kFuzzPlayer];
  GameClient* client = G_GetClient(kFuzzPlayer);
  std::memset(client, 0, sizeof(*client));
  ent->inUse = 1;
  ent->s.number = kFuzzPlayer;
  ent->s.clientNum = kFuzzPlayer;
  ent->client = client;
  ent->health = 100;
  client->connected = 2;
  client->ps.clientNum = kFuzzPlayer;
  client->ps.groundEntityNum = BG_ENTITY_NONE;
  client->ps.moverEntityNum = BG_ENTITY_NONE;
  client->follow[0] = client->follow[1] = client->follow[2] = -1;
}

struct Reader {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
};

const char* const kTexts[] = {"", "targetname", "classname", "origin", "health", "axis", "allies", "none",
                              "weapon_none", "mp/spawnMod.csv", "-1", "1e40", "%s%s%n"};

void Fuzz_PushArgument(uint8_t kind, uint32_t value) {
  float v[3];
  switch (kind % 7) {
    case 0:
      Scr_AddInt(static_cast<int32_t>(value));
      break;
    case 1: {
      float f;
      std::memcpy(&f, &value, sizeof(f));
      Scr_AddFloat(f);
      break;
    }
    case 2:
      Scr_AddString(kTexts[value % (sizeof(kTexts) / sizeof(kTexts[0]))]);
      break;
    case 3:
      v[0] = static_cast<float>(static_cast<int16_t>(value));
      v[1] = static_cast<float>(static_cast<int16_t>(value >> 16));
      v[2] = static_cast<float>(value & 0xFF);
      Scr_AddVector(v);
      break;
    case 4:
      Scr_AddUndefined();
      break;
    case 5:
      Scr_AddEntityNum(value % MAX_GENTITIES, (value >> 16) % SCR_CLASS_COUNT);
      break;
    default:
      Scr_MakeArray();
      break;
  }
}

void Fuzz_Call(uint16_t id, uint32_t self, bool running) {
  ScriptVmState& vm = g_scrVm;
  if (running) {
    vm.depth = 1;
    vm.errorLevel = 0;
  }
  try {
    if (id >= SCR_BUILTIN_METHOD_BASE) {
      if (BuiltinMethod m = Scr_GetBuiltinMethod(id)) m(self, id - SCR_BUILTIN_METHOD_BASE);
    } else if (BuiltinFunction f = Scr_GetBuiltinFunction(id)) {
      f();
    }
  } catch (const ScriptErrorJump&) {
  }
  vm.depth = 0;
  vm.errorLevel = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  ScriptVmState& vm = g_scrVm;
  Fuzz_ResetPlayer();
  uint16_t row;
  uint8_t flags;
  uint32_t self;
  while (in.Take(&row, 2) && in.Take(&flags, 1) && in.Take(&self, 4)) {
    const uint16_t id = s_ids[row % GSCR_BUILTIN_ROW_COUNT];
    const uint32_t argCount = (flags >> 1) & 7;
    ScriptValue* const base = vm.top;
    uint32_t pushed = 0;
    for (; pushed < argCount; pushed++) {
      uint8_t kind;
      uint32_t value;
      if (!in.Take(&kind, 1) || !in.Take(&value, 4)) break;
      Fuzz_PushArgument(kind, value);
    }
    vm.outCount = pushed;
    vm.inCount = 0;
    const uint32_t entref = (self & 0x7FF) | (((self >> 16) % SCR_CLASS_COUNT) << 16);
    {
      ComErrorJumpPoint jumpPoint;
      try {
        Fuzz_Call(id, entref, (flags & 1) == 0);
      } catch (const ComErrorJump&) {
        Com_ResetErrorState();
      }
    }
    if (vm.outCount) Scr_ClearOutParams();
    while (vm.top > base) {
      Scr_RemoveRefToValue(vm.top->type, vm.top->u);
      vm.top--;
    }
    vm.inCount = 0;
    vm.outCount = 0;
  }
  Scr_FreeRemovedEntities();
  return 0;
}
