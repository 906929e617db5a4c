#pragma once
// The publisher variables: settings the publisher's files give after sign-in.

// Not built yet: whether the publisher-variable files have arrived (never).
bool PublisherVariables_AreReady();
// Tests: the stand-in's answer.
void PublisherVariables_SetReadyForTest(bool ready);
