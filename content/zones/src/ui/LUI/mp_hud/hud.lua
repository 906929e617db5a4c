-- The match's HUD on the player's root, built when the engine sends "init_hud" (each time the
-- player's game becomes active, so an earlier HUD goes first): the match clock and the two
-- sides' scores at the top right, the ammunition in the clip and in reserve over the weapon's
-- name at the bottom right, the compass's map window with the player's arrow at the bottom left,
-- and the banner at the end of the match. The kill feed is the client game's own (its game
-- messages), so the HUD leaves it out. Every value comes from the game library or the HUD's
-- watched numbers; the texts change only when their values do. The scores are read from the
-- scoreboard rows.
-- No HUD is built while the HUD items are off ("hud_enable" false) or the setting "ui_matchHud"
-- is "0" (pictures of something else).
LUI.Hud = LUI.Hud or {}
local Hud = LUI.Hud
local M = getmetatable(LUI.UIElement).__index

local kClock = { 1.0, 0.82, 0.3 }
local kFriendly = { 0.35, 0.65, 1.0 }
local kEnemy = { 1.0, 0.4, 0.3 }
local kAmmo = { 1.0, 1.0, 1.0 }
local kWeapon = { 0.8, 0.82, 0.85 }
local kBanner = { 1.0, 0.82, 0.3 }

local kAlignCentre, kAlignRight = 2, 3

-- An element under the parent: anchored at its left or right edge (the offsets count from
-- that edge) and at its top or bottom edge.
local function placed(parent, fromRight, left, right, fromBottom, top, bottom)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setLeftRightInC(e, not fromRight, fromRight, left, right)
  M.setTopBottomInC(e, not fromBottom, fromBottom, top, bottom)
  return e
end

local function text(parent, colour, alignment, ...)
  local e = placed(parent, ...)
  M.setRGB(e, colour[1], colour[2], colour[3])
  if alignment then
    M.registerAnimationState(e, "aligned", { alignment = alignment })
    M.animateToStateInC(e, "aligned", 0)
  end
  M.setTextInC(e, "")
  M.setupUIText(e)
  return e
end

local function setText(e, value)
  if e.m_shown ~= value then
    e.m_shown = value
    M.setTextInC(e, value)
  end
end

-- A text that shows a watched number, as the format makes it, from the first value on.
local function watched(e, watch, format)
  M.setupUIIntWatch(e, watch)
  e.m_eventHandlers = e.m_eventHandlers or {}
  e.m_eventHandlers.int_watch_alert = function(self, event)
    setText(self, string.format(format, event.newValue))
  end
end

-- The two sides' scores from the scoreboard: with teams the player's team against the other;
-- without, the player's own score against the best other player's.
local function sideScores()
  local team = Game.GetPlayerTeam() or 0
  if team == 1 or team == 2 then
    return Game.GetTeamScore(team) or 0, Game.GetTeamScore(3 - team) or 0
  end
  if team ~= 0 then return Game.GetTeamScore(1) or 0, Game.GetTeamScore(2) or 0 end
  local me = Game.GetPlayerClientnum()
  local best = Game.GetPlayerScoreInfoAtRank(0, 1)
  if best and best.client == me then best = Game.GetPlayerScoreInfoAtRank(0, 2) end
  return Game.GetPlayerScore() or 0, best and best.score or 0
end

local function clockText(ms)
  local s = math.floor(math.max(ms, 0) / 1000)
  return string.format("%d:%02d", math.floor(s / 60), s % 60)
end

-- The score that ends the match, as the server's game type tells every player (0: none; also
-- where the omnvar table does not define it, whose read is an error).
local function scoreLimit()
  local ok, limit = pcall(Game.GetOmnvar, "ui_score_limit")
  return ok and limit or 0
end

-- The banner says once why the match ended; a reason learned after the plain "match ended"
-- (the intermission may reach the player a moment before his clock runs out) takes its place.
local function showBanner(hud, key)
  if hud.bannerKey and (hud.bannerKey ~= "EXE_MATCHENDED" or key == "EXE_MATCHENDED") then return end
  hud.bannerKey = key
  setText(hud.banner, Engine.Localize(key))
  M.setAlphaMultiplierInC(hud.banner, 1)
end

-- Once a frame: the clock counts down to the match's end, or, in a match without a time limit,
-- shows the time played; the banner comes up when the time runs out, or when a score reaches the
-- limit; the scores follow the scoreboard; the weapon's name follows the weapon in the player's
-- hands.
local function frame(hud)
  local left = Game.GetTimeLeft() or 0
  local now = Game.GetTime() or 0
  local timed = left + now ~= 0
  setText(hud.clock, clockText(timed and left or now))
  if timed and left <= 0 then showBanner(hud, "MP_TIME_LIMIT_REACHED") end
  local friendly, enemy = sideScores()
  setText(hud.friendly, tostring(friendly))
  setText(hud.enemy, tostring(enemy))
  local limit = scoreLimit()
  if limit > 0 and (friendly >= limit or enemy >= limit) then
    showBanner(hud, "MP_SCORE_LIMIT_REACHED")
  end
  setText(hud.weapon, Game.GetPlayerWeaponName() or "")
end

function Hud.build(root)
  Hud.remove(root)
  if Engine.GetDvarBool("hud_enable") == false or Engine.GetDvarString("ui_matchHud") == "0" then return end
  local hud = ConstructLUIElement()
  M.addElementToC(root, hud)
  M.setLeftRightInC(hud, true, true, 0, 0)
  M.setTopBottomInC(hud, true, true, 0, 0)
  root.m_hud = hud

  hud.clock = text(hud, kClock, kAlignRight, true, -260, -28, false, 24, 64)
  hud.friendly = text(hud, kFriendly, kAlignRight, true, -260, -28, false, 72, 108)
  hud.enemy = text(hud, kEnemy, kAlignRight, true, -260, -28, false, 112, 148)

  hud.clip = text(hud, kAmmo, kAlignRight, true, -300, -130, true, -110, -56)
  hud.stock = text(hud, kAmmo, nil, true, -122, -28, true, -100, -66)
  hud.weapon = text(hud, kWeapon, kAlignRight, true, -360, -28, true, -52, -24)
  watched(hud.clip, "ClipAmmoRight", "%d")
  watched(hud.stock, "StockAmmo", "/ %d")

  local compass = placed(hud, false, 28, 228, true, -228, -28)
  M.setupMinimap(compass, 0)
  local arrow = placed(hud, false, 28, 228, true, -228, -28)
  M.setupMinimapIcons(arrow, 0)

  hud.banner = text(hud, kBanner, kAlignCentre, false, 0, 0, false, 300, 360)
  M.setLeftRightInC(hud.banner, true, true, 0, 0)
  M.setAlphaMultiplierInC(hud.banner, 0)

  Hud.frame = function() frame(hud) end
  frame(hud)
end

function Hud.remove(root)
  if root.m_hud then
    M.removeElementInC(root, root.m_hud)
    root.m_hud = nil
  end
  Hud.frame = nil
end

local root = LUI.roots.UIRoot0
if root then
  root.m_eventHandlers.init_hud = function(self, event) Hud.build(self) end
  root.m_eventHandlers.close_hud = function(self, event) Hud.remove(self) end
  -- The match is over: the banner says so, and why when the score limit made it so.
  root.m_eventHandlers.intermission_began = function(self, event)
    local hud = self.m_hud
    if not hud then return end
    if Hud.frame then Hud.frame() end
    showBanner(hud, "EXE_MATCHENDED")
  end
  root.m_eventHandlers.process_events = function(self, event)
    if Hud.frame then Hud.frame() end
  end
  -- A UI started for a game already under way has missed its "init_hud".
  if not Engine.InFrontend() then Hud.build(root) end
end
