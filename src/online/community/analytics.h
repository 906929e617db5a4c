#pragma once
// Start-up of analytics and marketing messages.

// Not built yet: starts the analytics events.
void ComScore_Init();
// Not built yet: starts the marketing messages and the patch streamer's manifest.
void Marketing_Init();
