// menuc dis: an unsigned zone read through the engine's loader, and every menu of its menu files
// (then the menus no file lists) printed as the menu text menuc builds them from.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "database/zone/db_zone.h"
#include "menuc.h"
#include "render/resources/r_material_types.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// Slot of g_dbLoad.zones that the input file is read into. It is the current zone during the read,
// after which currentZone goes back to 0.
constexpr uint16_t DIS_ZONE = 1;

// A null text comes out as an empty pair of quotes, so callers may pass unset strings. A quote or
// backslash gets a backslash before it: a"b is written as "a\"b".
std::string Quote(const char* text) {
  std::string out = "\"";
  for (const char* c = text ? text : ""; *c; c++) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

// %g drops trailing zeros and keeps six significant digits, so 640.0 prints as 640 and 0.25 as
// 0.25.
std::string Number(float v) {
  char text[32];
  snprintf(text, sizeof(text), "%g", static_cast<double>(v));
  return text;
}

// A float operand keeps its point, so that it reads back as a float.
std::string FloatWord(float v) {
  std::string text = Number(v);
  // 2 becomes 2.0, while 0.5 and 1e+10 already read as floats. The letters i, n and f are in the
  // set so that inf and nan get no ".0" tacked on.
  if (text.find_first_of(".einf") == std::string::npos) text += ".0";
  return text;
}

// Gathers the text of one or more menus in out_, with depth_ as the current brace level. Each
// printing method adds whole lines through Line, and Expression is the exception: it returns a
// string for its caller to place in a line.
class Printer {
 public:
  // Properties that are zero or null are mostly left out, so an absent line stands for zero. A
  // menu without a data record still prints its window and its items.
  void Menu(const menuDef* menu) {
    Line("menuDef");
    Open();
    const menuDefData* d = menu->data;
    Window(&menu->window);
    if (d) {
      if (d->fullScreen) Line("fullscreen " + std::to_string(d->fullScreen));
      if (d->fadeCycle) Line("fadeCycle " + std::to_string(d->fadeCycle));
      // The three values share one line, so a single non-zero one prints them all: a clamp of 1
      // with the others 0 gives "fade 1 0 0".
      if (d->fadeClamp || d->fadeAmount || d->fadeInAmount) {
        Line("fade " + Number(d->fadeClamp) + " " + Number(d->fadeAmount) + " " + Number(d->fadeInAmount));
      }
      if (d->blurRadius) Line("blurWorld " + Number(d->blurRadius));
      if (d->allowedBinding) Line("allowedBinding " + Quote(d->allowedBinding));
      if (d->soundName) Line("soundName " + Quote(d->soundName));
      Color("focusColor", d->focusColor);
      if (d->priority) Line("priority " + std::to_string(d->priority));
      if (d->visibleExp) Line("visible when " + Expression(d->visibleExp));
      // Expressions that drive a property are printed as "exp <word> ( ... )". The word soundName
      // can therefore appear twice in a menu, once as a fixed string and once here.
      const struct {
        const char* word;
        ExpressionStatement* exp;
      } exps[] = {{"rectX", d->rectXExp},         {"rectY", d->rectYExp},           {"rectW", d->rectWExp},
                  {"rectH", d->rectHExp},         {"openSound", d->openSoundExp}, {"closeSound", d->closeSoundExp},
                  {"soundName", d->soundNameExp}};
      for (const auto& e : exps) {
        if (e.exp) Line(std::string("exp ") + e.word + " " + Expression(e.exp));
      }
      const struct {
        const char* word;
        const menuEventHandlerSet* set;
      } scripts[] = {{"onOpen", d->onOpen},
                     {"onCloseRequest", d->onCloseRequest},
                     {"onClose", d->onClose},
                     {"onEsc", d->onEsc},
                     {"onFocusDueToClose", d->onFocusDueToClose}};
      for (const auto& s : scripts) {
        if (s.set) Handlers(s.word, s.set);
      }
      Keys(d->onKey);
    }
    // Items come after the menu's own properties, in array order, which keeps their relative order
    // in the text. Null entries are skipped.
    for (int i = 0; menu->items && i < menu->itemCount; i++) {
      if (menu->items[i]) Item(menu->items[i]);
    }
    Close();
  }
  // Refers to the printer's own buffer, so it must be used while the printer lives. It holds the
  // menus printed so far, one after another.
  const std::string& Text() const { return out_; }

 private:
  // Two spaces for each open brace: at depth 2 a line starts with four.
  void Line(const std::string& text) { out_ += std::string(2 * depth_, ' ') + text + "\n"; }
  // The brace is written before the depth grows, and Close lowers the depth before writing its
  // own, so both stand in the same column. Each Open needs its Close, or later lines stay
  // indented.
  void Open() {
    Line("{");
    depth_++;
  }
  void Close() {
    depth_--;
    Line("}");
  }
  // A colour of four zeros counts as unset and prints nothing. One non-zero component is enough to
  // print all four: opaque black gives "0 0 0 1".
  void Color(const char* word, const float* c) {
    if (c[0] || c[1] || c[2] || c[3]) {
      Line(std::string(word) + " " + Number(c[0]) + " " + Number(c[1]) + " " + Number(c[2]) + " " + Number(c[3]));
    }
  }
  // Shared by menus and items, both of which embed a windowDef; it prints into the block its
  // caller has opened.
  void Window(const windowDef* w) {
    if (w->name) Line("name " + Quote(w->name));
    if (w->group) Line("group " + Quote(w->group));
    const menuRect& r = w->rectClient;
    if (r.x || r.y || r.w || r.h || r.horzAlign || r.vertAlign) {
      Line("rect " + Number(r.x) + " " + Number(r.y) + " " + Number(r.w) + " " + Number(r.h) + " " +
           std::to_string(r.horzAlign) + " " + std::to_string(r.vertAlign));
    }
    if (w->style) Line("style " + std::to_string(w->style));
    if (w->border) Line("border " + std::to_string(w->border));
    if (w->ownerDraw) Line("ownerdraw " + std::to_string(w->ownerDraw));
    if (w->ownerDrawFlags) Line("ownerdrawFlag " + std::to_string(w->ownerDrawFlags));
    if (w->borderSize) Line("borderSize " + Number(w->borderSize));
    // The cast makes a value with the top bit set print as a negative number: 0x80000000 comes out
    // as -2147483648.
    if (w->staticFlags) Line("staticFlags " + std::to_string(static_cast<int32_t>(w->staticFlags)));
    Color("forecolor", w->foreColor);
    Color("backcolor", w->backColor);
    Color("bordercolor", w->borderColor);
    Color("outlinecolor", w->outlineColor);
    Color("disablecolor", w->disableColor);
  }
  void Item(const itemDef* item) {
    Line("itemDef");
    Open();
    Window(&item->window);
    if (item->type) Line("type " + std::to_string(item->type));
    // Compared with the type instead of with zero: equal values need no line, but a dataType of 0
    // on an item of type 4 must be written out.
    if (item->dataType != item->type) Line("dataType " + std::to_string(item->dataType));
    const struct {
      const char* word;
      const char* text;
    } texts[] = {{"text", item->text},
                 {"dvar", item->dvar},
                 {"dvarTest", item->dvarTest},
                 {"enableDvar", item->enableDvar},
                 {"localVar", item->localVar}};
    for (const auto& t : texts) {
      if (t.text) Line(std::string(t.word) + " " + Quote(t.text));
    }
    if (item->dvarFlags) Line("dvarFlags " + std::to_string(item->dvarFlags));
    if (item->textFont) Line("textFont " + std::to_string(item->textFont));
    if (item->textAlignMode) Line("textAlign " + std::to_string(item->textAlignMode));
    if (item->textStyle) Line("textStyle " + std::to_string(item->textStyle));
    if (item->textScale) Line("textScale " + Number(item->textScale));
    if (item->textAlignX) Line("textAlignX " + Number(item->textAlignX));
    if (item->textAlignY) Line("textAlignY " + Number(item->textAlignY));
    if (item->special) Line("feeder " + Number(item->special));
    if (item->visibleExp) Line("visible when " + Expression(item->visibleExp));
    if (item->disabledExp) Line("disabled when " + Expression(item->disabledExp));
    if (item->textExp) Line("exp text " + Expression(item->textExp));
    if (item->materialExp) Line("exp material " + Expression(item->materialExp));
    if (item->textAlignYExp) Line("exp textAlignY " + Expression(item->textAlignYExp));
    // These expressions name their target by number, unlike the named ones above, and are printed
    // in array order.
    for (int i = 0; item->expressions && i < item->expressionCount; i++) {
      Line("exp " + std::to_string(item->expressions[i].target) + " " + Expression(item->expressions[i].expression));
    }
    const struct {
      const char* word;
      const menuEventHandlerSet* set;
    } scripts[] = {{"mouseEnterText", item->mouseEnterText}, {"mouseExitText", item->mouseExitText},
                   {"mouseEnter", item->mouseEnter},         {"mouseExit", item->mouseExit},
                   {"action", item->action},                 {"onAccept", item->onAccept},
                   {"onFocus", item->onFocus},               {"hasFocus", item->hasFocus},
                   {"leaveFocus", item->leaveFocus}};
    for (const auto& s : scripts) {
      if (s.set) Handlers(s.word, s.set);
    }
    Keys(item->onKey);
    TypeData(item);
    Close();
  }
  // typeData is an untyped pointer whose real type follows from the item's type, so the kind must
  // be worked out before the cast. Kinds without a case here print nothing.
  void TypeData(const itemDef* item) {
    if (!item->typeData) return;
    switch (Item_TypeDataKindOf(item->type)) {
      case ITEM_DATA_EDITFIELD: {
        const auto* e = static_cast<const itemEditFieldData*>(item->typeData);
        if (e->minVal || e->maxVal || e->stepVal || e->maxChars) {
          Line("edit " + Number(e->minVal) + " " + Number(e->maxVal) + " " + Number(e->stepVal) + " " +
               std::to_string(e->maxChars));
        }
        break;
      }
      case ITEM_DATA_MULTI: {
        const auto* m = static_cast<const itemMultiData*>(item->typeData);
        Line("multi");
        Open();
        // Both limits apply, so a count above MENU_MULTI_MAX still reads no further than that many
        // entries. A null string in a pair prints as "".
        for (int i = 0; i < m->count && i < MENU_MULTI_MAX; i++) Line(Quote(m->dvarList[i]) + " " + Quote(m->dvarStr[i]));
        Close();
        break;
      }
      case ITEM_DATA_LISTBOX: ListBox(static_cast<const itemListBoxData*>(item->typeData)); break;
      case ITEM_DATA_ENUMDVAR: {
        // For this kind typeData is the name's characters themselves, with no struct around them.
        const char* name = static_cast<const char*>(item->typeData);
        if (name[0]) Line("dvarEnum " + Quote(name));
        break;
      }
      default: break;
    }
  }
  void ListBox(const itemListBoxData* l) {
    if (l->elementWidth) Line("elementWidth " + Number(l->elementWidth));
    if (l->elementHeight) Line("elementHeight " + Number(l->elementHeight));
    if (l->elementStyle) Line("elementStyle " + std::to_string(l->elementStyle));
    // Stops at the array limit even if numColumns is larger. Each column is one line of six
    // numbers: pos, posY, width, height, maxChars, alignment.
    for (int i = 0; i < l->numColumns && i < ITEM_LISTBOX_MAX_COLUMNS; i++) {
      const ListBoxColumn& c = l->columnInfo[i];
      Line("column " + std::to_string(c.pos) + " " + std::to_string(c.posY) + " " + std::to_string(c.width) + " " +
           std::to_string(c.height) + " " + std::to_string(c.maxChars) + " " + std::to_string(c.alignment));
    }
    if (l->notselectable) Line("notselectable");
    if (l->noScrollBars) Line("noScrollBars");
    if (l->usePaging) Line("usePaging");
    Color("selectBorder", l->selectBorder);
    // The material is written by its name, as a pointer has no meaning in text.
    if (l->selectIcon) Line("selectIcon " + Quote(l->selectIcon->info.name));
    if (l->elementHeightExp) Line("elementHeightExp " + Expression(l->elementHeightExp));
    if (l->onDoubleClick) Handlers("doubleClick", l->onDoubleClick);
  }
  // Walks the linked list of key handlers, giving each one with an action its own "execKey <key>"
  // block. A null list prints nothing.
  void Keys(const menuKeyHandler* key) {
    for (; key; key = key->next) {
      if (key->action) Handlers("execKey " + std::to_string(key->key), key->action);
    }
  }
  // Prints the head line and a braced block of handlers, and calls itself for "if" and "else", so
  // the nesting of the text follows that of the data. An else is a handler of its own and follows
  // its if as a sibling block.
  void Handlers(const std::string& head, const menuEventHandlerSet* set) {
    Line(head);
    Open();
    for (int i = 0; set->eventHandlers && i < set->eventHandlerCount; i++) {
      const menuEventHandler* h = set->eventHandlers[i];
      if (!h) continue;
      switch (h->eventType) {
        case EVENT_UNCONDITIONAL: Line(Quote(h->eventData.unconditionalScript)); break;
        case EVENT_IF: {
          const menuConditionalHandler* c = h->eventData.conditionalScript;
          // A missing body is replaced by kEmpty, since the nested call reads through the set it
          // is given; the condition is then followed by an empty pair of braces.
          Handlers("if " + Expression(c->eventExpression), c->eventHandlerSet ? c->eventHandlerSet : &kEmpty);
          break;
        }
        case EVENT_ELSE: Handlers("else", h->eventData.elseScript ? h->eventData.elseScript : &kEmpty); break;
        default: {
          // Indexed by the distance from EVENT_SET_LOCAL_VAR_BOOL, so the order must match the
          // enum: bool, int, float, string. The range check below keeps other kinds out of the
          // table.
          static const char* const kSet[] = {"setLocalVarBool", "setLocalVarInt", "setLocalVarFloat",
                                             "setLocalVarString"};
          if (h->eventType < EVENT_SET_LOCAL_VAR_BOOL || h->eventType > EVENT_SET_LOCAL_VAR_STRING) {
            Line("// handler of kind " + std::to_string(h->eventType));
            break;
          }
          const menuSetLocalVarHandler* s = h->eventData.setLocalVarData;
          Line(std::string(kSet[h->eventType - EVENT_SET_LOCAL_VAR_BOOL]) + " " + Quote(s->localVarName) + " " +
               Expression(s->expression));
          break;
        }
      }
    }
    Close();
  }
  // Entries are already in written order, so they are joined with spaces inside one pair of
  // brackets: 1, +, 2 gives "( 1 + 2 )". A null or empty statement gives "( )".
  static std::string Expression(const ExpressionStatement* st) {
    std::string out = "(";
    for (int i = 0; st && st->entries && i < st->numEntries; i++) {
      const ExpressionEntry& e = st->entries[i];
      out += " ";
      if (e.type == EET_OPERATOR) {
        out += Menuc_WordOfOperator(e.data.op);
        if (Menuc_IsFunction(e.data.op)) out += " (";
        continue;
      }
      const Operand& v = e.data.operand;
      if (v.type == UI_OPERAND_INT) out += std::to_string(v.intValue);
      else if (v.type == UI_OPERAND_FLOAT) out += FloatWord(v.floatValue);
      else if (v.type == UI_OPERAND_STRING) out += Quote(v.string);
      else out += Expression(v.statement);
    }
    return out + " )";
  }

  static const menuEventHandlerSet kEmpty;
  std::string out_;
  int depth_ = 0;
};
// A count of 0 and no array, so Handlers opens and closes the block without touching an entry.
const menuEventHandlerSet Printer::kEmpty = {0, nullptr};

// Callback for DB_EnumXAssets: user must point to a std::vector<void*>, which receives one pointer
// per asset.
void Collect(XAssetHeader header, void* user) { static_cast<std::vector<void*>*>(user)->push_back(header); }

}  // namespace

int Menuc_Disassemble(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file stays in memory for the rest of the function, because the zone record points
  // into this buffer instead of copying it.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    fprintf(stderr, "menuc: cannot read %s\n", path);
    return 1;
  }
  // The size is tested first so that memcmp has eight bytes to read; an empty file stops here too.
  if (file.size() < 8 || memcmp(file.data(), ZONE_MAGIC_UNSIGNED, 8) != 0) {
    fprintf(stderr, "menuc: %s: not an unsigned zone file\n", path);
    return 1;
  }
  // The engine parts the loader works with are set up before the zone record is filled in.
  Sys_InitMainThread();
  Com_InitParse();
  VMem_Init();
  DB_InitThread();
  ZoneRecord* zone = &g_dbLoad.zones[DIS_ZONE];
  *zone = ZoneRecord{};
  snprintf(zone->name, sizeof(zone->name), "menuc_dis");
  zone->data = file.data();
  zone->dataSize = file.size();
  // The zone is entered as loaded and current by hand before its contents are read.
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = DIS_ZONE;
  g_dbLoad.currentZone = DIS_ZONE;
  VMem_BeginScope(zone->name, 0);
  try {
    // Must be in place before the read: an engine error during the load then arrives as
    // ComErrorJump and ends in a message and a return of 1.
    ComErrorJumpPoint point;
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  } catch (const ComErrorJump&) {
    // The error text is fetched before the error state is reset.
    fprintf(stderr, "menuc: %s: %s\n", path, Com_GetErrorText());
    Com_ResetErrorState();
    return 1;
  }
  g_dbLoad.currentZone = 0;
  std::vector<void*> files, menus;
  DB_EnumXAssets(ASSET_TYPE_MENUFILE, Collect, &files, false);
  DB_EnumXAssets(ASSET_TYPE_MENU, Collect, &menus, false);
  Printer printer;
  // Menus are told apart by address: one that two menu files list is printed once, where it first
  // appears. The same set then holds back the listed menus in the loop over all menus.
  std::set<const void*> printed;
  for (const void* f : files) {
    const menuList* list = static_cast<const menuList*>(f);
    for (int i = 0; list->menus && i < list->menuCount; i++) {
      if (list->menus[i] && printed.insert(list->menus[i]).second) printer.Menu(list->menus[i]);
    }
  }
  for (const void* m : menus) {
    if (printed.insert(m).second) printer.Menu(static_cast<const menuDef*>(m));
  }
  // Output is written in one go at the end, so a failed load leaves stdout empty.
  fputs(printer.Text().c_str(), stdout);
  return 0;
}
