#pragma once
// What the physics asks of the folders above it, each record defined by its owner: the client
// game (its glass, collision sounds and water volumes), the game (its glass, model names, the
// vehicle notes its scripts hear, its random generator) and the renderer's workers, which run
// the physics steps as jobs.

#include <cstdint>

struct PhysVehicleNote;

struct PhysClientGameHooks {
  // Whether the client's glass pane still stands (contacts go through broken panes).
  bool (*glassIsSolid)(uint32_t pane);
  // A contact's impact sound: the collision group's sound for the surface at the speed.
  void (*playCollisionSound)(const float* point, uint32_t collisionGroup, float speed, int surfaceType);
  // A client world's water volumes, made with the world, gone with it, and applied to its
  // bodies every step under the world's lock.
  void (*createWaterVolumes)(int world);
  void (*destroyWaterVolumes)(int world);
  void (*applyWaterVolumes)(int world);
};

struct PhysGameHooks {
  bool (*glassIsSolid)(uint32_t pane);
  // The script string of a model index's name.
  uint32_t (*modelNameForIndex)(uint32_t modelIndex);
  // A vehicle's note to its entity's scripts, while a script system runs.
  void (*vehicleNote)(const PhysVehicleNote* note);
  // The game generator's draws: [0, 1) and [-1, 1).
  float (*randomFloat)();
  float (*randomFloatSigned)();
};

struct PhysWorkerHooks {
  void (*ensureWorkers)(int count);
  // Queues a 16-byte physics job record.
  void (*queueJob)(const void* record);
  // Every queued physics job done: the main thread runs them, another thread waits for them.
  void (*finishJobs)();
  void (*waitJobs)();
  // Runs worker jobs on this thread until done() holds.
  void (*processUntil)(bool (*done)(), int mayBlock);
};

// Defined by the client game, the game and the renderer.
extern const PhysClientGameHooks g_physClientGame;
extern const PhysGameHooks g_physGame;
extern const PhysWorkerHooks g_physWorkers;
