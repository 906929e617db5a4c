/*
 * Composes script arguments into one marked byte string and can send it as a quoted server
 * command. Scr_ConstructMessageString routes each argument by its type to AddKey, AddPlayer or
 * AddLiteral, which share one Composer. Each helper must ask Fits before it writes, because Put
 * and Copy do not check the buffer. The write position n also tells whether any piece was written
 * yet, which decides on the key marker and the slot form.
 */
#include "game/script/gsc_message.h"

#include <cstdio>
#include <cstring>

#include "core/config/game_messages.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"

namespace {

constexpr int kPieceSize = 64;

bool IsMarkerByte(unsigned char c) { return c == 0x16 || c == 0x1E || c == 0x1F; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Composer {
  char* out;
  int size;
  int n;
  // The piece and its marker need n + 1 + length < size; a refusal that returns skips it.
  bool Fits(int length) {
    // Counts one byte for the marker and leaves one for the closing zero: with size 64 and n = 0,
    // a piece of 62 passes and one of 63 does not.
    if (n + 1 + length < size) return true;
    Scr_Error();
    return false;
  }
  void Put(char c) { out[n++] = c; }
  // quotes: a player's name must not end the quoted command it travels in.
  void Copy(const char* text, int length, bool quotes) {
    for (int i = 0; i < length; i++) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // A marker byte inside a text would be taken for the start of a new piece, so it becomes a
      // dot.
      Put(IsMarkerByte(c) || (quotes && c == '"') ? '.' : static_cast<char>(c));
    }
  }
};

void AddKey(Composer* c, uint32_t index, bool useSlots) {
  const char* key = Scr_GetIString(index);
  if (!key) key = "";
  const int keyLength = static_cast<int>(std::strlen(key));
  Scr_CheckIdentifierChars(index, key, keyLength);
  char slotText[kPieceSize];
  const char* piece = key;
  int length = keyLength;
  // Only a key that opens the message is replaced by its slot; slot 12 is written as "-12-".
  // Without a slot the key text itself is sent.
  if (useSlots && c->n == 0) {
    const int slot = Com_FindGameMessageSlot(key, 0);
    if (slot >= 0) {
      length = std::snprintf(slotText, sizeof(slotText), "-%d-", slot);
      piece = slotText;
    }
  }
  if (!c->Fits(length)) return;
  // A leading key goes without a marker.
  if (c->n != 0) c->Put(GSC_MSG_KEY_MARK);
  c->Copy(piece, length, false);
}

void AddPlayer(Composer* c, uint32_t index, bool playersAsNumbers) {
  const ScriptEntityRef ref = ScriptEntityRef::FromWord(Scr_GetEntityRef(index));
  // The class and the range are checked before the number indexes the entity array.
  const GameEntity* ent =
      ref.classNum == 0 && ref.entnum < MAX_GENTITIES ? &G_GetEntities()[ref.entnum] : nullptr;
  if (!ent || !ent->client) {
    Scr_Error();
    return;
  }
  char piece[kPieceSize];
  // The game-session member index is not kept yet: the client number names the player.
  const int length = playersAsNumbers ? std::snprintf(piece, sizeof(piece), "=%d=^7", ref.entnum)
                                      : std::snprintf(piece, sizeof(piece), "%s^7", ent->client->name);
  if (!c->Fits(length)) return;
  if (length > 0) c->Put(GSC_MSG_LITERAL_MARK);
  c->Copy(piece, length, true);
}

void AddLiteral(Composer* c, uint32_t index) {
  const char* text = Scr_GetString(index);
  if (!text) text = "";
  // Only the bytes before the first letter can raise the error. If the error returns, the text is
  // still added, with its markers turned into dots by Copy.
  for (const char* p = text; *p && !IsLetter(static_cast<unsigned char>(*p)); p++) {
    if (IsMarkerByte(static_cast<unsigned char>(*p))) {
      Scr_Error();
      break;
    }
  }
  const int length = static_cast<int>(std::strlen(text));
  // An empty text adds nothing, not even its marker.
  if (!c->Fits(length) || length == 0) return;
  c->Put(GSC_MSG_LITERAL_MARK);
  c->Copy(text, length, false);
}

bool IsEntityArgument(uint32_t index) {
  return Scr_GetType(index) == VAR_POINTER && Scr_GetObjectType(index) == VAR_ENTITY;
}

}  // namespace

void Scr_ConstructMessageString(int first, int last, const char* label, char* buffer, int size, bool useSlots,
                                bool playersAsNumbers) {
  (void)label;
  // Without a single byte there is no room for the closing zero.
  if (size <= 0) return;
  Composer c{buffer, size, 0};
  for (int i = first; i <= last; i++) {
    const uint32_t index = static_cast<uint32_t>(i);
    if (Scr_GetType(index) == VAR_ISTRING) {
      AddKey(&c, index, useSlots);
    } else if (IsEntityArgument(index)) {
      AddPlayer(&c, index, playersAsNumbers);
    } else {
      AddLiteral(&c, index);
    }
  }
  // Fits has kept n at size - 1 or less. With no arguments the loop does not run and the message
  // is empty.
  buffer[c.n] = 0;
}

void GScr_SendGameMessage(int clientNum, const char* prefix) {
  char message[GSC_GAME_MESSAGE_SIZE];
  Scr_ConstructMessageString(0, static_cast<int>(Scr_GetNumParam()) - 1, "Game Message", message, sizeof(message),
                             true, true);
  // The 64 extra bytes take the prefix, the space and the two quotes.
  char command[GSC_GAME_MESSAGE_SIZE + 64];
  std::snprintf(command, sizeof(command), "%s \"%s\"", prefix, message);
  SV_GameSendServerCommand(clientNum, 0, command);
}
