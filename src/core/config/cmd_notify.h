#pragma once
// Number commands: a client's "n <number>" sends the notifies registered for that number.

// Not built yet: with no entries registered nothing is sent.
void Cmd_NumberNotifies(int clientNum);
