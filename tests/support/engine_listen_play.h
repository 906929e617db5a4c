#pragma once
// A match a test watches from inside the engine: a listen server in another process, and this
// process's engine joined to it as its player.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace q7test {

// Starts the server on `map` with its arguments and the engine in folder `name`; *playing tells
// whether the player was in the match within the start patience. Null when no server started.
inline std::unique_ptr<EngineProcess> PlayOnListenServerInProcess(const std::string& name,
                                                                  const std::vector<std::string>& serverArgs,
                                                                  bool* playing,
                                                                  const std::string& map = "mp_testmap") {
  uint16_t port = 0;
  auto server = StartListenServer(&port, serverArgs, map);
  *playing = false;
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return nullptr;
  }
  StartEngineInProcess(name, "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  *playing = RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; }, kEngineStartPatienceMs);
  return server;
}

}  // namespace q7test
