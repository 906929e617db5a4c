#pragma once
// The matchmaking attribute word of the game session.

// Not built yet: publishes the word when it changed, once a frame.
void MatchAttributes_Publish();
