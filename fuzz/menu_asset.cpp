// Menus and menu files as zones load them, from outside input: the input is an unsigned stored
// zone, or its payload alone. A zone read whole is used as the menus are: each menu file added
// to a menu context, each menu opened, its items placed and tested, their expressions evaluated
// and their scripts run, then every menu closed.
//
// With Q7_MENU_SEEDS set to a folder, the target writes its seed there instead: a zone of one
// menu file and a menu whose items hold each kind of type data, scripts with every handler kind,
// key handlers and expressions with statement references.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text/parse.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_scripts.h"
#include "zone_fuzz_support.h"

namespace {

void Fuzz_Collect(XAssetHeader header, void* user) { static_cast<std::vector<void*>*>(user)->push_back(header); }

// The whole list is gathered before it is returned, so menu code run on an entry never runs inside
// the enumeration. The pointers are the asset headers themselves; nothing here copies or frees
// what they point to.
std::vector<void*> Fuzz_Assets(uint32_t type) {
  std::vector<void*> list;
  DB_EnumXAssets(type, Fuzz_Collect, &list, false);
  return list;
}

// Runs one step and turns a ComErrorJump into a normal return, so an error in one menu or script
// leaves the steps after it to run. Other exceptions pass through.
template <typename Use>
void Fuzz_Guarded(Use use) {
  // Declared outside the try, so the jump point still exists while the handler resets the error
  // state.
  ComErrorJumpPoint jumpPoint;
  try {
    use();
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
}

// The results are thrown away. The strlen calls read each evaluated text up to its terminator, so
// a bad pointer or an unterminated text shows as a bad read. Each handler list has its own guard:
// an error in the action still leaves the key handlers to run.
void Fuzz_UseItem(UiContext* context, itemDef* item) {
  const int lc = context->localClientNum;
  (void)Item_IsVisible(lc, item);
  (void)Item_IsDisabled(lc, item);
  (void)Item_CanFocus(lc, item);
  (void)Item_GetEditFieldData(item);
  (void)Item_GetListBoxData(item);
  // An item with a null array is passed over whatever its count says.
  for (int i = 0; item->expressions && i < item->expressionCount; i++) {
    (void)Expression_EvaluateFloat(lc, item->expressions[i].expression);
  }
  (void)strlen(Expression_EvaluateString(lc, item->textExp));
  (void)strlen(Expression_EvaluateString(lc, item->materialExp));
  Fuzz_Guarded([&] { Item_RunEventHandlers(context, item, item->action); });
  for (const menuKeyHandler* key = item->onKey; key; key = key->next) {
    Fuzz_Guarded([&] { Item_RunEventHandlers(context, item, key->action); });
  }
}

void Fuzz_UseAssets() {
  // One context serves every input, so it is reset both before use and at the end, when the menus
  // it was given belong to the input just read.
  static std::unique_ptr<UiContext> context = std::make_unique<UiContext>();
  UiContext_Reset(context.get());
  for (void* asset : Fuzz_Assets(ASSET_TYPE_MENUFILE)) {
    Fuzz_Guarded([&] { UI_AddMenu(context.get(), static_cast<const menuList*>(asset), 1); });
  }
  // Goes through the menus by asset type, so one that no menu file names is opened too.
  for (void* asset : Fuzz_Assets(ASSET_TYPE_MENU)) {
    menuDef* menu = static_cast<menuDef*>(asset);
    if (!menu->data) continue;
    Fuzz_Guarded([&] { Menus_Open(context.get(), menu, 0); });
    Menu_PlaceItems(0, menu);
    for (int i = 0; menu->items && i < menu->itemCount; i++) {
      if (menu->items[i]) Fuzz_UseItem(context.get(), menu->items[i]);
    }
    Fuzz_Guarded([&] { Menus_RequestClose(context.get(), menu); });
    // Comes after the close request, so the lerp update also meets menus that have been asked to
    // close.
    Fuzz_Guarded([&] { Menu_UpdateLerps(context.get(), menu); });
  }
  // Only the closing is guarded: after an error there, the removal and the reset below still run.
  Fuzz_Guarded([&] { Menus_CloseAll(context.get()); });
  Menus_RemoveClosing(context.get());
  UiContext_Reset(context.get());
}

// ---- the seed ----

ExpressionEntry Fuzz_Op(int op) {
  ExpressionEntry e{};
  e.data.op = op;
  e.type = EET_OPERATOR;
  return e;
}
ExpressionEntry Fuzz_Int(int v) {
  ExpressionEntry e{};
  e.data.operand.type = UI_OPERAND_INT;
  e.data.operand.intValue = v;
  e.type = EET_OPERAND;
  return e;
}

void Fuzz_WriteSeed(const char* dir) {
  // The inner statement reads 2 * 3 and the outer one is inner + 1, so 7: nonzero wherever it
  // serves as a condition below.
  static ExpressionEntry innerEntries[] = {Fuzz_Int(2), Fuzz_Op(OP_MULTIPLY), Fuzz_Int(3)};
  static ExpressionStatement inner = {3, innerEntries, nullptr, {}};
  static ExpressionEntry outerEntries[] = {Fuzz_Int(0), Fuzz_Op(OP_ADD), Fuzz_Int(1)};
  // Turns the placeholder 0 into a reference to the inner statement; the entry keeps its operand
  // type from Fuzz_Int.
  outerEntries[0].data.operand.type = UI_OPERAND_STATEMENT;
  outerEntries[0].data.operand.statement = &inner;
  static ExpressionStatement outer = {3, outerEntries, nullptr, {}};
  for (ExpressionStatement* st : {&inner, &outer}) {
    // The braces leave the stamps at zero; -1 marks each slot as not yet evaluated.
    for (int c = 0; c < EXPRESSION_CACHE_SLOTS; c++) st->cache.evalStamp[c] = -1;
  }
  static menuEventHandler script = {};
  // Sets no eventType, so this handler relies on the zero from its initialiser being the
  // unconditional kind.
  script.eventData.unconditionalScript = "lerp alpha from 0 to 1 over 0.25";
  static menuSetLocalVarHandler set = {"seed_var", &outer};
  static menuEventHandler setHandler = {};
  setHandler.eventData.setLocalVarData = &set;
  setHandler.eventType = EVENT_SET_LOCAL_VAR_INT;
  static menuEventHandler* thenList[] = {&setHandler};
  static menuEventHandlerSet thenSet = {1, thenList};
  static menuConditionalHandler condition = {&thenSet, &outer};
  static menuEventHandler ifHandler = {};
  ifHandler.eventData.conditionalScript = &condition;
  ifHandler.eventType = EVENT_IF;
  static menuEventHandler elseHandler = {};
  elseHandler.eventData.elseScript = &thenSet;
  elseHandler.eventType = EVENT_ELSE;
  // The else handler holds no condition of its own, so it stands straight after its if.
  static menuEventHandler* onOpenList[] = {&script, &ifHandler, &elseHandler};
  static menuEventHandlerSet onOpen = {3, onOpenList};
  static menuKeyHandler key = {13, &thenSet, nullptr};

  static itemEditFieldData edit = {0, 10, 1, 0, 8, 0, 0, 0};
  static uint8_t listBox[ITEM_LISTBOX_DATA_SIZE] = {};
  static itemMultiData multi = {};
  multi.count = 2;
  multi.dvarList[0] = "off";
  multi.dvarList[1] = "on";
  static itemExpressionEntry itemExpressions[] = {{0, &outer}};
  static itemDef items[3] = {};
  const int kinds[3] = {ITEM_TYPE_SLIDER, ITEM_TYPE_LISTBOX, ITEM_TYPE_MULTI};
  void* data[3] = {&edit, listBox, &multi};
  static const char* names[3] = {"slider", "list", "choice"};
  static itemDef* itemList[3];
  // kinds, data and names are parallel arrays. typeData is a bare pointer, so the type must match
  // the struct behind it.
  for (int i = 0; i < 3; i++) {
    items[i].window.name = names[i];
    items[i].type = items[i].dataType = kinds[i];
    items[i].typeData = data[i];
    items[i].action = &onOpen;
    items[i].onKey = &key;
    items[i].visibleExp = &outer;
    items[i].expressionCount = 1;
    items[i].expressions = itemExpressions;
    itemList[i] = &items[i];
  }
  static menuDefData menuData = {};
  menuData.onOpen = &onOpen;
  menuData.onCloseRequest = &onOpen;
  menuData.onKey = &key;
  menuData.rectXExp = &outer;
  menuData.priority = 1;
  static menuDef menu = {};
  menu.data = &menuData;
  menu.window.name = "seed_menu";
  menu.itemCount = 3;
  menu.items = itemList;
  static menuDef* menus[] = {&menu};
  static menuList file = {"ui_mp/seed.txt", 1, menus};

  // Both types are listed so that each enumeration in Fuzz_UseAssets finds something when the seed
  // is read back.
  const ZoneWriteAsset assets[] = {{ASSET_TYPE_MENU, &menu}, {ASSET_TYPE_MENUFILE, &file}};
  ZoneWriteOptions options = {ZONE_WRITE_STORED, "menu_seed", nullptr, 0};
  std::vector<uint8_t> zone;
  std::string error;
  if (!DB_WriteZoneFile(assets, 2, &options, &zone, &error)) {
    fprintf(stderr, "menu seed: %s\n", error.c_str());
    exit(1);
  }
  const std::string path = std::string(dir) + "/menu_seed.ff";
  FILE* out = fopen(path.c_str(), "wb");
  // A null file stops the test before fwrite. The fclose result counts too, because buffered bytes
  // may fail to reach the disk only then.
  if (!out || fwrite(zone.data(), 1, zone.size(), out) != zone.size() || fclose(out) != 0) {
    fprintf(stderr, "menu seed: cannot write %s\n", path.c_str());
    exit(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_InitZoneReader();
  Com_InitParse();
  // Comes after both setup calls, and exits before any input is run. The folder must already
  // exist, as fopen does not create it.
  if (const char* dir = getenv("Q7_MENU_SEEDS")) {
    Fuzz_WriteSeed(dir);
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_ReadPayloadAndUse(data, size, Fuzz_UseAssets);
  return 0;
}
