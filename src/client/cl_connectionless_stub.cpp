/*
 * Compares the tokenizer's first word with the handshake reply names and passes sender and message
 * to the matching handler, whose result it returns; the caller must have tokenized the line.
 */
#include "client/cl_connectionless.h"

#include "client/cl_connect.h"
#include "core/config/cmd_tokenizer.h"
#include "core/text/q_string.h"

// Not built yet: only the four handshake replies are dispatched.
bool CL_HandleConnectionlessPacket(int localClient, const NetAdr& from, NetMsg* msg) {
  const char* command = Cmd_GetArg(0);
  if (!I_stricmp(command, "challengeResponse")) return CL_HandleChallengeResponse(localClient, from, msg);
  if (!I_stricmp(command, "connectResponse")) return CL_HandleConnectResponse(localClient, from, msg);
  if (!I_stricmp(command, "statResponse")) return CL_HandleStatResponse(localClient, from, msg);
  if (!I_stricmp(command, "syncDataResponse")) return CL_HandleSyncDataResponse(localClient, from, msg);
  // Any other command is reported as not consumed.
  return false;
}
