#pragma once
// Contacts between fixtures and their narrow-phase records. Not built yet: the records carry
// only their pool link words, and no fixture has a contact before the step creates them.

#include <cstdint>

struct wqWorld;
struct wqFixture;

struct wqContact {
  uint32_t index;
};

struct wqConvexContact {
  uint32_t index;
};

struct wqMeshContact {
  uint32_t index;
};

void wqWorld_DestroyContact(wqWorld* world, int32_t index);
void wqFixture_DestroyContacts(wqFixture* fixture, wqWorld* world);
