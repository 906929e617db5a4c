#include "server/sv_command.h"

#include <cstring>

#include "net/msg.h"

// Not built yet: no reliable stream; the wrapped commands are kept in a small log.
static SVBinaryCommandLog s_log;

SVBinaryCommandLog* SV_GetBinaryCommandLog() { return &s_log; }

void SV_SendBinaryServerCommand(int client, bool, const NetMsg* msg) {
  if (s_log.count >= SVBinaryCommandLog::CAPACITY || msg->cursize + 4 > SVBinaryCommandLog::SIZE) return;
  uint8_t* out = s_log.bytes[s_log.count];
  out[0] = 90;
  out[1] = 0;
  out[2] = static_cast<uint8_t>(msg->cursize);
  out[3] = static_cast<uint8_t>(msg->cursize >> 8);
  memcpy(out + 4, msg->data, static_cast<size_t>(msg->cursize));
  s_log.client[s_log.count] = client;
  s_log.length[s_log.count] = msg->cursize + 4;
  s_log.count++;
}
