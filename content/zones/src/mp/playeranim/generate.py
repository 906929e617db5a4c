#!/usr/bin/env python3
"""Writes the project's player animation content: the five scripts, the player tree
"animtrees/multiplayer.atr", the animation sources they name and the block of common_mp.txt
that puts them in the zone. Run from anywhere; the output is committed.

Every move type and event has one item per player animation type (mp/playeranimtypes.txt) and a
default; running move types add strafing items, some weapon events an aiming item. Lengths
come from five shared animation sources (0.5 s, 1 s and 1.5 s, looping or not), each turning the
body's left hip and back again."""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))  # content/zones/src
ZONES = os.path.dirname(SRC)

FIXED_MOVETYPES = ["IDLE", "IDLECR", "IDLEPRONE", "WALK", "WALKBK", "WALKCR", "WALKCRBK", "WALKPRONE",
                   "WALKPRONEBK", "RUN", "RUNBK", "RUNCR", "RUNCRBK", "CLIMBUP", "CLIMBDOWN", "SPRINT", "MANTLE",
                   "IDLELASTSTAND", "CRAWLLASTSTAND", "CRAWLLASTSTANDBK", "LANDMED", "SLIDE_MOVE"]
TRANSITIONS = ["STAND_TO_CROUCH", "CROUCH_TO_STAND", "STAND_TO_PRONE", "PRONE_TO_STAND", "CROUCH_TO_PRONE",
               "PRONE_TO_CROUCH", "RUN_TO_STOP", "SPRINT_TO_STOP", "START_RUN", "START_SPRINT", "SLIDE_IN",
               "SLIDE_OUT"]
EVENTS = ["DEATH", "FIREWEAPON", "JUMP", "JUMPBK", "LAND", "DROPWEAPON", "RAISEWEAPON", "CLIMBMOUNT",
          "CLIMBDISMOUNT", "RELOAD", "MELEEATTACK", "KNIFE_MELEE", "KNIFE_MELEE_CHARGE", "KNIFE_MELEE_CHARGE_HIGH",
          "KNIFE_MELEE_CHARGE_LOW", "SHELLSHOCK", "STUNNED", "ROCKET_CORPSE", "FLINCH", "PREPARE_GRENADE",
          "PREPARE_GRENADE_THROWBACK", "PREPARE_THROWINGKNIFE", "THROW_GRENADE", "THROWBACK_GRENADE",
          "THROW_THROWINGKNIFE", "DETONATE", "PULLOUT_TROPHYSYSTEM", "KILLSTREAK_ACTIVATION"]
TORSO_EVENTS = {"FIREWEAPON", "DROPWEAPON", "RAISEWEAPON", "RELOAD", "MELEEATTACK", "PREPARE_GRENADE",
                "PREPARE_GRENADE_THROWBACK", "PREPARE_THROWINGKNIFE", "THROW_GRENADE", "THROWBACK_GRENADE",
                "THROW_THROWINGKNIFE", "DETONATE", "PULLOUT_TROPHYSYSTEM", "KILLSTREAK_ACTIVATION"}
AIMING_EVENTS = ["FIREWEAPON", "RELOAD", "RAISEWEAPON", "DROPWEAPON"]
STRAFING_MOVETYPES = ["WALK", "WALKCR", "RUN", "RUNCR", "SPRINT", "WALKBK"]
IDLES = ["IDLE", "IDLECR", "IDLEPRONE"]
SWING = 20.0  # degrees the left hip turns in every animation
HIP_OFFSET = (0.0, 4.0, -2.0)  # from the pelvis, as the body model places it
SOURCES = {"loop_1": (30, 30.0, True), "loop_05": (15, 30.0, True), "once_1": (30, 30.0, False),
           "once_15": (45, 30.0, False), "once_05": (15, 30.0, False)}  # frames, frames per second, looping


def anim_types():
    with open(os.path.join(SRC, "mp", "playeranimtypes.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("//")]


class Content:
    def __init__(self):
        self.types = anim_types()
        self.source = {}  # animation -> source
        self.place = {}  # animation -> tree block
        self.items = 0

    def anim(self, name, source, place):
        assert len(name) <= 44, name
        if name not in self.source:
            self.source[name] = source
            self.place[name] = place
        return name

    def item(self, out, conditions, commands):
        self.items += 1
        out.append("    " + conditions)
        out.append("    {")
        out.extend("      " + c for c in commands)
        out.append("    }")


def defines(c):
    out = ["// The player's animation defines, aim and lean sets, transition move types and sync groups.",
           "defines", "set MOVETYPE moving = WALK AND WALKCR AND RUN AND RUNCR AND SPRINT",
           "set MOVETYPE backwards = WALKBK AND WALKCRBK AND RUNBK AND RUNCRBK AND WALKPRONEBK",
           "set MOVETYPE idling = IDLE AND IDLECR AND IDLEPRONE", "set MOVETYPE prone = IDLEPRONE AND WALKPRONE AND WALKPRONEBK",
           "set WEAPONCLASS longguns = RIFLE AND SNIPER AND MG AND SMG AND SPREAD",
           "set WEAPONCLASS sidearms = PISTOL AND THROWINGKNIFE", "", "aim_sets"]
    dirs = [1, 2, 3, 4, 6, 7, 8, 9]
    for t in c.types[:24]:
        names = [c.anim("pa_aim_%s_%d" % (t, d), "once_1", "stndrd_aim_%d" % d) for d in dirs]
        out.append("aimset aim_%s = %s" % (t, " ".join(names)))
    names = [c.anim("pa_aim_strafe_%d" % d, "once_1", "strafe_aim_%d" % d) for d in dirs]
    out.append("aimset aim_strafe = %s" % " ".join(names))
    out += ["", "lean_sets"]
    for kind in ("stand", "crouch"):
        out.append("leanset lean_%s = %s %s" % (kind, c.anim("pa_lean_%s_left" % kind, "once_1", "lean_left"),
                                               c.anim("pa_lean_%s_right" % kind, "once_1", "lean_right")))
    out += ["", "transition_movetypes"] + TRANSITIONS + ["", "sync_groups", "sg_stance", "sg_prone", "sg_run",
                                                          "sg_slide", ""]
    return out


def aim_option(t, i):
    return " aim aim_%s" % t if i < 24 else ""


def movetype_block(c, out, movetype):
    out.append("  " + movetype)
    out.append("  {")
    body = "BOTH" if movetype in IDLES or movetype in ("IDLELASTSTAND", "MANTLE", "LANDMED") else "LEGS"
    looping = "once_1" if movetype in ("MANTLE", "LANDMED") else "loop_1"
    lower = movetype.lower()
    if movetype in STRAFING_MOVETYPES:
        for i, t in enumerate(c.types[:20]):
            for side in ("LEFT", "RIGHT"):
                a = c.anim("pa_%s_%s_%s" % (lower, t, side.lower()), looping, "legs")
                c.item(out, "PLAYERANIMTYPE %s, STRAFING %s" % (t, side), ["%s %s aim aim_strafe" % (body, a)])
    for i, t in enumerate(c.types):
        a = c.anim("pa_%s_%s" % (lower, t), looping, "legs")
        options = aim_option(t, i)
        commands = ["%s %s%s" % (body, a, options)]
        if movetype == "IDLE" and i < 24:
            left = c.anim("pa_turn_%s_left" % t, "once_1", "legs")
            right = c.anim("pa_turn_%s_right" % t, "once_1", "legs")
            commands = ["%s %s%s turns" % (body, a, options), "{", "  turnleft %s" % left, "  turnright %s" % right,
                        "}"]
        elif movetype == "IDLECR" and i < 24:
            tw = [c.anim("pa_twitch_%s_%d" % (t, k), "once_15", "legs") for k in (1, 2)]
            commands = ["%s %s%s twitches" % (body, a, options), "{"] + ["  " + x for x in tw] + ["}"]
        c.item(out, "PLAYERANIMTYPE %s" % t, commands)
    c.item(out, "default", ["%s %s" % (body, c.anim("pa_%s_default" % lower, looping, "legs"))])
    out.append("  }")


TRANSITION_RULES = {
    "STAND_TO_CROUCH": ("sync sg_stance, interrupt_torso", "movetype IDLE, WALK", "goto CROUCH_TO_STAND"),
    "CROUCH_TO_STAND": ("sync sg_stance, interrupt_torso", "movetype IDLECR, WALKCR", "goto STAND_TO_CROUCH"),
    "STAND_TO_PRONE": ("sync sg_prone, prone_transition", "movetype IDLE", "goto PRONE_TO_STAND"),
    "PRONE_TO_STAND": ("sync sg_prone, prone_transition", "movetype IDLEPRONE", "goto STAND_TO_PRONE"),
    "CROUCH_TO_PRONE": ("prone_transition", "movetype IDLECR", "goto PRONE_TO_CROUCH"),
    "PRONE_TO_CROUCH": ("prone_transition", "movetype IDLEPRONE", "goto CROUCH_TO_PRONE"),
    "RUN_TO_STOP": ("choose_once", "movetype RUN, SPRINT", "exit"),
    "SPRINT_TO_STOP": ("choose_once no_pitch_aiming", "movetype SPRINT", "exit"),
    "START_RUN": ("sync sg_run", "movetype not_strafing RUN", "exit"),
    "START_SPRINT": ("sync sg_run, no_pitch_aiming", "movetype SPRINT", "ignore"),
    "SLIDE_IN": ("sync sg_slide", "anim_change", "goto SLIDE_OUT"),
    "SLIDE_OUT": ("sync sg_slide", "movetype SLIDE_MOVE", "ignore"),
}


def transition_block(c, out, movetype):
    options, trigger, action = TRANSITION_RULES[movetype]
    out.append("  %s %s" % (movetype, options))
    out.append("  {")
    out += ["    transitions", "    {", "      " + trigger, "      {", "        " + action, "      }",
            "      anim_complete", "      {", "        exit", "      }", "    }"]
    lower = movetype.lower()
    for t in c.types:
        c.item(out, "PLAYERANIMTYPE %s" % t, ["BOTH %s" % c.anim("pa_%s_%s" % (lower, t), "once_1", "legs")])
    c.item(out, "default", ["BOTH %s" % c.anim("pa_%s_default" % lower, "once_1", "legs")])
    out.append("  }")


def states(c, movetypes, title):
    out = ["// %s" % title, "animations", "state COMBAT", "{"]
    for m in movetypes:
        if m in TRANSITIONS:
            transition_block(c, out, m)
        else:
            movetype_block(c, out, m)
    out.append("}")
    return out


def events(c):
    out = ["// The player's animation events.", "events"]
    for e in EVENTS:
        lower = e.lower()
        out.append(e + (" sync sg_stance" if e == "LAND" else ""))
        out.append("{")
        torso = e in TORSO_EVENTS
        body = "TORSO" if torso else "BOTH"
        place = "torso" if torso else "legs"
        source = "once_15" if e in ("DEATH", "RELOAD") else "once_05"
        if e == "LAND":
            source = "once_1"
        if e == "DEATH":
            for t in c.types[:10]:
                for side in ("HIT_FRONT", "HIT_LEFT", "HIT_RIGHT", "HIT_BACK"):
                    c.item(out, "PLAYERANIMTYPE %s, HITDIRECTION %s" % (t, side),
                           ["BOTH %s" % c.anim("pa_death_%s_%s" % (t, side[4:].lower()), source, place)])
        elif e == "FLINCH":
            for t in c.types:
                c.item(out, "PLAYERANIMTYPE %s, HITLOCATION HIT_HEAD" % t,
                       ["BOTH %s" % c.anim("pa_flinch_%s_head" % t, source, place)])
        elif e == "SHELLSHOCK":
            c.item(out, "CROUCHING", ["BOTH %s" % c.anim("pa_shellshock_crouched", source, place)])
        if e in AIMING_EVENTS:
            # Aiming plays the type's own animation: the animations played stay below the
            # toggle bit of an animation value (2048).
            for t in c.types[:25 if e != "DROPWEAPON" else 23]:
                c.item(out, "PLAYERANIMTYPE %s, WEAPON_POSITION ADS" % t,
                       ["%s %s" % (body, c.anim("pa_%s_%s" % (lower, t), source, place))])
        for t in c.types:
            a = c.anim("pa_%s_%s" % (lower, t), source, place)
            extra = ""
            if e == "DEATH":
                extra = " local_melee_victim %s" % c.anim("pa_death_%s_victim" % t, "once_15", "legs")
            elif e.startswith("KNIFE_MELEE") and t == "knife":
                extra = " knife_in_right_hand"
            elif e == "FIREWEAPON" and t in ("sniper", "rocketlauncher"):
                extra = " play_at_server_time"
            c.item(out, "PLAYERANIMTYPE %s" % t, ["%s %s%s" % (body, a, extra)])
        c.item(out, "default", ["%s %s" % (body, c.anim("pa_%s_default" % lower, source, place))])
        out.append("}")
    return out


def tree(c):
    blocks = {}
    for name, place in c.place.items():
        blocks.setdefault(place, []).append(name)
    out = []

    def block(name, children):
        out.append(name)
        out.append("{")
        out.extend("  " + x for x in children)
        out.append("}")

    # The script VM numbers a tree file's entries from its end: the sets come first in the file
    # and the played animations last, so that those get the entries below 2048 that an
    # animation value can carry beside its toggle bit.
    for root in ("stndrd_aim", "strafe_aim"):
        out.append(root)
        out.append("{")
        for d in (1, 2, 3, 4, 6, 7, 8, 9):
            node = "%s_%d" % (root, d)
            out.append("  " + node)
            out.append("  {")
            out.extend("    " + x for x in blocks[node])
            out.append("  }")
        out.append("}")
    out += ["lean", "{"]
    for side in ("lean_left", "lean_right"):
        out += ["  " + side, "  {"] + ["    " + x for x in blocks[side]] + ["  }"]
    out.append("}")
    block("legs", blocks["legs"])
    block("torso", blocks["torso"])
    return out


def source(frames, rate, looping):
    """An animation of the body's left hip (the back bones are the controllers'): it turns about z
    by SWING degrees at mid-length and back (a keyed yaw-only rotation of three keys), its
    translation the body's own (a constant)."""
    half = math.radians(SWING) / 2
    z, w = round(math.sin(half) * 32767), round(math.cos(half) * 32767)
    fields = [
        '"14": {"u16": %d}' % frames,
        '"16": {"u8": %d}' % (1 if looping else 0),
        '"18": {"u8": 1}',  # one keyed yaw-only rotation
        '"24": {"u8": 1}',  # one constant translation
        '"48": {"f32": [%g, %.9g]}' % (rate, rate / frames),
        '"56": ["j_hip_le"]',
        '"64": {"u8": [0, %d, %d, 0]}' % (frames // 2, frames),  # the frame table, the translation's bone
        '"72": {"u16": [2]}',  # the rotation's last key
        '"80": {"f32": [%g, %g, %g]}' % HIP_OFFSET,
        '"88": {"i16": [0, 32767, %d, %d, 0, 32767]}' % (z, w),
    ]
    return "{" + ", ".join(fields) + "}"


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    c = Content()
    files = {
        "playeranim_mp_defines_ng": defines(c),
        "playeranim_mp_states_0_ng": states(c, FIXED_MOVETYPES[:10], "Standing and crouched movement."),
        "playeranim_mp_states_1_ng": states(c, FIXED_MOVETYPES[10:], "Running, climbing and last stand."),
        "playeranim_mp_states_2_ng": states(c, TRANSITIONS, "Stance and speed transitions."),
        "playeranim_mp_events_ng": events(c),
    }
    for name, lines in files.items():
        write(os.path.join(HERE, name + ".script"), lines)
    os.makedirs(os.path.join(SRC, "animtrees"), exist_ok=True)
    write(os.path.join(SRC, "animtrees", "multiplayer.atr"), tree(c))
    os.makedirs(os.path.join(SRC, "anim"), exist_ok=True)
    for name, (frames, rate, looping) in SOURCES.items():
        write(os.path.join(SRC, "anim", "pa_%s.json" % name), [source(frames, rate, looping)])
    block = ["# player animations: written by src/mp/playeranim/generate.py"]
    for name in files:
        block.append("rawfile mp/%s.script src/mp/playeranim/%s.script" % (name, name))
    block.append("rawfile animtrees/multiplayer.atr src/animtrees/multiplayer.atr")
    block += ["xanim %s src/anim/pa_%s.json" % (n, s) for n, s in sorted(c.source.items())]
    block.append("# end of player animations")
    manifest = os.path.join(ZONES, "common_mp.txt")
    with open(manifest) as f:
        lines = f.read().splitlines()
    if block[0] in lines:
        start = lines.index(block[0])
        end = lines.index(block[-1])
        lines[start:end + 1] = block
    else:
        lines += block
    write(manifest, lines)
    nodes = 1 + 23 + len(c.source)
    assert nodes <= 2395, nodes
    assert c.items == 1950, c.items
    print("items %d, animations %d, tree nodes %d" % (c.items, len(c.source), nodes))


if __name__ == "__main__":
    main()
