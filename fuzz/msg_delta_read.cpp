// The delta readers over arbitrary messages: entity lists, player states, user-command
// chains, client and agent lists, archived entities, score blocks and HUD element lists.
// Whatever the bytes, a reader stays within its records and tables and ends. The first byte
// picks the reader and its options; the old states are fixed records of every entity type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/anim_class.h"
#include "net/msg_delta.h"
#include "net/omnvar.h"

namespace {

// Decodes one fuzzed message per run with the delta reader that the low four bits of the first
// byte select. Start-up fills a single set of old states, an animation class and omnvar
// definitions, all from fixed seeds and constants, and the runs share them as the baselines that
// deltas are read against. Bit 4 switches between a baseline and none, or between other variants
// of the call, and the top three bits set the message time.
constexpr int kOldEntities = 64;

struct Olds {
  EntityState entities[kOldEntities];
  ArchivedEntity archived;
  PlayerState player;
  ClientState client;
  AgentState agent;
  ClientScoreBlock scores;
  UserCmd cmd;
};

// Allocated once at start-up and kept for the life of the process; it must be filled before the
// first input runs.
Olds* s_olds;
// Eight states of 1..8 animations.
AnimClassState s_states[8];
AnimClassGroup s_group;
AnimClass s_animClass;
OmnvarDef s_omnvars[8];

// Fills the record from a linear congruential sequence, so equal seeds give equal bytes and a
// saved input replays identically. Seed 0 steps to 2531011, and bits 16-23 of that make the first
// byte 38.
void Scramble(void* p, size_t size, uint32_t seed) {
  uint8_t* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < size; i++) {
    seed = seed * 214013 + 2531011;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  s_olds = new Olds;
  for (int i = 0; i < kOldEntities; i++) {
    Scramble(&s_olds->entities[i], sizeof(EntityState), static_cast<uint32_t>(i));
    s_olds->entities[i].number = static_cast<uint16_t>(i);
    // The first 20 entities take types 0 to 19 in order; the others are spread over 20 to 219,
    // which still fits the byte. Entity 20 gets 20 + 740 % 200 = 160.
    s_olds->entities[i].eType = static_cast<uint8_t>(i < 20 ? i : 20 + (i * 37) % 200);
  }
  Scramble(&s_olds->archived, sizeof(s_olds->archived), 99);
  std::memcpy(static_cast<void*>(&s_olds->player), MSG_DefaultPlayerState(), sizeof(PlayerState));
  // Only the fields ahead of weaponAnimTable are scrambled, after the defaults are copied in; from
  // that field on the state keeps its default values.
  Scramble(&s_olds->player, offsetof(PlayerState, weaponAnimTable), 7);
  Scramble(&s_olds->client, sizeof(s_olds->client), 3);
  Scramble(&s_olds->agent, sizeof(s_olds->agent), 4);
  Scramble(&s_olds->scores, sizeof(s_olds->scores), 5);
  Scramble(&s_olds->cmd, sizeof(s_olds->cmd), 6);
  for (int i = 0; i < 8; i++) s_states[i].animCount = static_cast<uint8_t>(i + 1);
  s_group.stateCount = 8;
  s_group.states = s_states;
  s_animClass.group = &s_group;
  BG_SetAnimClassForTest(3, &s_animClass);
  const uint32_t types[] = {OMNVAR_TYPE_BOOL, OMNVAR_TYPE_FLOAT, OMNVAR_TYPE_INT, OMNVAR_TYPE_TIME, OMNVAR_TYPE_STRING};
  for (int i = 0; i < 8; i++) {
    s_omnvars[i].name = "fuzz";
    s_omnvars[i].type = types[i % 5];
    s_omnvars[i].flags = (i & 1) ? OMNVAR_FLAG_TIMED : 0;
    // The five types repeat, so indices 2 and 7 are both integers: one gets a width of -31, the
    // other 6 together with the timed flag.
    s_omnvars[i].bits = i == 2 ? -31 : (i == 7 ? 6 : 0);
  }
  Omnvar_SetDefinitionsForTest(s_omnvars, 2, 2, 4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t mode = data[0];
  // An exact-size copy, so that the sanitizer sees any read past the message.
  std::vector<uint8_t> payload(data + 1, data + size);
  NetMsg msg;
  std::memset(&msg, 0, sizeof(msg));
  MSG_InitReadOnly(&msg, payload.data(), static_cast<int>(payload.size()));
  MSG_BeginReading(&msg);
  MSG_ClearLastEntityNum(&msg);
  bool option = (mode & 0x10) != 0;
  // Gives times from 1000 to 3100. A first byte of 0xB0 means reader 0 with the option set at 1000
  // + 5 * 300 = 2500.
  int time = 1000 + (mode >> 5) * 300;

  switch (mode & 0xF) {
    case 0:
    case 1: {
      EntityState out;
      for (int i = 0; i < 2048 && !msg.overflowed; i++) {
        int n = MSG_ReadEntityIndex(&msg, MSG_ENTITY_NUM_BITS);
        // The index read can itself overflow the message, so this is checked again before the
        // number is used. Baselines repeat every 64 numbers: entity 130 is read against entry 2.
        if (n == MSG_ENTITY_NONE || msg.overflowed) break;
        MSG_ReadDeltaEntity(&msg, time, &s_olds->entities[n % kOldEntities], &out, n, option);
      }
      break;
    }
    case 2:
    case 3: {
      static PlayerState out;
      MsgClientContext client = {0, mode & 0xF ? 3 : 0};
      MSG_ReadDeltaPlayerstate(&client, &msg, time, option ? &s_olds->player : nullptr, &out, (mode & 1) != 0);
      break;
    }
    case 4:
    case 5: {
      UserCmd prev = s_olds->cmd, out;
      uint32_t key = 0x9E3779B9u * mode;
      // Each decoded command becomes the baseline of the next, so the copy to prev must follow
      // every successful read. The chain ends at the first failed read or after 32 commands.
      for (int i = 0; i < 32 && MSG_ReadDeltaUsercmdKey(&msg, key, &prev, &out); i++) prev = out;
      break;
    }
    case 6: {
      ClientState out;
      // A set bit announces another entry; a clear bit or an overflow ends the list.
      while (MSG_ReadBit(&msg) == 1 && !msg.overflowed) {
        int n = MSG_ReadEntityIndex(&msg, MSG_CLIENT_NUM_BITS);
        MSG_ReadDeltaClient(&msg, time, option ? &s_olds->client : nullptr, &out, n);
      }
      break;
    }
    case 7: {
      AgentState out;
      while (MSG_ReadBit(&msg) == 1 && !msg.overflowed) {
        int n = MSG_ReadEntityIndex(&msg, MSG_AGENT_NUM_BITS);
        MSG_ReadDeltaAgent(&msg, time, option ? &s_olds->agent : nullptr, &out, n);
      }
      break;
    }
    case 8: {
      ArchivedEntity out;
      for (int i = 0; i < 2048 && !msg.overflowed; i++) {
        int n = MSG_ReadEntityIndex(&msg, MSG_ENTITY_NUM_BITS);
        if (n == MSG_ENTITY_NONE || msg.overflowed) break;
        MSG_ReadDeltaArchivedEntity(&msg, time, &s_olds->archived, &out, n);
      }
      break;
    }
    case 9: {
      ClientScoreBlock out;
      MSG_ReadClientScores(&msg, option ? &s_olds->scores : nullptr, &out);
      break;
    }
    case 10: {
      HudElem out[PS_HUD_ELEMS];
      // Starting from the old elements leaves defined values in any element the reader does not
      // write.
      std::memcpy(out, s_olds->player.hudElems, sizeof(out));
      MSG_ReadDeltaHudElems(&msg, time, s_olds->player.hudElems, out, option ? PS_ARCHIVED_HUD_ELEMS : PS_HUD_ELEMS,
                            option ? 4 : 5, MSG_ClientOriginBase());
      break;
    }
    // Selectors 11 to 15 all come here.
    default: {
      OmnvarSlot out[4];
      MSG_ReadDeltaClientOmnvars(&msg, time, s_olds->player.omnvars, out);
      break;
    }
  }
  return 0;
}
