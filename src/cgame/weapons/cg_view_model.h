#pragma once
// The local player's first-person weapon: one animated model instance per hand (the left one
// only while the weapon is dual wielded), registered again when the weapon, its mode, the
// dual-wield state or the arms change, animated from the player state's weapon-animation words
// every frame, its parts (bullet joints, reticles) shown and hidden, and added to the scene.

#include <cstdint>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_state.h"
#include "cgame/weapons/cg_view_anim_trees.h"
#include "render/frontend/r_scene_ents.h"

struct ClientEntity;
struct ClientGameGlobals;
struct EffectDef;
struct WeaponDef;
struct WeaponMotionState;

constexpr int CG_VIEWMODEL_HANDS = 2;
constexpr int CG_VIEWMODEL_ENTITY = 2048;  // + hand: the instances' client entity numbers
constexpr int CG_VIEWMODEL_MAX_CUSTOM_ARMS = 4;
constexpr int CG_VIEWMODEL_ANIM_COUNT = WEAPON_ANIM_COUNT;  // animation numbers 1..189
constexpr int CG_VIEWMODEL_TRACKED_ANIMS = 13;
constexpr int CG_BULLET_JOINT_NAMES = 21;  // "j_bulletempty", "j_bullet1".."j_bullet20"
constexpr int CG_BULLET_JOINT_MAX = CG_BULLET_JOINT_NAMES - 1;

// The engine's own places in the weapon definition for what the first-person weapon reads.
constexpr int CG_FIELD_ARMS_MODEL = 1312;               // XModel*
constexpr int CG_FIELD_KNIFE_ATTACH_MODEL = 1024;       // XModel*: the knife the hand holds
constexpr int CG_FIELD_BULLET_JOINTS = 3180;            // u8: the joints show the clip
constexpr int CG_FIELD_BULLET_JOINTS_REMAINING = 3181;  // u8: one joint shows what is left
constexpr int CG_FIELD_BULLET_JOINT_COUNT = 3184;       // i32
constexpr int CG_FIELD_CARTRIDGES_PER_JOINT = 3188;     // i32
constexpr int CG_FIELD_KNIFE_ALWAYS = 3446;             // u8: the knife model shows in every state
constexpr int CG_FIELD_KNIFE_ON_LEFT_TAG = 3447;        // u8: the held knife goes on "tag_weapon_left"
constexpr int CG_FIELD_KNIFE_ATTACH_TIME = 3456;        // i32 ms into a reload the knife is held

// The weapon definition's notetrack tables (script strings unless said; an empty entry ends a
// list): the sound map, 36 notes and their alias names; 16 rumble notes and rumble names; 16
// effect notes, their effects (EffectDef*) and bones; 16 part notes, their flags (bytes, not 0:
// the bone is hidden) and bones.
constexpr int CG_FIELD_NOTE_SOUND_NOTES = 144;
constexpr int CG_FIELD_NOTE_SOUND_ALIASES = 152;
constexpr int CG_FIELD_NOTE_RUMBLE_NOTES = 160;
constexpr int CG_FIELD_NOTE_RUMBLES = 168;
constexpr int CG_FIELD_NOTE_EFFECT_NOTES = 176;
constexpr int CG_FIELD_NOTE_EFFECTS = 184;
constexpr int CG_FIELD_NOTE_EFFECT_TAGS = 192;
constexpr int CG_FIELD_NOTE_PART_NOTES = 200;
constexpr int CG_FIELD_NOTE_PART_HIDDEN = 208;
constexpr int CG_FIELD_NOTE_PART_BONES = 216;
constexpr int CG_NOTE_SOUND_ENTRIES = 36;
constexpr int CG_NOTE_LIST_ENTRIES = 16;
// The client notify id the hands' animations are started with, so that their notes are queued.
constexpr uint16_t CG_VIEWMODEL_NOTE_ID = 2;

// Animation numbers of the view-model sets.
constexpr int CG_VM_ANIM_IDLE = 1;
constexpr int CG_VM_LAST_WEAPON_SLOT = 132;  // slots above are the additive layers
constexpr int CG_VM_ANIM_ADS_UP = 129;
constexpr int CG_VM_ANIM_ADS_DOWN = 130;

// Weapon states and their groups as the view model reads them.
inline bool CG_IsReloadState(uint32_t state) { return state >= 9 && state <= 13; }
inline bool CG_IsKnifeState(uint32_t state) { return state >= 10 && state <= 16; }

// One hand's instance and the entity record the renderer draws it with.
struct CgViewModelHand {
  DObj* dobj;
  XAnimTree* tree;
  XModel* clipModel;
  int32_t spare;          // -1 when a new tree was created
  int32_t lastAnimWord;   // the weapon-animation word last applied, -1 none
  int32_t stateTime;      // ms the hand entered weapon state 2, 0 when not in it
  XModel* knifeAttached;  // the knife model attached to the instance
  WeaponValue weapon;     // the weapon the hand was built for
  XModel* viewModel;
  GfxEntityPose pose;
  GfxEntityPose savedPose;
  int32_t currentAnim;    // the view-model slot last started, with its toggle bit
  int32_t adsSlot;        // 129 or 130: the aim direction last asked for, 0 none
  // The tree's animation set: a copy of the weapon's set for this hand and mode.
  alignas(8) uint8_t setStorage[XAnim_SetBytes(CG_VIEW_ANIM_NODES)];
};

struct CgCustomArms {
  XModel* model;
  uint32_t words[2];
};

struct CgViewModelInfo {
  XModel* armsModel;
  XModel* gasMaskModel;
  XModel* knifeModel;
  WeaponValue weapon;  // last registered
  uint8_t dualWield;
  uint8_t altMode;
  uint8_t registered;  // something was registered since the level started
  int customArmsCount;
  CgCustomArms customArms[CG_VIEWMODEL_MAX_CUSTOM_ARMS];
  uint8_t reticlesHidden, scopeOnShown, altScopeApplied, missing, reregistered;
  uint8_t secondGasMask;
  CgWeaponAnimTrees animTrees;  // the registered weapon's sets
  WeaponValue lastAnimWeapon;  // the weapon whose animation was last applied
  WeaponValue shareWeapon;
  uint8_t adsSoundPlayed;
  uint8_t forceRebuild, pendingRebuild, lastEmpJammed;
  XModel* knifeShown;
  uint32_t prevHand0State;
  uint32_t changeWords[4];  // the client game's weapon-change bookkeeping
  uint8_t bulletJointFreeze;
  uint8_t hasScreen;
  CgViewModelHand hands[CG_VIEWMODEL_HANDS];
};

CgViewModelInfo* CG_GetViewModelInfo(int localClientNum);
// Frees the instances and forgets everything registered (level start and end).
void CG_FreeViewModels(int localClientNum);

// Registration.
void CG_RegisterWeapon(int localClientNum, const PlayerState* ps, WeaponValue weapon, XModel* armsModel,
                       int customArmsCount, const CgCustomArms* customArms, bool advanceAnims, bool forceNewTrees);
void CG_FreeViewModelInstances(int localClientNum);
int CG_ViewModelEntityNumber(int localClientNum, int hand);
void CG_OnViewModelModelReloaded(const char* modelName);
// A reloaded model leaves the characters' instances (and, with entities, the snapshot's).
void CG_OnEntityModelReloaded(const char* modelName, bool includeEntities);
void CG_HideViewModelReticles(int localClientNum, DObj* dobj);

// The frame.
void CG_UpdateViewModel(int localClientNum);
void CG_UpdateViewModelHands(int localClientNum);
void CG_UpdateViewModelScopeParts(int localClientNum);
void CG_TrackHandStateTime(int localClientNum, int hand);
void CG_UpdateAdsDirection(uint8_t* latch, const PlayerState* ps);
void CG_PlaceViewModelHandAtSavedView(DObj* dobj, int localClientNum, int hand);
// The hand placed at the saved view together with its pseudo entity, whose tags are then read
// there; the hand's instance, null when it has none.
DObj* CG_PlaceViewModelEntityAtSavedView(int localClientNum, int hand);
void CG_SwapViewModelPose(int localClientNum, int hand);

// Notes of the hands' animations (the name's script string; 0 matches nothing).
struct CgNotetrackRumbles {
  const uint32_t* notes;    // CG_NOTE_LIST_ENTRIES
  const uint32_t* rumbles;  // rumble names
};
struct CgNotetrackParts {
  const uint32_t* notes;   // CG_NOTE_LIST_ENTRIES
  const uint8_t* hidden;   // not 0: the bone is hidden, else shown
  const uint32_t* bones;
};
void CG_ViewModelNotetrackEffects(int localClientNum, int hand, uint32_t notetrack, const uint32_t* notetracks,
                                  const EffectDef* const* effects, const uint32_t* tags);
void CG_ViewModelNotetrackParts(int localClientNum, int hand, uint32_t notetrack, const CgNotetrackParts& lists);
void CG_ViewModelNotetrackRumbles(int localClientNum, uint32_t notetrack, const CgNotetrackRumbles& lists);
void CG_WeaponNotetrackSounds(int localClientNum, uint32_t notetrack, WeaponValue weapon, bool altMode);
// Every handler above for one note of a hand's animation, with the tables of the weapon in use.
void CG_ViewModelNotetrack(int localClientNum, int hand, const char* note, WeaponValue weapon, bool altMode);

// Animation.
void CG_UpdateViewModelAnimation(int localClientNum, const PlayerState* ps, int hand);
void CG_PlayViewModelAnim(int localClientNum, WeaponValue weapon, int hand, int newAnim, int prevAnim, float blendOut);
void CG_CarryViewModelAnimTime(const PlayerState* ps, DObj* dobj, int newAnim, int prevAnim);
void CG_CopyViewModelAnimTime(DObj* dobj, int toAnim, int fromAnim);
// A playing animation sped up, when it would outlast the aim, to end together with it.
void CG_SyncAnimToAds(const PlayerState* ps, XAnimTree* tree, DObj* dobj, int anim);
// The special animations 131 (firing from the hip, timed from the hand's state time) and 90.
void CG_BlendSpecialHandAnims(int localClientNum, const PlayerState* ps, WeaponValue weapon, int hand, int anim);
void CG_UpdateViewModelAltAnims(int localClientNum, const PlayerState* ps, int hand, uint32_t anim, WeaponValue weapon,
                                bool altMode);
bool ViewmodelKnifeBladeShouldBeHidden(int localClientNum, WeaponValue weapon, int hand);
// The movement animations (163..172): allowed while moving unaimed at 1.75 units a second or
// more; blended from the velocity in the view's axes; faded over the time given.
bool CG_ViewModelMoveAnimsAllowed(int localClientNum, const PlayerState* ps, int hand);
void CG_UpdateViewModelMoveAnims(const PlayerState* ps, DObj* dobj, int hand);
void CG_FadeViewModelMoveAnims(const PlayerState* ps, DObj* dobj, int hand, float blendTime);
// The aim-in and aim-out sounds of a hand: the weapon's sound slot played (71 in, 72 out), 0 none.
int CG_UpdateViewModelAdsSounds(int localClientNum, const PlayerState* ps, int hand);
// The knife blade's part differs from what the hand's animation wants; and the update that hides
// or shows it.
bool CG_KnifeBladeVisibilityChanged(int localClientNum, WeaponValue weapon, int hand);
void CG_UpdateKnifeBlade(int localClientNum, WeaponValue weapon, int hand);
// The hand holds the knife attachment model: its clip has cartridges, or a reload has gone on
// past the knife-attach time.
bool CG_ShouldAttachKnifeModel(int localClientNum, const WeaponDef* def, int hand);
// The knife models a hand holds and shows changed (stored for the next frame): the view model is
// registered again.
bool CG_ViewModelModelsChanged(int localClientNum, int hand);
// No action animation (64, 39, 91, 49, 52) of the tree has weight.
bool CG_ViewModelActionAnimsIdle(const PlayerState* ps, const XAnimTree* tree);
// The blend pair of a change between two weapon animations: false without a row.
bool CG_ViewModelBlendPair(int prevAnim, int newAnim, float* blendOut, float* blendIn);

// Parts.
void CG_UpdateViewModelReticles(int localClientNum, bool altMode);
void CG_SetViewModelWeapon(int localClientNum, const PlayerState* ps, int hand, WeaponValue weapon,
                           CgViewModelHand* record, bool rebuild);
// Builds the hands' model instances for the weapon (not for inventory kind 8): false when none was built.
bool CG_RebuildViewModel(int localClientNum, const PlayerState* ps, WeaponValue weapon, CgViewModelHand* record);
void CG_HideItemBulletJoints(int localClientNum, WeaponValue weapon, DObj* dobj);
void CG_UpdateViewModelBulletJoints(int localClientNum);
void CG_SetWeaponModelParts(DObj* dobj, uint32_t* hidePartBits, WeaponValue weapon, bool altMode);
// The bullet joints a hand shows for c cartridges: a bit per joint index 0..20.
uint32_t CG_BulletJointsShown(WeaponValue weapon, bool altMode, int cartridges);

// The weapon in the scene.
void CG_UpdateViewWeapon(int localClientNum);
void CG_PlacePlayerWeapon(int localClientNum, const float (*gunAxis)[3], const float* gunOrigin, const PlayerState* ps,
                          ClientEntity* cent, bool draw);
void CG_PlayWeaponFlash(int localClientNum, ClientEntity* cent, WeaponValue weapon, bool altMode, int flashOption,
                        bool view, bool drawn);
void CG_EjectWeaponBrass(int localClientNum, ClientEntity* cent, WeaponValue weapon, bool altMode, bool view,
                         bool drawn);
void CG_PlayWeaponShotEffect(int localClientNum, ClientEntity* cent, bool view);
// A beam weapon's flash requests: the beam is marked running and the requests are used up.
void CG_UpdateBeamWeaponEffect(int localClientNum, ClientEntity* cent, WeaponValue weapon, bool altMode, int option,
                               bool view, bool drawn, bool viewWeapon);
// The view's angles from the view model's "tag_camera" (first person, on foot, with a weapon):
// the right hand's tag, or the left one's while the right hand is ready.
void CG_UpdateWeaponCameraTag(int localClientNum);
// The turret, vehicle or sentry shot of an entity.
void CG_FireTurret(int localClientNum, int entityNum, int event, int eventParm, int fireOption);
// The muzzle tags of one vehicle shot by the barrel mode (mode 2 alternates by the toggle); their count.
int CG_VehicleShotTags(int barrelMode, uint8_t* toggle, const char** tags);
// Where an effect on an entity stands: a client entity's current origin and the axis of its
// angles; the view-model entities (2048 on) take the view weapon's last placement.
bool CG_GetEffectEntityOrientation(int localClientNum, int entityNum, float (*axis)[3], float* origin);
// What the shared weapon-position rules read of the client game: the frame's seconds, the clocks,
// the landing and the shell shock's sway ramp; the gun's springs, sways and offsets come from the
// view's record of the last frame.
void CG_FillWeaponSwayInput(const ClientGameGlobals* cg, WeaponMotionState* out);
// origin += the three offset settings along the gun axis's rows.
void CG_ApplyViewWeaponOffsets(const float (*gunAxis)[3], float* origin);
// (gun origin - view origin) x the aim fraction while aiming a weapon with aim-down-sight, else 0.
void CG_UpdateAimOffset(const PlayerState* ps, const float* gunOrigin, const float* viewOrigin, float* out);
// The gun's pitch and yaw while sighting without a scope overlay, else the view's, in [0, 360).
void CG_UpdateGunAngles(const PlayerState* ps, const float* gunAngles, const float* viewAngles, float* outPitchYaw);
// The dead hands: the right hand's tree at its root, each hand's animation started again.
void CG_DeadHandsUpdate(int localClientNum, const PlayerState* ps);
void CG_PlaceViewModelAtSavedView(DObj* dobj, int localClientNum);
// Aiming in (129) or out (130): the pair scrubbed by the aim fraction; reset when the direction
// changes. The per-frame caller picks the direction from the view's last end of the aim.
void CG_SetViewModelAdsAnims(float aimFraction, DObj* viewModel, int slot, bool reset, float blendTime);
void CG_UpdateViewModelAds(int localClientNum, const PlayerState* ps, int hand);
// Forgets the walk layer's ramps (with the view model's reset).
void CG_ResetViewModelAdditives(int localClientNum);
// A slot with a goal weight that has not finished its cycle.
bool CG_IsViewAnimPlaying(const XAnimTree* tree, int slot);
// The additive layers of one hand (0 right, 1 left), once per frame and hand.
void CG_UpdateViewModelAdditives(int localClientNum, const PlayerState* ps, int hand, WeaponValue weapon);
