#!/usr/bin/env python3
"""Writes the project's player animation content: the five scripts, the player tree
"animtrees/multiplayer.atr", the animation sources they name and the block of common_mp.txt
that puts them in the zone. Run from anywhere; the output is committed.

Every move type and event has one item per player animation type (mp/playeranimtypes.txt) and a
default; running move types add strafing items, some weapon events an aiming item. Each
animation plays one of a few shared sources on the body's skeleton (src/war/generate.py): the
legs walking, running and sprinting, crouched, prone and crawling, a jump, a landing and four
falls to the ground; the torso's weapon moves (the shot's kick, the reload, the raise and the
drop) on the weapon's tag; a standing pose that leaves the legs to the legs animation; and the
aim and lean sets, which move nothing. The back bones are the bone controllers', so none moves
them."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))  # content/zones/src
ZONES = os.path.dirname(SRC)
sys.path.insert(0, os.path.join(SRC, "war"))

from q7shapes import Anim, euler, write as write_text  # noqa: E402
from generate import body_skeleton  # noqa: E402  (src/war/generate.py)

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
        names = [c.anim("pa_aim_%s_%d" % (t, d), "still", "stndrd_aim_%d" % d) for d in dirs]
        out.append("aimset aim_%s = %s" % (t, " ".join(names)))
    names = [c.anim("pa_aim_strafe_%d" % d, "still", "strafe_aim_%d" % d) for d in dirs]
    out.append("aimset aim_strafe = %s" % " ".join(names))
    out += ["", "lean_sets"]
    for kind in ("stand", "crouch"):
        out.append("leanset lean_%s = %s %s" % (kind, c.anim("pa_lean_%s_left" % kind, "still", "lean_left"),
                                               c.anim("pa_lean_%s_right" % kind, "still", "lean_right")))
    out += ["", "transition_movetypes"] + TRANSITIONS + ["", "sync_groups", "sg_stance", "sg_prone", "sg_run",
                                                          "sg_slide", ""]
    return out


def aim_option(t, i):
    return " aim aim_%s" % t if i < 24 else ""


def movetype_block(c, out, movetype):
    out.append("  " + movetype)
    out.append("  {")
    body = "BOTH" if movetype in IDLES or movetype in ("IDLELASTSTAND", "MANTLE", "LANDMED") else "LEGS"
    looping = MOVE_ROLES[movetype]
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
            left = c.anim("pa_turn_%s_left" % t, "stand_once", "legs")
            right = c.anim("pa_turn_%s_right" % t, "stand_once", "legs")
            commands = ["%s %s%s turns" % (body, a, options), "{", "  turnleft %s" % left, "  turnright %s" % right,
                        "}"]
        elif movetype == "IDLECR" and i < 24:
            tw = [c.anim("pa_twitch_%s_%d" % (t, k), "crouch_twitch", "legs") for k in (1, 2)]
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
    role = TRANSITION_ROLES[movetype]
    for t in c.types:
        c.item(out, "PLAYERANIMTYPE %s" % t, ["BOTH %s" % c.anim("pa_%s_%s" % (lower, t), role, "legs")])
    c.item(out, "default", ["BOTH %s" % c.anim("pa_%s_default" % lower, role, "legs")])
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
        source = EVENT_ROLES.get(e, "torso_still" if torso else "stand_short")
        if e == "DEATH":
            for t in c.types[:10]:
                for side in ("HIT_FRONT", "HIT_LEFT", "HIT_RIGHT", "HIT_BACK"):
                    c.item(out, "PLAYERANIMTYPE %s, HITDIRECTION %s" % (t, side),
                           ["BOTH %s" % c.anim("pa_death_%s_%s" % (t, side[4:].lower()), DEATH_ROLES[side], place)])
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
                extra = " local_melee_victim %s" % c.anim("pa_death_%s_victim" % t, "death_front", "legs")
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


# The body's poses, in the model's axes: a bone is turned about its own pivot from its bind pose
# and moved from its bind place. A hip turned by a negative pitch swings its leg forward, a knee
# turned by a positive pitch bends its shin back; the lower body bone carries the whole body (the
# pelvis is the bone controllers').
SKELETON = body_skeleton()


def pose(pelvis=(0.0, 0.0, 0.0), pelvis_turn=(0.0, 0.0, 0.0), hips=(0.0, 0.0), knees=(0.0, 0.0),
         hip_roll=(0.0, 0.0), weapon=None):
    """The legs: the lower body's offset and turn (pitch, yaw, roll), each hip's pitch (left,
    right) and roll, each knee's pitch; lying down, the weapon's tag turned (pitch, yaw, roll) to
    keep the gun level."""
    out = {}
    if weapon:
        out["tag_weapon_right"] = (euler(*weapon), None)
    return {"j_lowerbody": (euler(*pelvis_turn), pelvis),
            "j_hip_le": (euler(pitch=hips[0], roll=hip_roll[0]), None),
            "j_hip_ri": (euler(pitch=hips[1], roll=hip_roll[1]), None),
            "j_knee_le": (euler(pitch=knees[0]), None),
            "j_knee_ri": (euler(pitch=knees[1]), None), **out}


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def stride(swing, bend, bob, lean=0.0):
    """A walking cycle: the legs swing forward and back in turn, each knee bending while its leg
    swings forward, the pelvis dipping twice a cycle."""
    def at(t):
        a = 2 * math.pi * t
        return pose(pelvis=(0.0, 0.0, -bob * (1 + math.cos(2 * a)) / 2), pelvis_turn=(lean, 0.0, 0.0),
                    hips=(-lean - swing * math.sin(a), -lean + swing * math.sin(a)),
                    knees=(bend * max(0.0, math.cos(a)) + 5, bend * max(0.0, -math.cos(a)) + 5))
    return at


# Crouched: the pelvis down 16 and back 6, the thighs forward and the shins back down to the floor.
CROUCH_PELVIS = (-6.0, 0.0, -16.0)


def crouched(swing=0.0):
    def at(t):
        a = 2 * math.pi * t
        return pose(pelvis=CROUCH_PELVIS, hips=(-80 - swing * math.sin(a), -80 + swing * math.sin(a)),
                    knees=(100 + 0.6 * swing * math.sin(a), 100 - 0.6 * swing * math.sin(a)))
    return at


# Prone: the body laid face down along the view, the pelvis a hand above the floor.
def lying(sweep=0.0):
    def at(t):
        a = 2 * math.pi * t
        return pose(pelvis=(0.0, 0.0, -35.0), pelvis_turn=(90.0, 0.0, 0.0),
                    hip_roll=(sweep * math.sin(a), sweep * math.sin(a)), knees=(8.0, 8.0),
                    weapon=(-90.0, 0.0, 0.0))
    return at


def jump(t):
    k = smooth(t / 0.25) if t < 0.7 else 1.0 - 0.7 * smooth((t - 0.7) / 0.3)
    return pose(hips=(-40 * k, -30 * k), knees=(75 * k, 60 * k))


def land(t):
    k = smooth(t / 0.12) if t < 0.12 else 1.0 - smooth((t - 0.12) / 0.4)
    return pose(pelvis=(0.0, 0.0, -6.0 * k), hips=(-25 * k, -25 * k), knees=(40 * k, 40 * k))


def fall(pitch, roll, push):
    """A death: the body topples over its feet onto the floor in the first half of the animation,
    knees giving way, and lies there. pitch and roll give the way it falls (-90 pitch on its back),
    push the pelvis's slide that way."""
    def at(t):
        u = min(1.0, t / 0.55)
        a = math.radians(90.0) * u * u
        s, c = math.sin(a), math.cos(a)
        knee = 45 * math.sin(math.pi * min(1.0, t / 0.7)) + 10 * u
        return pose(pelvis=(push[0] * s, push[1] * s, -35.0 * (1 - c)),
                    pelvis_turn=(pitch * u * u, 0.0, roll * u * u), hips=(-20 * u, -10 * u), knees=(knee, knee * 0.7))
    return at


# The torso's weapon moves, on the weapon's tag (the gun in the right hand).
def weapon(back=0.0, down=0.0, pitch=0.0, roll=0.0):
    return {"tag_weapon_right": (euler(pitch=pitch, roll=roll), (-back, 0.0, -down))}


def kick(t):
    k = t / 0.1 if t < 0.1 else 1.0 - smooth((t - 0.1) / 0.5)
    return weapon(back=1.5 * k, down=-0.3 * k, pitch=-6 * k)


def reload(t):
    k = smooth(t / 0.15) if t < 0.85 else smooth((1.0 - t) / 0.15)
    return weapon(back=2.0 * k, down=5.0 * k, pitch=20 * k, roll=-40 * k)


def lowered(k):
    return weapon(back=1.0 * k, down=6.0 * k, pitch=55 * k)


STILL_WEAPON = weapon()
# Standing, the legs left as they are (the legs animation's, else the bind pose): the head only.
STANDING = {"j_head": (euler(), None)}

# name -> (frames at 30 a second, looping, the pose at t from 0 to 1, or a constant pose, or
# None for an animation that moves no bone)
ROLES = {
    "stand": (30, True, STANDING),
    "stand_once": (30, False, STANDING),
    "stand_short": (15, False, STANDING),
    "still": (30, False, None),
    "walk": (30, True, stride(24, 35, 1.0)),
    "run": (20, True, stride(38, 70, 1.6, lean=8)),
    "sprint": (16, True, stride(46, 90, 2.0, lean=14)),
    "crouch": (30, True, crouched()),
    "crouch_once": (30, False, crouched()),
    "crouch_twitch": (45, False, crouched()),
    "crouch_walk": (30, True, crouched(14)),
    "prone": (30, True, lying()),
    "prone_once": (30, False, lying()),
    "prone_crawl": (30, True, lying(12)),
    "jump": (15, False, jump),
    "land": (30, False, land),
    "death_back": (45, False, fall(-90, 0, (-20, 0))),
    "death_front": (45, False, fall(90, 0, (20, 0))),
    "death_left": (45, False, fall(0, -90, (0, 20))),
    "death_right": (45, False, fall(0, 90, (0, -20))),
    "fire": (15, False, kick),
    "reload": (45, False, reload),
    "raise": (15, False, lambda t: lowered(1.0 - smooth(t))),
    "drop": (15, False, lambda t: lowered(smooth(t))),
    "torso_still": (15, False, STILL_WEAPON),
}

MOVE_ROLES = {
    "IDLE": "stand", "IDLECR": "crouch", "IDLEPRONE": "prone", "WALK": "walk", "WALKBK": "walk",
    "WALKCR": "crouch_walk", "WALKCRBK": "crouch_walk", "WALKPRONE": "prone_crawl", "WALKPRONEBK": "prone_crawl",
    "RUN": "run", "RUNBK": "run", "RUNCR": "crouch_walk", "RUNCRBK": "crouch_walk", "CLIMBUP": "stand",
    "CLIMBDOWN": "stand", "SPRINT": "sprint", "MANTLE": "stand_once", "IDLELASTSTAND": "crouch",
    "CRAWLLASTSTAND": "prone_crawl", "CRAWLLASTSTANDBK": "prone_crawl", "LANDMED": "land", "SLIDE_MOVE": "crouch",
}
# A transition plays the pose it ends in.
TRANSITION_ROLES = {
    "STAND_TO_CROUCH": "crouch_once", "CROUCH_TO_STAND": "stand_once", "STAND_TO_PRONE": "prone_once",
    "PRONE_TO_STAND": "stand_once", "CROUCH_TO_PRONE": "prone_once", "PRONE_TO_CROUCH": "crouch_once",
    "RUN_TO_STOP": "stand_once", "SPRINT_TO_STOP": "stand_once", "START_RUN": "stand_once",
    "START_SPRINT": "stand_once", "SLIDE_IN": "crouch_once", "SLIDE_OUT": "crouch_once",
}
EVENT_ROLES = {
    "DEATH": "death_back", "JUMP": "jump", "JUMPBK": "jump", "LAND": "land", "FIREWEAPON": "fire",
    "RELOAD": "reload", "RAISEWEAPON": "raise", "DROPWEAPON": "drop",
}
# Hit in the front the body falls on its back; in the back, on its face; on a side, away from it.
DEATH_ROLES = {"HIT_FRONT": "death_back", "HIT_BACK": "death_front", "HIT_LEFT": "death_right",
               "HIT_RIGHT": "death_left"}


def source(role):
    frames, looping, shape = ROLES[role]
    anim = Anim(frames, 30.0, looping)
    if shape is None:
        return anim.source()
    turn = SKELETON.local_turn
    move = SKELETON.local_offset
    if isinstance(shape, dict):
        for bone, (rot, trans) in shape.items():
            anim.rotation(bone, turn(bone, rot))
            if trans is not None:
                anim.translation(bone, move(bone, trans))
        return anim.source()
    step = 1 if frames <= 16 else 3
    times = list(range(0, frames, step)) + [frames]
    poses = [(f, shape(f / frames)) for f in times]
    for bone in poses[0][1]:
        anim.rotation(bone, [(f, turn(bone, p[bone][0])) for f, p in poses])
        if poses[0][1][bone][1] is not None:
            anim.translation(bone, [(f, move(bone, p[bone][1])) for f, p in poses])
    return anim.source()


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
    for role in sorted(set(c.source.values())):
        write_text(os.path.join(SRC, "anim", "pa_%s.json" % role), source(role))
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
