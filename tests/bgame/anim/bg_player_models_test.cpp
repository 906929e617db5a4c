/*
 * Checks how a player's model instance is put together from body, head and weapon models, when it
 * is rebuilt and which bones it hides. The tests fill an entity state and a client info, run the
 * setup, then read back the model order, the hidden bones and the weapon values the fake module
 * recorded. The fakes find the fixture's data through g_module, which must therefore be set before
 * a setup runs and is cleared at the end. Bone numbers in the expectations count through the
 * attached models in order, so they shift with whatever is attached earlier.
 */
#include "bgame/anim/bg_player_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_test_support.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

// Bones of the fixture's models, in instance order when all are attached.
const std::vector<const char*> kBodyBones = {"tag_origin", "j_spine", "j_head", "tag_weapon_right",
                                             "tag_weapon_left", "tag_stowed_back", "tag_rocket"};  // 0-6
const std::vector<const char*> kHeadBones = {"j_head_end", "tag_eye"};                          // 7-8
// A bone's number in the instance is its place here plus the model's first bone. After body and
// head the rifle starts at 9, so tag_clip is 10 and tag_scope 11.
const std::vector<const char*> kRifleBones = {"tag_weapon", "tag_clip", "tag_scope", "tag_sight"};
const std::vector<const char*> kLauncherBones = {"tag_weapon", "tag_rocket_tube", "tag_sight"};

// The weapon values of the latest call to the module. The count runs on from call to call, so
// tests compare it before and after a setup.
struct ModuleCall {
  WeaponValue main, carried, extra, left;
  int calls;
};

// The running module as the assembly sees it: models by name, weapon entries from a table of
// weapon index -> model, client instances.
struct FakeModule {
  std::map<std::string, XModel*> models;
  std::map<uint32_t, XModel*> weaponModels;
  ModuleCall last{};
  uint32_t oldHideParts[8]{};
  // Entity numbers given an instance, repeated when one is rebuilt; TearDown works from this list.
  std::vector<int> created;
};
// The callbacks are plain functions with no argument for the fixture, so they reach its data
// through this pointer.
FakeModule* g_module;

// An unknown name returns false and leaves the entry untouched, which is how a test gets a body
// that cannot be found. For a known name all fields but the model are zero.
bool FakeModelEntry(const char* name, DObjModelEntry* out) {
  const auto it = g_module->models.find(name);
  if (it == g_module->models.end()) return false;
  std::memset(out, 0, sizeof(*out));
  out->model = it->second;
  return true;
}
bool FakeBodyEntry(const ClientInfo* ci, DObjModelEntry* out) { return FakeModelEntry(ci->models.modelNames[0], out); }

// Returns the position of the new entry, or -1 when the value is 0, the weapon has no model or the
// entries are full. On -1 the count stays as it was. Each weapon hangs on the right-hand tag,
// whatever its role, because the tests look at order and not at placement.
int AddWeapon(WeaponValue w, DObjModelEntry* entries, int* count, int capacity) {
  const auto it = g_module->weaponModels.find(BG_GetWeaponIndex(w));
  if (!w || it == g_module->weaponModels.end() || *count >= capacity) return -1;
  std::memset(&entries[*count], 0, sizeof(DObjModelEntry));
  entries[*count].model = it->second;
  entries[*count].parentBoneName = TestString("tag_weapon_right");
  return (*count)++;
}

// Adds main, left, carried and extra in that order, which fixes the model order and the bone
// numbers the tests expect. The main and carried positions go back to the caller; the other two
// are dropped.
void FakeAddWeapons(const ClientInfo* ci, WeaponValue carried, WeaponValue extra, WeaponValue left,
                    const uint32_t* oldHideParts, DObjModelEntry* entries, int* count, int capacity, int* mainIndex,
                    int* carriedIndex) {
  // The main weapon is not a parameter. It is read from the client info, so the caller must have
  // stored its choice there before this call.
  g_module->last = {ci->models.shownWeapons[0], carried, extra, left, g_module->last.calls + 1};
  // Copied, so that a test can look at the old set after the call, when the instance it came from
  // may be gone.
  std::memcpy(g_module->oldHideParts, oldHideParts, sizeof(g_module->oldHideParts));
  *mainIndex = AddWeapon(ci->models.shownWeapons[0], entries, count, capacity);
  AddWeapon(left, entries, count, capacity);
  *carriedIndex = AddWeapon(carried, entries, count, capacity);
  AddWeapon(extra, entries, count, capacity);
}

DObj* FakeEntityModel(int entityNum) { return Com_GetClientDObj(entityNum); }
void FakeFreeModel(int entityNum) { Com_ClientDObjFree(entityNum); }
DObj* FakeCreate(const DObjModelEntry* entries, int count, XAnimTree* tree, int entityNum, int) {
  // Noted so that TearDown can pass the entity on to the base fixture.
  g_module->created.push_back(entityNum);
  return Com_ClientDObjCreate(entries, count, tree, entityNum);
}

// No instance gives an empty list, so a refused setup can be compared with {}.
std::vector<std::string> ModelNames(const DObj* obj) {
  std::vector<std::string> out;
  for (int i = 0; obj && i < DObj_GetNumModels(obj); i++) out.push_back(DObj_GetModel(obj, i)->name);
  return out;
}

std::vector<int> HiddenBones(const DObj* obj) {
  // Eight words of 32 bits cover bones 0 to 255. The loop goes upwards, so the expected lists must
  // be in ascending order.
  uint32_t bits[8];
  DObj_GetHidePartBits(obj, bits);
  std::vector<int> out;
  for (int b = 0; b < 256; b++) {
    if (DObj_TestBone(bits, b)) out.push_back(b);
  }
  return out;
}

// Gives each test a registered set of weapons, a client with a body and a head, and a client-game
// context whose callbacks are the fakes above. The weapons' animation types and hide tags differ
// so that each choice of weapon shows in the result.
class PlayerModelsTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    TestResetWeaponTable(weapons_);

    module_ = FakeModule{};
    g_module = &module_;
    body_ = AddModel({"body", kBodyBones});
    AddModel({"head", kHeadBones});
    // Weapon models are found by weapon index and not by name, so they are built without being
    // entered in module_.models.
    XModel* rifle = TestBuildModel({"rifle_world", kRifleBones});
    XModel* launcher = TestBuildModel({"launcher_world", kLauncherBones});
    XModel* pistol = TestBuildModel({"pistol_world", {"tag_weapon", "tag_sight"}});
    XModel* c4 = TestBuildModel({"c4_world", {"tag_c4"}});
    XModel* claymore = TestBuildModel({"claymore_world", {"tag_claymore"}});
    // The two rifles share one model but hide different tags. A mix-up between them shows in the
    // hidden bones even though the model names are the same.
    rifle_ = AddWeapon("q7_rifle_mp", 1, {"tag_scope"}, rifle);
    rifle2_ = AddWeapon("q7_rifle2_mp", 1, {"tag_clip"}, rifle);
    // Type 18 here, and types 7 and 13 below, are the animation types that the weapon choice test
    // has separate rows for.
    launcher_ = AddWeapon("q7_launcher_mp", 18, {"tag_sight"}, launcher);
    pistol7_ = AddWeapon("q7_pistol_mp", 7, {}, pistol);
    pistol13_ = AddWeapon("q7_pistol13_mp", 13, {}, pistol);
    c4_ = AddWeapon("q7_c4_mp", 1, {}, c4);
    claymore_ = AddWeapon("q7_claymore_mp", 1, {}, claymore);

    context_.module = GAME_MODULE_CGAME;
    context_.entityModel = FakeEntityModel;
    context_.freeEntityModel = FakeFreeModel;
    context_.bodyModelEntry = FakeBodyEntry;
    context_.modelEntry = FakeModelEntry;
    context_.addWeaponModelEntries = FakeAddWeapons;
    context_.createEntityModel = FakeCreate;
    BG_SetThreadGameContext(&context_);

    ci_ = std::make_unique<ClientInfo>();
    ci_->valid = 1;
    // Slot 0 is the body and slot 1 the head, which hangs on the body's j_head. Slot 1 is also bit
    // 0x2 of the slot mask.
    std::strcpy(ci_->models.modelNames[0], "body");
    std::strcpy(ci_->models.modelNames[1], "head");
    std::strcpy(ci_->models.tagNames[1], "j_head");
    es_ = EntityState{};
    es_.number = kEntity;
    es_.eType = ET_PLAYER;
  }
  void TearDown() override {
    // A rebuilt entity is in the list several times but is added once. This has to happen before
    // AnimTest::TearDown, the last step here, takes over.
    for (int e : module_.created) {
      if (std::find(clientEnts_.begin(), clientEnts_.end(), e) == clientEnts_.end()) clientEnts_.push_back(e);
    }
    BG_SetThreadGameContext(nullptr);
    g_module = nullptr;
    // The weapon definitions point into weapons_ and tagLists_, so the table is emptied while both
    // still exist.
    BG_ClearWeaponTable();
    AnimTest::TearDown();
  }

  XModel* AddModel(const TestModelSpec& spec) {
    XModel* model = TestBuildModel(spec);
    module_.models[spec.name] = model;
    return model;
  }

  // Registers a weapon definition and ties its index to a model. Inside the class this name hides
  // the free AddWeapon, which adds a model entry.
  WeaponValue AddWeapon(const char* name, uint8_t animType, const std::vector<const char*>& hideTags, XModel* model) {
    auto& tags = tagLists_.emplace_back();
    for (const char* t : hideTags) tags.push_back(TestString(t));
    // The definition receives a bare pointer without a length, so the list is filled up with 0 to
    // its fixed size. This must come before data() is taken, as growing the vector could move its
    // storage.
    tags.resize(WEAPON_HIDE_TAG_COUNT, 0);
    WeaponBuilder& b = Keep(WeaponBuilder(name).Byte(1338, animType).Pointer(80, tags.data()));
    b.Register();
    const uint32_t index = BG_GetOrRegisterWeaponIndex(name, nullptr);
    module_.weaponModels[index] = model;
    // The plain index serves as the weapon value, and BG_GetWeaponIndex leads from it back to the
    // same key in weaponModels.
    return index;
  }

  // Builders outlive the definitions that point into them.
  WeaponBuilder& Keep(WeaponBuilder& builder) {
    // The builder moves to the heap, so the returned reference stays good when weapons_ grows.
    weapons_.push_back(std::make_unique<WeaponBuilder>(std::move(builder)));
    return *weapons_.back();
  }
  // Accepts a temporary builder. The parameter has a name and is therefore an lvalue, so the call
  // goes to the overload above and not back to this one.
  WeaponBuilder& Keep(WeaponBuilder&& builder) { return Keep(builder); }

  // Passes the current instance, which may be null, and returns true when a new one was built.
  // False means either that nothing had changed or that the setup was refused.
  bool Setup(uint32_t slotMask = 0) {
    return BG_SetupPlayerWeaponModels(kClient, Com_GetClientDObj(kEntity), &es_, ci_.get(), slotMask);
  }
  DObj* Obj() { return Com_GetClientDObj(kEntity); }
  int Bone(const char* name) {
    uint8_t index = 254;
    return DObj_GetBoneIndex(Obj(), TestString(name), &index) ? index : -1;
  }

  // Public: the case tables point at them.
 public:
  static constexpr int kEntity = 4;
  static constexpr int kClient = 4;
  FakeModule module_;
  GameModuleContext context_{};
  std::unique_ptr<ClientInfo> ci_;
  EntityState es_{};
  XModel* body_ = nullptr;
  WeaponValue rifle_ = 0, rifle2_ = 0, launcher_ = 0, pistol7_ = 0, pistol13_ = 0, c4_ = 0, claymore_ = 0;
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  // A deque does not move its elements as it grows, so the tag arrays that earlier definitions
  // point to stay where they are.
  std::deque<std::vector<uint32_t>> tagLists_;
};

TEST_F(PlayerModelsTest, WeaponChoiceFollowsTheShownWeaponFields) {
  struct Row {
    const char* what;
    // The inputs: w goes to the entity's weapon, s to typeData[5] and x to typeData[6]. They are
    // member pointers, so the table can also name "no weapon" by a null one.
    WeaponValue PlayerModelsTest::*w, PlayerModelsTest::*s, PlayerModelsTest::*x;
    int32_t eFlags;
    uint32_t items;
    // The main weapon left over from an earlier setup. Only the type 18 rows set it: with the
    // launcher held and this at pistol7_, the pistol stays the main weapon and rifle2_ in
    // typeData[5] is not shown.
    WeaponValue PlayerModelsTest::*lastMain;
    WeaponValue PlayerModelsTest::*main, PlayerModelsTest::*carried, PlayerModelsTest::*extra,
        PlayerModelsTest::*left;
  };
  using T = PlayerModelsTest;
  WeaponValue T::*none = nullptr;
  // Rows one to four turn on typeData[5]. A pistol of type 7 or 13 goes to the left hand beside
  // the rifle, while rifle2_, of type 1, replaces the rifle as main. With flag 0x0800 neither main
  // nor left is shown, but the carried weapon stays. Items 0x6 set both bits, and the c4 of 0x2
  // wins over the claymore of 0x4.
  const Row rows[] = {
      {"no second weapon", &T::rifle_, none, &T::launcher_, 0, 0, none, &T::rifle_, &T::launcher_, none, none},
      {"left-hand type 7", &T::rifle_, &T::pistol7_, &T::launcher_, 0, 0, none, &T::rifle_, &T::launcher_, none,
       &T::pistol7_},
      {"left-hand type 13", &T::rifle_, &T::pistol13_, none, 0, 0, none, &T::rifle_, none, none, &T::pistol13_},
      {"second shown in hand", &T::rifle_, &T::rifle2_, &T::launcher_, 0, 0, none, &T::rifle2_, &T::launcher_, none,
       none},
      {"type 18 keeps the last main", &T::launcher_, &T::rifle2_, &T::rifle2_, 0, 0, &T::pistol7_, &T::pistol7_,
       &T::rifle2_, none, none},
      {"type 18, carried differs", &T::launcher_, &T::rifle2_, &T::rifle_, 0, 0, &T::pistol7_, &T::pistol7_,
       &T::rifle_, none, none},
      {"mounted", &T::rifle_, &T::pistol7_, &T::launcher_, 0x0800, 0, none, none, &T::launcher_, none, none},
      {"mounted remote", &T::rifle_, none, none, 0x2000, 0, none, &T::rifle_, none, none, none},
      {"item 0x2", &T::rifle_, none, none, 0, 0x2, none, &T::rifle_, none, &T::c4_, none},
      {"item 0x4", &T::rifle_, none, none, 0, 0x4, none, &T::rifle_, none, &T::claymore_, none},
      {"both items", &T::rifle_, none, none, 0, 0x6, none, &T::rifle_, none, &T::c4_, none},
  };
  auto value = [this](WeaponValue T::*m) { return m ? this->*m : 0; };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // With no instance each row has to build one. Otherwise a row whose inputs matched the last
    // could return false without calling the module.
    Com_ClientDObjFree(kEntity);
    es_.weapon = value(r.w);
    es_.typeData[5] = value(r.s);
    es_.typeData[6] = value(r.x);
    es_.eFlags = r.eFlags;
    es_.typeData[2] = r.items;
    ci_->models.shownWeapons[0] = value(r.lastMain);
    EXPECT_TRUE(Setup());
    EXPECT_EQ(module_.last.main, value(r.main));
    EXPECT_EQ(module_.last.carried, value(r.carried));
    EXPECT_EQ(module_.last.extra, value(r.extra));
    EXPECT_EQ(module_.last.left, value(r.left));
    // The choice is also kept in the client info, carried in 1 and extra in 2, beside the main
    // weapon in 0.
    EXPECT_EQ(ci_->models.shownWeapons[1], value(r.carried));
    EXPECT_EQ(ci_->models.shownWeapons[2], value(r.extra));
  }
}

TEST_F(PlayerModelsTest, AssemblyAttachesSlotsAndWeaponsAndHidesTheirTags) {
  es_.weapon = rifle_;
  es_.typeData[6] = launcher_;
  // Entity data hides body bone 1 (j_spine).
  DObj_SetBone(es_.extra, 1);
  ASSERT_TRUE(Setup(0x2));
  const DObj* obj = Obj();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(ModelNames(obj), (std::vector<std::string>{"body", "head", "rifle_world", "launcher_world"}));
  EXPECT_EQ(obj->ignoreCollision, 0x2u);  // the head's slot bit
  // body 0-6, head 7-8, rifle 9-12, launcher 13-15. The rifle hides its scope (11); the
  // launcher, carried, its sight (15) from its hide tags.
  EXPECT_EQ(HiddenBones(obj), (std::vector<int>{1, 11, 15}));
  // The client info keeps a copy of the entity's own bits, without the ones the weapons added:
  // bone 1, but not 11 or 15.
  EXPECT_EQ(std::memcmp(ci_->models.hideParts, es_.extra, sizeof(es_.extra)), 0);
  EXPECT_EQ(ci_->rebuildModels, 0);

  // Without the held weapon only the carried one comes: the entity state's carried word.
  Com_ClientDObjFree(kEntity);
  // The entity still holds the rifle, so its absence comes from this function and not from the
  // input. The old instance was freed above, hence the null.
  ASSERT_TRUE(BG_SetupModelsWithoutHeldWeapon(kClient, nullptr, &es_, ci_.get()));
  EXPECT_EQ(ModelNames(Obj()), (std::vector<std::string>{"body", "head", "launcher_world"}));
  EXPECT_EQ(module_.last.main, 0u);
  EXPECT_EQ(HiddenBones(Obj()), (std::vector<int>{1, 11}));  // launcher 9-11: sight 11
}

TEST_F(PlayerModelsTest, RebuildsOnlyWhenAnInputChanged) {
  es_.weapon = rifle_;
  es_.typeData[6] = launcher_;
  // Builds the state that the first row is compared with.
  ASSERT_TRUE(Setup());
  struct Row {
    const char* what;
    // Lambdas without captures convert to this plain pointer, so they get the fixture as an
    // argument and can use its public members only.
    void (*change)(PlayerModelsTest*);
    bool rebuilt;
  };
  const Row rows[] = {
      {"identical", [](PlayerModelsTest*) {}, false},
      {"extra weapon", [](PlayerModelsTest* t) { t->es_.typeData[2] = 0x4; }, true},
      {"same again", [](PlayerModelsTest*) {}, false},
      {"carried weapon", [](PlayerModelsTest* t) { t->es_.typeData[6] = t->rifle2_; }, true},
      {"hidden-part data", [](PlayerModelsTest* t) { DObj_SetBone(t->es_.extra, 3); }, true},
      {"rebuild flag", [](PlayerModelsTest* t) { t->ci_->rebuildModels = 1; }, true},
      {"no instance", [](PlayerModelsTest*) { Com_ClientDObjFree(kEntity); }, true},
  };
  // The rows build on each other. "same again" follows a real change, so it shows that the setup
  // remembered the new extra weapon and does not rebuild for it twice.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int calls = module_.last.calls;
    r.change(this);
    EXPECT_EQ(Setup(), r.rebuilt);
    // An unchanged input must not even reach the module, so the call count is checked as well as
    // the return value.
    EXPECT_EQ(module_.last.calls - calls, r.rebuilt ? 1 : 0);
    // When nothing is rebuilt the old instance has to stay in place.
    EXPECT_NE(Obj(), nullptr);
  }
}

TEST_F(PlayerModelsTest, RefusalsAndTheBoneBudget) {
  // One bone more than the 254 an instance can take, so the body alone is already too large.
  XModel* big = TestBuildModelOfBones("big_body", "b", 255);
  XModel* limit = TestBuildModelOfBones("limit_body", "l", 242);
  module_.models["big_body"] = big;
  module_.models["limit_body"] = limit;
  struct Row {
    const char* what;
    const char* body;
    uint8_t valid;
    bool rebuilt;
    std::vector<std::string> models;
  };
  // limit_body 242 + head 2 + rifle 4 + left pistol 2 + carried rifle 4 = 254; the extra c4 would
  // be the 255th bone.
  const Row rows[] = {
      {"invalid client info", "body", 0, false, {}},
      {"no body name", "", 1, false, {}},
      {"body not found", "nobody", 1, false, {}},
      {"255-bone body", "big_body", 1, false, {}},
      {"body at the limit keeps what fits", "limit_body", 1, true,
       {"limit_body", "head", "rifle_world", "pistol_world", "rifle_world"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // An old instance that a refusal must not leave behind.
    DObjModelEntry e{};
    e.model = body_;
    // After a refused row there is no instance left, so a plain body is created for the next row
    // to get rid of.
    if (!Obj()) Com_ClientDObjCreate(&e, 1, nullptr, kEntity);
    // This instance did not come through FakeCreate, so it is noted here for TearDown.
    module_.created.push_back(kEntity);
    std::strcpy(ci_->models.modelNames[0], r.body);
    ci_->valid = r.valid;
    // Forces the row past the check for unchanged inputs, so that the result depends on the body
    // and the bone count.
    ci_->rebuildModels = 1;
    es_.weapon = rifle_;
    es_.typeData[5] = pistol7_;
    es_.typeData[6] = rifle2_;
    es_.typeData[2] = 0x2;
    EXPECT_EQ(Setup(), r.rebuilt);
    // A refusal removes the old instance, which reads as an empty list. At the limit the weapons
    // come as main, left and carried, and the extra c4, added last, is the one dropped.
    EXPECT_EQ(ModelNames(Obj()), r.models);
    if (Obj()) {
      EXPECT_LE(DObj_GetNumBones(Obj()), DOBJ_MAX_BONES);
    }
  }
}

TEST_F(PlayerModelsTest, CarriedWeaponCutByTheBudgetHidesNothing) {
  es_.weapon = rifle_;
  es_.typeData[6] = launcher_;
  struct Row {
    int bodyBones;
    std::vector<std::string> models;
    // With 245 body bones the rifle starts at 247 and hides its scope at 249, and the launcher
    // starts at 251 and hides its sight at 253. With 246 the scope moves to 250 and the launcher
    // is not there.
    std::vector<int> hidden;
  };
  // body + head 2 + rifle 4 + launcher 3: 254 fits exactly, 255 leaves the launcher off and with
  // it the sight it would hide. The rifle's scope is bone body + 2 + 2.
  const Row rows[] = {
      {245, {"limit_body", "head", "rifle_world", "launcher_world"}, {249, 253}},
      {246, {"limit_body", "head", "rifle_world"}, {250}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bodyBones);
    module_.models["limit_body"] = TestBuildModelOfBones("limit_body", "l", r.bodyBones);
    std::strcpy(ci_->models.modelNames[0], "limit_body");
    // The second row changes the model behind the name but not the name or the weapons, so the
    // rebuild is asked for by the flag.
    ci_->rebuildModels = 1;
    ASSERT_TRUE(Setup());
    EXPECT_EQ(ModelNames(Obj()), r.models);
    EXPECT_EQ(HiddenBones(Obj()), r.hidden);
  }
}

TEST_F(PlayerModelsTest, RocketTagAndWhatTheNewInstanceTakesOver) {
  es_.weapon = rifle_;
  ASSERT_TRUE(Setup());
  EXPECT_FALSE(DObj_HasModelFlag(Obj()));
  // Replaces the head under the same name with one that carries the flag. The instance built
  // before lacks it, so finding it later shows that it was taken from the new models.
  module_.models["head"] = TestBuildModel({"head", kHeadBones, 0.0f, {}, XMODEL_FLAG_REBUILD});
  DObj_SetFade(Obj(), 0.5f, 0.0f, false);
  // Read back and not taken as 0.5, so the later comparison is exact however the instance stores
  // the value.
  const float fade = DObj_GetFade(Obj());
  // Bone 40 lies beyond the 13 bones of body, head and rifle. The module must see it in the old
  // set, yet the new instance must not inherit it.
  DObj_SetBone(Obj()->hidePartBits, 40);  // handed to the module as the old set
  ci_->models.hideRocketTag = 1;
  ci_->rebuildModels = 1;
  ASSERT_TRUE(Setup());
  EXPECT_TRUE(DObj_TestBone(module_.oldHideParts, 40));
  EXPECT_EQ(ModelNames(Obj()), (std::vector<std::string>{"body", "head", "rifle_world"}));
  EXPECT_EQ(HiddenBones(Obj()), (std::vector<int>{6, 11}));  // tag_rocket; the rifle's scope 9 + 2
  EXPECT_EQ(DObj_GetFade(Obj()), fade);
  EXPECT_TRUE(DObj_HasModelFlag(Obj()));
  // The rebuild is stamped with the module's animation time.
  EXPECT_EQ(ci_->models.rebuildTime, BG_GetCurrentPlayerAnimModule()->times.animTime);
}

TEST_F(PlayerModelsTest, CorpseHiddenPartsComeFromTheClientInfoInTheClientGame) {
  es_.eType = ET_CORPSE;
  // The entity hides bone 2 and the client info bone 5, so the result tells which of them was
  // used. No weapon is held that could add bones of its own.
  DObj_SetBone(es_.extra, 2);
  DObj_SetBone(ci_->models.hideParts, 5);
  ASSERT_TRUE(Setup());
  EXPECT_EQ(HiddenBones(Obj()), (std::vector<int>{5}));
  // The game logic takes the entity's.
  context_.module = GAME_MODULE_GAME;
  ci_->rebuildModels = 1;
  ASSERT_TRUE(Setup());
  EXPECT_EQ(HiddenBones(Obj()), (std::vector<int>{2}));
}

TEST_F(PlayerModelsTest, DropAndClearTree) {
  XAnimSet* set = FlatSet({TestBuildAnim({"idle", 1.0f, true})});
  // Set before the setup, so that the instance is created with this tree and weights set through
  // the instance can be read from the tree.
  ci_->tree = NewTree(set);
  ASSERT_TRUE(Setup());
  XAnim_SetGoalWeight(Obj(), 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  ASSERT_EQ(XAnim_GetGoalWeight(ci_->tree, 1), 1.0f);
  // Clearing the tree is not a reason to rebuild. The setup returns false, yet it resets the
  // weight of animation 1 to 0 and lowers the flag.
  ci_->clearTree = 1;
  EXPECT_FALSE(Setup());  // nothing else changed
  EXPECT_EQ(ci_->clearTree, 0);
  EXPECT_EQ(XAnim_GetGoalWeight(ci_->tree, 1), 0.0f);

  // Gives the tree something to lose again, so that the drop is seen to clear it as well as to
  // free the instance.
  XAnim_SetGoalWeight(Obj(), 1, 1.0f, 0.0f, 1.0f, 0, 0, false);
  BG_DropPlayerModel(kClient, &es_);
  EXPECT_EQ(Obj(), nullptr);
  // The tree outlives the instance and can still be asked; 0 means that animation 1 has no state
  // left in it.
  EXPECT_EQ(XAnim_GetInfoForAnim(ci_->tree, 1), 0);
}

TEST_F(PlayerModelsTest, WeaponHidePartsReachEveryModelFromTheirEntryOn) {
  // Main rifle 9-12 hides its scope, the carried one 13-16 its clip; the main weapon's own rule
  // then hides the scope from its entry on, the carried rifle's too.
  es_.weapon = rifle_;
  es_.typeData[6] = rifle2_;
  ASSERT_TRUE(Setup());
  EXPECT_EQ(HiddenBones(Obj()), (std::vector<int>{11, 14, 15}));

  DObj* obj = Obj();
  // Starts from an empty set, so that the bones found below come from these calls alone.
  DObj_SetHidePartBits(obj, std::vector<uint32_t>(8, 0).data());
  // The number is the first model to search. Body is 0, head 1, main rifle 2 and carried rifle 3,
  // so the main rifle's tag_weapon at 9 is passed over and the carried one's at 13 is hidden.
  BG_SetTagHidden(obj, TestString("tag_weapon"), 3, true);
  // The search starts after the body, the one model with this tag, so nothing is found and nothing
  // changes.
  BG_SetTagHidden(obj, TestString("tag_rocket"), 1, true);  // only the body has it
  EXPECT_EQ(HiddenBones(obj), (std::vector<int>{13}));
  // Showing the tag from model 0 on covers both rifles and undoes the hiding of 13.
  BG_SetTagHidden(obj, TestString("tag_weapon"), 0, false);
  EXPECT_TRUE(HiddenBones(obj).empty());
}

}  // namespace
