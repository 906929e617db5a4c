#pragma once
// The server's per-client asset streaming.

// Not built yet: whether the streamed assets of a bot slot are ready.
bool SV_StreamBotReady(int clientNum);
