-- Transitions on a fake clock. Each case gets a fresh element E (never updated) with states
-- A { alpha = 0 }, B { alpha = 1 } and Far { left = 100, right = 200 }; Events lists the
-- completions its handlers saw as "name/interrupted/lateness". expect(got, want, what) records a
-- mismatch; Advance(e, realMs, gameMs) runs one frame of an element (marking it visited).
local function at(ms, ease_in, ease_out)
  local e = New()
  M.animateToStateInC(e, "A", 0)
  Advance(e, 0, 0)
  M.animateToStateInC(e, "B", 1000, ease_in, ease_out)
  Advance(e, ms, 0)
  return Props(e).alpha
end

return {
  { name = "both eases shape the whole curve", run = function()
      expect(at(250, true, true), 0.1464466, "t(250)")
      expect(at(750, true, true), 0.8535534, "t(750)")
      expect(at(500, true, true), 0.5, "t(500)")
    end },
  { name = "ease in shapes only the first half", run = function()
      expect(at(750, true, false), 0.75, "t(750)")
      expect(at(250, true, false), 0.1464466, "t(250)")
      expect(at(250, false, false), 0.25, "no ease t(250)")
      expect(at(250, false, true), 0.25, "ease out t(250)")
    end },
  { name = "duration 0 before the first update completes at once", run = function()
      M.animateToStateInC(E, "B", 0)
      expect(table.concat(Events, ","), "transition_complete_B/nil/0", "events")
      expect(Props(E).alpha, 1, "alpha")
      expect(Props(E).animating, false, "animating")
      expect(M.getAnimationStateName(E), "B", "name")
    end },
  { name = "duration 0 on an element on screen completes in the next frame", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "B", 0)
      expect(#Events, 0, "no event before the frame")
      Advance(E, 16, 0)
      expect(table.concat(Events, ","), "transition_complete_B/nil/0", "events")
    end },
  { name = "a frame past the end reports its lateness", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "B", 100)
      Advance(E, 60, 0)
      expect(M.animationTimeLeftInC(E), 40, "time left")
      Advance(E, 70, 0)
      expect(table.concat(Events, ","), "transition_complete_B/nil/30", "events")
      expect(M.animationTimeLeftInC(E), 0, "time left after")
    end },
  { name = "a new target applies the old one and reports it interrupted", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "Far", 1000)
      Advance(E, 400, 0)
      M.animateToStateInC(E, "B", 1000)
      expect(table.concat(Events, ","), "transition_complete_Far/true/-600", "events")
      local p = Props(E)
      expect(p.left, 100, "left applied")
      expect(p.right, 200, "right applied")
      expect(M.getAnimationStateName(E), "B", "heading for")
      Advance(E, 500, 0)
      expect(Props(E).alpha, 1, "alpha: the element's 1 to B's 1")
      expect(Props(E).left, 100, "B sets no offsets: left stays")
    end },
  { name = "the same target restarts without an event; only-if-new leaves it", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "A", 100)
      Advance(E, 50, 0)
      M.animateToStateInC(E, "A", 100, nil, nil, true)
      expect(M.animationTimeLeftInC(E), 50, "only if new")
      M.animateToStateInC(E, "A", 100)
      expect(#Events, 0, "no event")
      expect(M.animationTimeLeftInC(E), 100, "restarted")
      expect(Props(E).alpha, 0, "from A's end values")
    end },
  { name = "a property only the target sets jumps the first time and blends later", run = function()
      M.registerAnimationState(E, "Tilt", { xRot = 90 })
      M.registerAnimationState(E, "Flat", { xRot = 0 })
      Advance(E, 16, 0)
      M.animateToStateInC(E, "Tilt", 100)
      Advance(E, 50, 0)
      expect(Props(E).xRot, 0, "first transition: no blend")
      Advance(E, 50, 0)
      expect(Props(E).xRot, 90, "jumps at the end")
      M.animateToStateInC(E, "Flat", 100)
      Advance(E, 50, 0)
      expect(Props(E).xRot, 45, "second transition blends")
    end },
  { name = "handler keys are cut to 63 characters", run = function()
      local long = string.rep("n", 50)
      local key = ("transition_complete_" .. long):sub(1, 63)
      M.registerAnimationState(E, long, { alpha = 0.5 })
      E.m_eventHandlers[key] = function(self, event) Events[#Events + 1] = event.name end
      M.animateToStateInC(E, long, 0)
      expect(Events[#Events], key, "the cut key")
    end },
  { name = "an unknown state cuts what runs and starts nothing", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "Far", 1000)
      M.animateToStateInC(E, "Nowhere", 1000)
      expect(table.concat(Events, ","), "transition_complete_Far/true/-1000", "events")
      expect(Props(E).animating, false, "idle")
      expect(Props(E).left, 100, "the cut applied")
    end },
  { name = "a negative duration raises after the cut", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "Far", 1000)
      local ok, err = pcall(M.animateToStateInC, E, "B", -5)
      expect(ok, false, "raised")
      expect(err, "", "empty error")
      expect(table.concat(Events, ","), "transition_complete_Far/true/-1000", "events")
      expect(Props(E).animating, false, "idle")
    end },
  { name = "a completion handler may start the next transition", run = function()
      E.m_eventHandlers.transition_complete_A = function(self, event)
        Events[#Events + 1] = "A"
        M.animateToStateInC(self, "Far", 50)
      end
      Advance(E, 16, 0)
      M.animateToStateInC(E, "A", 10)
      Advance(E, 10, 0)
      expect(M.getAnimationStateName(E), "Far", "chained")
      expect(M.animationTimeLeftInC(E), 50, "from the handler")
      -- Cutting Far now runs its handler, which may start another one that is cut in turn.
      E.m_eventHandlers.transition_complete_Far = function(self)
        Events[#Events + 1] = "Far"
        M.animateToStateInC(self, "A", 50)
      end
      E.m_eventHandlers.transition_complete_A = function() Events[#Events + 1] = "A2" end
      M.animateToStateInC(E, "B", 20)
      expect(table.concat(Events, ","), "A,Far,A2", "events")
      expect(M.getAnimationStateName(E), "B", "finally B")
    end },
  { name = "a state re-registered while heading for it keeps the copy", run = function()
      Advance(E, 16, 0)
      M.animateToStateInC(E, "B", 100)
      M.registerAnimationState(E, "B", { alpha = 0.25 })
      Advance(E, 100, 0)
      expect(Props(E).alpha, 1, "the old B")
      expect(M.getAnimationStateInC(E, "B").left, 0, "the new one registered")
    end },
  { name = "cancelling freezes the element and reports it", run = function()
      Advance(E, 16, 0)
      SetRect(E, 10, 20, 30, 60)
      M.animateToStateInC(E, "Far", 100)
      M.cancelAnimateToState(E)
      expect(table.concat(Events, ","), "transition_complete_Far/true/-100", "events")
      local p = Props(E)
      expect(p.left, 10, "left from the origin")
      expect(p.bottom, 60, "bottom from the origin")
      expect(p.animating, false, "idle")
      expect(M.animationTimeLeftInC(E), 0, "time left")
      expect(M.getAnimationStateName(E), "Far", "last name")
    end },
  { name = "no handler: silent, the name still recorded", run = function()
      E.m_eventHandlers.transition_complete_B = nil
      M.animateToStateInC(E, "B", 0)
      expect(#Events, 0, "no event")
      expect(M.getAnimationStateName(E), "B", "last name")
    end },
  { name = "game time does not move while the game delta is 0", run = function()
      M.setUseGameTime(E, true)
      Advance(E, 16, 0)
      M.animateToStateInC(E, "B", 100)
      Advance(E, 50, 0)
      expect(M.animationTimeLeftInC(E), 100, "frozen")
      Advance(E, 50, 30)
      expect(M.animationTimeLeftInC(E), 70, "the game's 30 ms")
    end },
  { name = "numbers name states as their text", run = function()
      M.registerAnimationState(E, 7, { alpha = 0.5 })
      expect(M.hasAnimationStateInC(E, "7"), true, "found by text")
      M.animateToStateInC(E, "7", 0)
      expect(M.getAnimationStateName(E), "7", "a string")
      expect(Props(E).alpha, 0.5, "applied")
    end },
  { name = "the state table and its absence", run = function()
      local s = M.getAnimationStateInC(E, "Far")
      expect(s.left, 100, "left")
      expect(s.leftAnchor, false, "anchor")
      expect(next(M.getAnimationStateInC(E, "Nowhere")), nil, "empty")
      expect(M.hasAnimationStateInC(E, "Nowhere"), false, "absent")
      expect(M.getAnimationStateName(New()), nil, "never animated")
    end },
  { name = "the cached event table serves every completion, its fields rewritten", run = function()
      local cached = {}
      LUI.CachedEvents.transition_complete = cached
      local seen = {}
      local function record(self, event)
        seen[#seen + 1] = (event == cached and "cached" or "fresh") .. "/" .. tostring(event.interrupted)
      end
      E.m_eventHandlers.transition_complete_Far = record
      E.m_eventHandlers.transition_complete_B = record
      Advance(E, 16, 0)
      M.animateToStateInC(E, "Far", 100)
      M.animateToStateInC(E, "B", 0)
      Advance(E, 16, 0)
      LUI.CachedEvents.transition_complete = nil
      expect(table.concat(seen, ","), "cached/true,cached/nil", "events")
      expect(cached.name, "transition_complete_B", "name")
    end },
}
