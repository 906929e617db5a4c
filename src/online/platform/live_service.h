#pragma once
// The publisher's online service as the rest of the game asks about it.

// The platform user is logged on, the controller's lobby connection is connected and, with the
// peer network in use, the peer stack runs.
bool Live_IsOnlineServiceConnected(int controller);
// Awards the achievement of that name (a statistic of that name counts one more instead when
// the platform keeps one); a null name does nothing.
void Live_AwardAchievement(int controller, const char* name);
// Tests: force the service query's answer, and go back to the real one.
void Live_SetOnlineServiceConnectedForTest(bool connected);
void Live_ClearOnlineServiceAnswerForTest();
