#include <cmath>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_expression.h"

namespace {

// Operator numbers of the menu-expression language; the reserved ones have no name.
constexpr const char* kOperatorNames[UI_OPERATOR_COUNT] = {
    /* 0 */ "NOOP",
    /* 1 */ ")",
    /* 2 */ "*",
    /* 3 */ "/",
    /* 4 */ "%",
    /* 5 */ "+",
    /* 6 */ "-",
    /* 7 */ "!",
    /* 8 */ "<",
    /* 9 */ "<=",
    /* 10 */ ">",
    /* 11 */ ">=",
    /* 12 */ "==",
    /* 13 */ "!=",
    /* 14 */ "&&",
    /* 15 */ "||",
    /* 16 */ "(",
    /* 17 */ ",",
    /* 18 */ "&",
    /* 19 */ "|",
    /* 20 */ "~",
    /* 21 */ "<<",
    /* 22 */ ">>",
    /* 23 */ "dvarint(static)\x01\x02",
    /* 24 */ "dvarbool(static)\x01\x03",
    /* 25 */ "dvarfloat(static)\x01\x04",
    /* 26 */ "dvarstring(static)\x01\x05",
    /* 27 */ "int",
    /* 28 */ "string",
    /* 29 */ "float",
    /* 30 */ "sin",
    /* 31 */ "cos",
    /* 32 */ "min",
    /* 33 */ "max",
    /* 34 */ "milliseconds",
    /* 35 */ "localclientuimilliseconds",
    /* 36 */ "dvarint",
    /* 37 */ "dvarbool",
    /* 38 */ "dvarfloat",
    /* 39 */ "dvarstring",
    /* 40 */ "ui_active",
    /* 41 */ "flashbanged",
    /* 42 */ "usingvehicle",
    /* 43 */ "missilecam",
    /* 44 */ "scoped",
    /* 45 */ "scopedthermal",
    /* 46 */ "scoreboard_visible",
    /* 47 */ "inkillcam",
    /* 48 */ "inkillcamnpc",
    /* 49 */ "player",
    /* 50 */ "getperk",
    /* 51 */ "selecting_location",
    /* 52 */ "selecting_direction",
    /* 53 */ "team",
    /* 54 */ "otherteam",
    /* 55 */ "marinesfield",
    /* 56 */ "opforfield",
    /* 57 */ "menuisopen",
    /* 58 */ "writingdata",
    /* 59 */ "inlobby",
    /* 60 */ "ingamelobby",
    /* 61 */ "inprivateparty",
    /* 62 */ "privatepartyhost",
    /* 63 */ "privatepartyhostinlobby",
    /* 64 */ "aloneinparty",
    /* 65 */ "adsjavelin",
    /* 66 */ "weaplockblink",
    /* 67 */ "weapattacktop",
    /* 68 */ "weapattackdirect",
    /* 69 */ "weaplocking",
    /* 70 */ "weaplocked",
    /* 71 */ "weaplocktooclose",
    /* 72 */ "weaplockscreenposx",
    /* 73 */ "weaplockscreenposy",
    /* 74 */ "secondsastime",
    /* 75 */ "tablelookup",
    /* 76 */ "tablelookupbyrow",
    /* 77 */ "tablegetrownum",
    /* 78 */ "locstring",
    /* 79 */ "localvarint",
    /* 80 */ "localvarbool",
    /* 81 */ "localvarfloat",
    /* 82 */ "localvarstring",
    /* 83 */ "timeleft",
    /* 84 */ "secondsascountdown",
    /* 85 */ "gamemsgwndactive",
    /* 86 */ "gametypename",
    /* 87 */ "gametype",
    /* 88 */ "gametypedescription",
    /* 89 */ "scoreatrank",
    /* 90 */ "spectatingclient",
    /* 91 */ "spectatingfree",
    /* 92 */ "keybinding",
    /* 93 */ "actionslotusable",
    /* 94 */ "hudfade",
    /* 95 */ "maxrecommendedplayers",
    /* 96 */ "acceptinginvite",
    /* 97 */ "isintermission",
    /* 98 */ "gamehost",
    /* 99 */ nullptr,
    /* 100 */ nullptr,
    /* 101 */ nullptr,
    /* 102 */ "amiselected",
    /* 103 */ "partystatusstring",
    /* 104 */ "attachedcontrollercount",
    /* 105 */ "issplitscreenonlinepossible",
    /* 106 */ "splitscreenplayercount",
    /* 107 */ "getplayerdata",
    /* 108 */ "getplayerdatasplitscreen",
    /* 109 */ "getmatchrulesdata",
    /* 110 */ "getsavedmatchrulesmetadata",
    /* 111 */ "levelforexperiencemp",
    /* 112 */ "levelforexperienceso",
    /* 113 */ "isitemunlocked",
    /* 114 */ "isitemunlockedsplitscreen",
    /* 115 */ "iscardiconunlocked",
    /* 116 */ "iscardtitleunlocked",
    /* 117 */ "iscardiconnew",
    /* 118 */ "iscardtitlenew",
    /* 119 */ "iscardiconunlockedsplitscreen",
    /* 120 */ "iscardtitleunlockedsplitscreen",
    /* 121 */ "iscardiconnewsplitscreen",
    /* 122 */ "iscardtitlenewsplitscreen",
    /* 123 */ "isprofileitemunlocked",
    /* 124 */ "isprofileitemunlockedsplitscreen",
    /* 125 */ "debugprint",
    /* 126 */ "getplayerdataanybooltrue",
    /* 127 */ "getprofileanybooltrue",
    /* 128 */ "weaponname",
    /* 129 */ "isreloading",
    /* 130 */ "savegameavailable",
    /* 131 */ "unlockeditemcount",
    /* 132 */ "unlockeditemcountsplitscreen",
    /* 133 */ "unlockeditem",
    /* 134 */ "unlockeditemsplitscreen",
    /* 135 */ "radarisjammed",
    /* 136 */ "radarjamintensity",
    /* 137 */ "radarisenabled",
    /* 138 */ "isempjammed",
    /* 139 */ "playerads",
    /* 140 */ "weaponheatactive",
    /* 141 */ "weaponheatvalue",
    /* 142 */ "weaponheatoverheated",
    /* 143 */ "getsplashtext",
    /* 144 */ "getsplashdescription",
    /* 145 */ "getsplashmaterial",
    /* 146 */ "splashhasicon",
    /* 147 */ "splashrownum",
    /* 148 */ "getfocuseditemname",
    /* 149 */ "getfocuseditemx",
    /* 150 */ "getfocuseditemy",
    /* 151 */ "getfocuseditemwidth",
    /* 152 */ "getfocuseditemheight",
    /* 153 */ "getitemx",
    /* 154 */ "getitemy",
    /* 155 */ "getitemwidth",
    /* 156 */ "getitemheight",
    /* 157 */ "playlist",
    /* 158 */ "scoreboardexternalmutenotice",
    /* 159 */ "getmapname",
    /* 160 */ "getmapimage",
    /* 161 */ "getmapcustom",
    /* 162 */ "getmigrationstatus",
    /* 163 */ "getplayercardinfo",
    /* 164 */ "isofflineprofileselected",
    /* 165 */ "coopplayer",
    /* 166 */ "iscoop",
    /* 167 */ "getpartystatus",
    /* 168 */ "getsearchparams",
    /* 169 */ "gettimeplayed",
    /* 170 */ "isselectedplayerfriend",
    /* 171 */ "getcharbyindex",
    /* 172 */ "getprofiledata",
    /* 173 */ "getprofiledatasplitscreen",
    /* 174 */ "isprofilesignedin",
    /* 175 */ "getwaitpopupstatus",
    /* 176 */ "getnattype",
    /* 177 */ "getlocalizednattype",
    /* 178 */ "getadjustedsafeareahorizontal",
    /* 179 */ "getadjustedsafeareavertical",
    /* 180 */ "connectioninfo",
    /* 181 */ "offlineprofilecansave",
    /* 182 */ "userwithoutofflineprofilewarning",
    /* 183 */ "allsplitscreenprofilescansave",
    /* 184 */ "allsplitscreenprofilesaresignedin",
    /* 185 */ nullptr,
    /* 186 */ "mayinviteplayertoparty",
    /* 187 */ "getpatchnotes",
    /* 188 */ "getgameinfos",
    /* 189 */ "coopready",
    /* 190 */ "votecast",
    /* 191 */ "votepassed",
    /* 192 */ "getmapvotemapimage",
    /* 193 */ "getmapvotemapname",
    /* 194 */ "mapvotegametypename",
    /* 195 */ "isfriendinvitable",
    /* 196 */ "isfriendjoinable",
    /* 197 */ "getsortedchallengeindex",
    /* 198 */ "getsortedchallengename",
    /* 199 */ "getsortedchallengecount",
    /* 200 */ "getfilterchallengecount",
    /* 201 */ "getfilterchallengelockedcount",
    /* 202 */ "getfilterchallengecompletecount",
    /* 203 */ "issortedchallengetiered",
    /* 204 */ "getchallengefiltercachecount",
    /* 205 */ "getchallengefiltercachecompletecount",
    /* 206 */ "iscoopsearching",
    /* 207 */ "coopshowpublictype",
    /* 208 */ "coopdisplayablegroupnum",
    /* 209 */ "coophasrequiredonlinefiles",
    /* 210 */ "getTextWidth",
    /* 211 */ "getTextHeight",
    /* 212 */ "isdeveloper",
    /* 213 */ "isusingairburst",
    /* 214 */ "getairburstmeters",
    /* 215 */ "getcrosshairtracemeters",
    /* 216 */ "getfacebookstatustext",
    /* 217 */ "isfacebookloggedin",
    /* 218 */ "isfacebookchecking",
    /* 219 */ "isfacebookallowed",
    /* 220 */ "getprivatepartystatus",
    /* 221 */ "includedinmaprotation",
    /* 222 */ "select",
    /* 223 */ "isdemoplaying",
    /* 224 */ "getusergrouptext",
    /* 225 */ "getusergroupcommoninteresttotal",
    /* 226 */ "isdemofollowcamera",
    /* 227 */ "isdemofreecamera",
    /* 228 */ "isdemocapturingscreenshot",
    /* 229 */ "ispartyhostwaitingonmembers",
    /* 230 */ "ispopuppartymemberaway",
    /* 231 */ "isselectedpartymemberaway",
    /* 232 */ "gettime",
    /* 233 */ "gameendtime",
    /* 234 */ "hasfocus",
    /* 235 */ "menuhasfocus",
    /* 236 */ "getdemosegmentcount",
    /* 237 */ "getdemosegmentinformation",
    /* 238 */ "isclipmodified",
    /* 239 */ "isusingmatchrulesdata",
    /* 240 */ "isguest",
    /* 241 */ "getfacebookhelptext",
    /* 242 */ "iscobaltclanallowed",
    /* 243 */ nullptr,
    /* 244 */ "isusergroupsallowed",
    /* 245 */ "iswaitingforonlineservices",
    /* 246 */ "getTextWidthModCase",
    /* 247 */ "getSaveScreenTitle",
    /* 248 */ "getSaveScreenDescription",
    /* 249 */ "getOnlineVaultSelectedItemData",
    /* 250 */ "isOnlineVaultRestricted",
    /* 251 */ "isContentServerTaskInProgress",
    /* 252 */ "getContentServerTaskProgress",
    /* 253 */ "getRecentGamesSelectedItemData",
    /* 254 */ "gametypenameAbbreviated",
    /* 255 */ "mapvotegametypenameAbbreviated",
    /* 256 */ "isusersignedintolive",
    /* 257 */ "usercanplayonline",
    /* 258 */ "getFeederData",
    /* 259 */ "partyclientsuptodate",
    /* 260 */ "truncateTextWithEllipsis",
    /* 261 */ "uistarted",
    /* 262 */ "canRenderClip",
    /* 263 */ "getpreviewmapcustom",
    /* 264 */ nullptr,
    /* 265 */ "isusersignedin",
    /* 266 */ "isUsingIntermissionTimer",
    /* 267 */ "isUsingCustomMapRotation",
    /* 268 */ "menuistopmost",
    /* 269 */ "facebook_isplatfromfriend",
    /* 270 */ "cobaltclan_isplatfromfriend",
    /* 271 */ "cobaltclan_isme",
    /* 272 */ "cobaltclan_isleader",
    /* 273 */ "isusersignedinforvault",
    /* 274 */ "getusingmatchrulesdata",
    /* 275 */ "canuseraccessonlinevault",
    /* 276 */ "friend_getgamertag",
    /* 277 */ "recentplayer_getgamertag",
    /* 278 */ "liveparty_getgamertag",
    /* 279 */ "facebook_getgamertag",
    /* 280 */ "cobaltclan_getgamertag",
    /* 281 */ "liveparty_isme",
    /* 282 */ "liveparty_islocal",
    /* 283 */ "doubleclickwasrightclick",
    /* 284 */ "isdemocliprecording",
    /* 285 */ "getIndexFromString",
    /* 286 */ "getStringWithoutIndex",
    /* 287 */ "cobaltclan_getname",
    /* 288 */ "cobaltclan_gethelp",
    /* 289 */ "cobaltclan_getmotd",
    /* 290 */ "cobaltclan_ismember",
    /* 291 */ "cobaltclan_isemblem_ok",
    /* 292 */ "facebook_friends_show_next",
    /* 293 */ "facebook_friends_show_prev",
    /* 294 */ "getOnlineVaultFriendGamerTag",
    /* 295 */ "getObjectiveListHeight",
    /* 296 */ "isClientDemoEnabled",
    /* 297 */ "isusersignedintoNimbrel",
    /* 298 */ "customClassIsRestricted",
    /* 299 */ "weaponIsRestricted",
    /* 300 */ "anysplitscreenprofilesaresignedin",
    /* 301 */ "isguestsplitscreen",
    /* 302 */ "isitemunlockedbyclient",
    /* 303 */ "isanyusersignedintolive",
    /* 304 */ "splitscreenactivegamepadcount",
    /* 305 */ "showFriendPlayercard",
    /* 306 */ "getFriendPlayercardPresence",
    /* 307 */ "showRecentPlayerGroupIcon",
    /* 308 */ "getwrappedtextheight",
    /* 309 */ "canClientSave",
    /* 310 */ "getgameinvitescount",
    /* 311 */ "issplitscreengamerliveenabled",
    /* 312 */ "so_coopShowCommonGroupIcon",
    /* 313 */ "stripColorsFromString",
    /* 314 */ "DEPRECATED",
    /* 315 */ "ischallengeperiodic",
    /* 316 */ "getchallengedata",
    /* 317 */ "iscobaltapppresent",
    /* 318 */ "cobaltclan_selectedisme",
    /* 319 */ "enoughStorageSpaceForClientDemo",
    /* 320 */ "isusersignedinforcommerce",
    /* 321 */ "getfacebookmenutext",
    /* 322 */ "getfacebookisposting",
    /* 323 */ "meetplayer_isplatformfriend",
    /* 324 */ "isselectedplayerguest",
    /* 325 */ "getsplitscreencontrollerclientnum",
    /* 326 */ "isClientDemoEnabledSplitScreen",
    /* 327 */ "ItemCanTakeFocus",
    /* 328 */ "getTimeSinceLastDoubleClick",
    /* 329 */ "isServerListRefreshing",
    /* 330 */ "isRecipeNameValid",
    /* 331 */ "recipeExists",
    /* 332 */ "getfacebookoptionshelptext",
    /* 333 */ nullptr,
    /* 334 */ "isThereNewCobaltItems",
    /* 335 */ nullptr,
    /* 336 */ nullptr,
    /* 337 */ nullptr,
    /* 338 */ nullptr,
    /* 339 */ nullptr,
    /* 340 */ "showStoreNew",
    /* 341 */ "isUsingBots",
    /* 342 */ "isBotsAllowed",
    /* 343 */ "isColorBlind",
    /* 344 */ "botsConnectType",
    /* 345 */ "botsDifficulty",
    /* 346 */ "spectatingthird",
    /* 347 */ "getplayername",
    /* 348 */ "squad_showreport",
    /* 349 */ "getrankedplayerdatasplitscreen",
    /* 350 */ "getprivateplayerdatasplitscreen",
    /* 351 */ "getcoopplayerdatasplitscreen",
    /* 352 */ "getcommonplayerdatasplitscreen",
    /* 353 */ "getomnvar",
};

// An argument as an operand: a whole number as an integer, another number as a float, a string
// as its text (alive for the call); false for any other value.
bool ToOperand(lua_State* L, int index, Operand* out) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      const float f = LUI_ToFloatArg(L, index);
      const int32_t i = LUI_TruncToInt(f);
      if (static_cast<float>(i) == f) {
        out->type = UI_OPERAND_INT;
        out->intValue = i;
      } else {
        out->type = UI_OPERAND_FLOAT;
        out->floatValue = f;
      }
      return true;
    }
    case LUA_TSTRING:
      out->type = UI_OPERAND_STRING;
      out->string = lua_tostring(L, index);
      return true;
    default:
      return false;
  }
}

int LUI_Zel_LuaCall_UIExpression(lua_State* L) {
  const int op = LUI_TruncToInt(static_cast<float>(lua_tonumber(L, lua_upvalueindex(2))));
  const int argc = lua_gettop(L);
  if (argc < 1) return LUI_RaiseEmptyError(L);
  const int controller = lua_isnumber(L, 1) ? LUI_ToIntArg(L, 1) : CL_GetFirstActiveControllerIndex();
  const int localClient = CL_GetLocalClientForController(controller);

  OperandList lists[UI_EVALUATION_STACK_SIZE];
  OperandList* args = &lists[0];
  args->count = 0;
  for (int i = 2; i <= argc; i++) {
    Operand operand;
    if (!ToOperand(L, i, &operand)) continue;
    // The list has room for ten; more would write past it.
    if (args->count == UI_OPERAND_LIST_SIZE) return LUI_RaiseEmptyError(L);
    args->operands[args->count++] = operand;
  }
  OperandStack stack = {lists, 1, UI_EVALUATION_STACK_SIZE};
  OperatorStack operators = {};
  operators.operators[0] = op;
  operators.count = 1;
  Expression_RunOperator(localClient, nullptr, &operators, &stack);

  Operand result;
  OperandStack_PopValue(&stack, &result);
  switch (result.type) {
    case UI_OPERAND_INT:
      LUI_PushInt(L, result.intValue);
      return 1;
    case UI_OPERAND_FLOAT:
      LUI_PushFloat(L, result.floatValue);
      return 1;
    case UI_OPERAND_STRING:
      LUI_PushString(L, result.string);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void LUI_RegisterUIExpression(lua_State* L) {
  lua_newtable(L);
  for (int op = 0; op < UI_OPERATOR_COUNT; op++) {
    if (!kOperatorNames[op]) continue;
    lua_pushnumber(L, op);
    LUI_PushCClosure(L, LUI_Zel_LuaCall_UIExpression, 1);
    lua_setfield(L, -2, kOperatorNames[op]);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, "UIExpression");
}
