/*
 * Gives the physics tests a common start and end, with helpers for presets, bodies and fixture
 * lookups; each test creates the worlds it needs. A derived fixture that overrides SetUp or
 * TearDown has to call these as well. Work that needs live worlds goes before the base TearDown,
 * while shapes the collision table points to are destroyed after it.
 */
#pragma once
// A fixture over the game's physics worlds: settings and worlds from start-up, every world
// destroyed and every installed hook removed afterwards.

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_contact.h"
#include "physics/phys_world.h"

class PhysGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local runs this once per process, and the comma operator keeps the calls in this
    // order.
    static const bool ready = (Sys_InitMainThread(), Dvar_Init(), Phys_Startup(), true);
    (void)ready;
    Phys_Init();
  }
  void TearDown() override {
    Phys_DestroyServerWorld();
    Phys_DestroyClientWorlds();
    Phys_SetCollisionModels(nullptr);
    Phys_SetModelSource(nullptr);
    Phys_SetGlassTests(nullptr, nullptr);
    for (int w = 0; w < PHYS_WORLD_COUNT; w++) {
      Phys_SetContactCallback(w, nullptr);
      Phys_SetPointContactCallback(w, nullptr);
    }
  }
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  static constexpr float kIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr float kStill[3] = {0.0f, 0.0f, 0.0f};

  // Fields not set here stay zero, such as the explosion push scale, which a test of pushes must
  // set itself.
  static PhysPreset Preset(float mass, float friction = 0.5f, uint32_t sound = 3, uint32_t contents = 1) {
    PhysPreset p = {};
    p.name = "test";
    p.impactSoundClass = sound;
    p.mass = mass;
    p.restitution = 0.25f;
    p.friction = friction;
    p.contentsMask = contents;
    return p;
  }
  static wqBodyHandle At(int world, float x, float y, float z, const PhysPreset* preset) {
    const float p[3] = {x, y, z};
    return Phys_ObjCreate(world, p, kIdentity, kStill, preset, 0);
  }
  static int FixtureCount(wqBodyHandle body) {
    int n = 0;
    // The list ends at a handle with the invalid index, so a body without fixtures counts 0.
    for (wqFixtureHandle f = wqBody_GetFirstFixture(body); f.index != WQ_INVALID_INDEX; f = wqFixture_GetNext(f)) n++;
    return n;
  }
  static wqFixture* FirstFixture(wqBodyHandle body) {
    wqWorld* w = nullptr;
    return wqFixture_FromHandle(wqBody_GetFirstFixture(body), &w);
  }
};
