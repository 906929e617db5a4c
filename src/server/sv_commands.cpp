/*
 * Queues commands in a ring per client, indexed by sequence number, and decides what becomes of a
 * new one: stored at the end, merged with a pending one, or dropped. The sending functions format
 * text or pass bytes on, spread a null client over the slots, and hand each copy to an add
 * function, which reserves a sequence first and then fills that entry. Three counters of the
 * client steer this: the acknowledged, the sent and the newest sequence. Merging and pruning work
 * only on entries after the sent one.
 */
#include "server/sv_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_drop.h"
#include "server/sv_init.h"

constexpr int SV_BINARY_HEADER_SIZE = 4;  // 'Z', 0, the length short
constexpr uint8_t SV_BINARY_COMMAND_BYTE = 'Z';
constexpr const char* SV_OVERFLOW_REASON = "EXE_SERVERCOMMANDOVERFLOW";

// The mask works as a modulo because the ring size, 128, is a power of two: sequence 130 lands in
// entry 2, where sequence 2 was.
static ReliableCommand* SV_CommandAt(ServerClient* client, int sequence) {
  return &client->reliableCommands[sequence & (SV_MAX_RELIABLE_COMMANDS - 1)];
}

static const ReliableCommand* SV_CommandAt(const ServerClient* client, int sequence) {
  return &client->reliableCommands[sequence & (SV_MAX_RELIABLE_COMMANDS - 1)];
}

static int SV_PendingCommands(const ServerClient* client) {
  return client->reliableSequence - client->reliableAcknowledge;
}

// The word after the command byte: from the first non-blank to the next blank.
static int SV_CommandWord(const char* text, const char** start) {
  const char* p = text + 1;
  while (*p == ' ') p++;
  *start = p;
  int n = 0;
  while (p[n] && p[n] != ' ') n++;
  return n;
}

static bool SV_SameCommandWord(const char* a, const char* b) {
  const char* wa;
  const char* wb;
  const int na = SV_CommandWord(a, &wa);
  const int nb = SV_CommandWord(b, &wb);
  return na == nb && !memcmp(wa, wb, static_cast<size_t>(na));
}

static bool SV_Supersedes(const char* pending, const char* text, int length) {
  if (pending[0] != text[0]) return false;
  // Offset 1 plus length characters takes in the terminator, so a pending text that merely begins
  // with the new one does not count as identical.
  if (!memcmp(pending + 1, text + 1, static_cast<size_t>(length))) return true;  // identical
  switch (text[0]) {
    // One pending command of these kinds is enough, whatever its arguments.
    case 'a':
    case 'l':
    case 'o':
    case 'w':
      return true;
    // A configstring change replaces an older one for the same index: "d 5 b" takes over from "d 5
    // a" but leaves "d 6 a" alone. Index 1231 is exempt, so different texts for it stay queued in
    // order.
    case 'd': {
      if (!SV_SameCommandWord(pending, text)) return false;
      const char* word;
      const int n = SV_CommandWord(text, &word);
      char kept[16];
      const int keptLength = snprintf(kept, sizeof(kept), "%d", SV_CONFIGSTRING_UNSUPERSEDED);
      return !(n == keptLength && !memcmp(word, kept, static_cast<size_t>(n)));
    }
    case 'q':
      return SV_SameCommandWord(pending, text);
    default:
      return false;
  }
}

// Looks only at unsent reliable entries and returns the oldest match; an unreliable one is passed
// over even if its text is the same.
int SV_FindSupersededCommand(const ServerClient* client, const char* text, int length) {
  for (int i = client->reliableSent + 1; i <= client->reliableSequence; i++) {
    const ReliableCommand* entry = SV_CommandAt(client, i);
    if (entry->reliable && SV_Supersedes(entry->text, text, length)) return i;
  }
  return -1;
}

void SV_PruneUnreliableCommands(ServerClient* client) {
  int kept = client->reliableSent;
  for (int i = client->reliableSent + 1; i <= client->reliableSequence; i++) {
    const ReliableCommand* entry = SV_CommandAt(client, i);
    if (!entry->reliable) continue;
    kept++;
    // Entries only move down, so none is overwritten before it is read. With 10 sent, 11 and 13
    // reliable and 12 not, 13 moves to 12 and the newest sequence becomes 12.
    if (kept != i) *SV_CommandAt(client, kept) = *entry;
  }
  client->reliableSequence = kept;
}

// The sequence the new command is stored at, or -1 when it is dropped.
static int SV_ReserveCommand(ServerClient* client, int reliable, const char* text, int length) {
  if (client->clientKind == SV_CLIENT_KIND_BOT) return -1;
  // At 64 pending, or while the client is not active, the unsent unreliable entries are cleared
  // out; a new unreliable command is then refused even if that made room.
  if (SV_PendingCommands(client) >= SV_UNRELIABLE_COMMAND_LIMIT || client->state != CS_ACTIVE) {
    SV_PruneUnreliableCommands(client);
    if (!reliable) return -1;
  }
  if (text) {
    const int found = SV_FindSupersededCommand(client, text, length);
    if (found >= 0) {
      // Closes the gap so that the new text goes last and the sequence does not grow: with 12
      // superseded and 14 newest, 13 and 14 move down to 12 and 13, and 14 is reused. As this
      // comes before the check for a full ring, a full ring can still take such a command.
      for (int i = found + 1; i <= client->reliableSequence; i++) {
        *SV_CommandAt(client, i - 1) = *SV_CommandAt(client, i);
      }
      return client->reliableSequence;
    }
  }
  // A full ring keeps its 128 pending commands; the newest place tells the client why it
  // is dropped, instead of the 129th overwriting the oldest pending one.
  if (SV_PendingCommands(client) >= SV_MAX_RELIABLE_COMMANDS) {
    if (!client->pendingDropReason) {
      SV_ReportDisconnect(client, client->netchan.remoteAddress, client->netchan.qport,
                          "reliable command ring full (128 pending)");
      NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, "disconnect");
      SV_SetPendingDrop(client, SV_OVERFLOW_REASON);
      ReliableCommand* last = SV_CommandAt(client, client->reliableSequence);
      snprintf(last->text, sizeof(last->text), "%c \"%s\"", 'r', SV_OVERFLOW_REASON);
      last->time = g_svs.time;
      last->reliable = 1;
    }
    return -1;
  }
  return ++client->reliableSequence;
}

void SV_AddServerCommand(ServerClient* client, int reliable, const char* text) {
  char clean[SV_RELIABLE_COMMAND_SIZE];
  // Cleaned before the reservation, so the search compares the new text in the form in which
  // pending texts were stored.
  const int length = Com_CopyCleanString(text, clean, sizeof(clean));
  const int sequence = SV_ReserveCommand(client, reliable, clean, length);
  if (sequence < 0) return;
  ReliableCommand* entry = SV_CommandAt(client, sequence);
  memcpy(entry->text, clean, static_cast<size_t>(length) + 1);
  entry->time = g_svs.time;
  entry->reliable = reliable ? 1 : 0;
}

void SV_AddBinaryServerCommand(ServerClient* client, int reliable, const uint8_t* data, int length) {
  if (length < 0 || length > SV_MAX_BINARY_COMMAND - SV_BINARY_HEADER_SIZE) {
    Com_Error(ERR_DROP, "\x1f" "SV_AddBinaryServerCommand: %i bytes (at most %i)", length,
              SV_MAX_BINARY_COMMAND - SV_BINARY_HEADER_SIZE);
  }
  // A null text skips the superseding search, so a binary command does not replace a pending one.
  const int sequence = SV_ReserveCommand(client, reliable, nullptr, 0);
  if (sequence < 0) return;
  ReliableCommand* entry = SV_CommandAt(client, sequence);
  entry->text[0] = static_cast<char>(SV_BINARY_COMMAND_BYTE);
  entry->text[1] = 0;
  // Low byte first: a length of 300 is stored as 44 and 1.
  entry->text[2] = static_cast<char>(length & 0xFF);
  entry->text[3] = static_cast<char>(length >> 8);
  memcpy(entry->text + SV_BINARY_HEADER_SIZE, data, static_cast<size_t>(length));
  entry->time = g_svs.time;
  entry->reliable = reliable ? 1 : 0;
}

static void SV_DeliverServerCommand(ServerClient* client, int reliable, const char* text) {
  if (client) {
    SV_AddServerCommand(client, reliable, text);
    return;
  }
  for (int i = 0; i < g_svs.clientCount; i++) {
    // Bots can pass this test too; the reservation turns them away.
    if (g_svs.clients[i].state >= CS_PRIMED) SV_AddServerCommand(&g_svs.clients[i], reliable, text);
  }
}

void SV_SendServerCommand(ServerClient* client, int reliable, const char* format, ...) {
  ScratchBuffer scratch;
  Scratch_Begin(&scratch, SV_SERVER_COMMAND_BUFFER_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&scratch));
  va_list args;
  va_start(args, format);
  I_vsnprintf(text, SV_SERVER_COMMAND_BUFFER_SIZE, format, args);
  va_end(args);
  text[SV_SERVER_COMMAND_BUFFER_SIZE - 1] = 0;
  SV_DeliverServerCommand(client, reliable, text);
  Scratch_End(&scratch);
}

void SV_SendServerCommandToBuffer(ServerClient* client, char* buffer, int size, int reliable, const char* format,
                                  ...) {
  if (size < 1) return;
  va_list args;
  va_start(args, format);
  I_vsnprintf(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = 0;
  SV_DeliverServerCommand(client, reliable, buffer);
}

void SV_GameSendServerCommand(int clientNum, int reliable, const char* text) {
  if (clientNum == 255) {
    // Passed through %s so that percent signs in the text are not taken as format directives.
    SV_SendServerCommand(nullptr, reliable, "%s", text);
  } else if (clientNum >= 0 && clientNum < g_svs.clientCount) {
    SV_SendServerCommand(&g_svs.clients[clientNum], reliable, "%s", text);
  }
}

void SV_SendGameDataToAll(const uint8_t* payload, int length) { SV_SendBinaryServerCommand(nullptr, 1, payload, length); }

void SV_SendBinaryServerCommand(ServerClient* client, int reliable, const uint8_t* data, int length) {
  if (client) {
    SV_AddBinaryServerCommand(client, reliable, data, length);
    return;
  }
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* c = &g_svs.clients[i];
    if (c->state >= CS_PRIMED && c->clientKind == SV_CLIENT_KIND_HUMAN) {
      SV_AddBinaryServerCommand(c, reliable, data, length);
    }
  }
}
