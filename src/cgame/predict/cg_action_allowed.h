#pragma once
// Whether the local player may start a weapon action (a switch, a reload, an offhand throw) now.

struct ClientGameGlobals;

bool CG_ActionAllowed(const ClientGameGlobals* cg);
