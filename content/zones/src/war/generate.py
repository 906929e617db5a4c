#!/usr/bin/env python3
"""Writes the war match's models and the rifle's view animations: the first-person arms
"q7_viewarms", the rifle "q7_rifle" (the gun of the view and of the world), the players' body
"q7_body_mp" (their skinned surfaces and records) and the rifle's view-model animations. Run from
anywhere; the output is committed. The player animations are written by
src/mp/playeranim/generate.py, on the body's skeleton below."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from q7shapes import (Anim, Mesh, Skeleton, euler, model_record, quat_from_axes, quat_mul,  # noqa: E402
                      sample_keys, write)

SRC = os.path.dirname(HERE)  # content/zones/src
MODELS = os.path.join(SRC, "models")
ANIMS = os.path.join(SRC, "anim")
MATERIAL = "q7_war_model"

STEEL = (46, 48, 54)
STEEL_LIGHT = (74, 78, 86)
POLYMER = (30, 30, 32)
WOOD = (96, 64, 38)
GLOVE = (34, 30, 26)
SLEEVE = (78, 86, 52)
SKIN = (196, 150, 118)

# The rifle in its own frame: its grip at the origin, the barrel along x, the muzzle at TAG_FLASH.
TAG_FLASH = (30.0, 0.0, 2.0)
# Where the arms hold the rifle: their "tag_weapon", ahead of the eye, right and down.
TAG_WEAPON = (21.0, -7.0, -7.5)


def rifle():
    skel = Skeleton()
    skel.bone("tag_origin")
    skel.bone("tag_flash", "tag_origin", TAG_FLASH)
    m = Mesh(skel)
    # Barrel, receiver, magazine, grip, stock, sight.
    m.box((10, -0.55, 1.45), (30, 0.55, 2.55), STEEL, "tag_origin")
    m.box((14, -0.9, 0.6), (22, 0.9, 2.9), STEEL_LIGHT, "tag_origin")
    m.box((-4, -1.1, -0.6), (11, 1.1, 3.2), STEEL, "tag_origin")
    m.box((4, -0.8, -7.5), (7.5, 0.8, -0.6), POLYMER, "tag_origin", (euler(pitch=-12), (0, 0, 0)))
    m.box((-1.5, -0.8, -5.5), (1.2, 0.8, -0.6), POLYMER, "tag_origin", (euler(pitch=-18), (0, 0, 0)))
    m.box((-11, -1.0, -2.6), (-4, 1.0, 2.2), WOOD, "tag_origin")
    m.box((2, -0.35, 3.2), (6, 0.35, 4.4), STEEL_LIGHT, "tag_origin")
    m.box((24, -0.25, 2.55), (25, 0.25, 3.8), STEEL_LIGHT, "tag_origin")
    return skel, m


def viewarms():
    skel = Skeleton()
    skel.bone("tag_origin")
    skel.bone("tag_weapon", "tag_origin", TAG_WEAPON)
    skel.bone("tag_flash", "tag_weapon", TAG_FLASH)
    # The hands on the rifle: the right on its grip, the left under its fore-end.
    skel.bone("j_wrist_ri", "tag_weapon", (-0.5, -0.4, -2.5))
    skel.bone("j_wrist_le", "tag_weapon", (15.0, 0.6, 0.0))
    m = Mesh(skel)
    wrist_ri = skel.world(skel.index("j_wrist_ri"))[1]
    wrist_le = skel.world(skel.index("j_wrist_le"))[1]
    # Gloved hands, then the forearms in their sleeves, reaching back and down out of the view.
    m.box((wrist_ri[0] - 2.2, wrist_ri[1] - 2.0, wrist_ri[2] - 1.8),
          (wrist_ri[0] + 1.6, wrist_ri[1] + 1.0, wrist_ri[2] + 2.2), GLOVE, "j_wrist_ri")
    m.box((wrist_le[0] - 2.0, wrist_le[1] - 1.4, wrist_le[2] - 2.4),
          (wrist_le[0] + 2.0, wrist_le[1] + 1.8, wrist_le[2] + 0.6), GLOVE, "j_wrist_le")
    m.beam((wrist_ri[0] - 1.5, wrist_ri[1] - 0.5, wrist_ri[2] - 1.0), (2.0, -13.0, -17.0), 3.6, 3.6, SLEEVE,
           "j_wrist_ri")
    m.beam((wrist_le[0] - 1.0, wrist_le[1], wrist_le[2] - 1.5), (13.0, 1.0, -17.0), 3.4, 3.4, SLEEVE, "j_wrist_le")
    return skel, m


# The body's skeleton. The bones the engine turns or looks for: the root and the pelvis (the bone
# controllers' yaw), the three back bones (their lean and aim), the weapon's tag, the main root,
# the head and the upper spine (sight checks and aim assist). The ragdoll of the game's
# characters (content/main/ragdoll_kestrel.cfg) takes its bodies from the main root, the upper
# spine, the neck and head, the shoulders, elbows, wrists, hips, knees and ankles: each such bone
# lies along its body's x axis towards the next (right-side bones the other way round, turned by
# the ragdoll's flip), y forward. The player animations pose the lower body bone (the pelvis's
# child, which the controllers leave alone), the hips and knees, and the weapon's tag.
HIP = 38.0
KNEE = 20.0
ANKLE = 3.0
FLIP = (0.0, 0.0, 1.0, 0.0)  # the half turn about z of a right-side bone


def _norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def along(start, end, right_side=False):
    """The rotation whose x axis runs from start to end, y as near forward as it can."""
    x = _norm(tuple(end[k] - start[k] for k in range(3)))
    f = (1.0, 0.0, 0.0) if abs(x[0]) < 0.9 else (0.0, 0.0, 1.0)
    d = sum(f[k] * x[k] for k in range(3))
    y = _norm(tuple(f[k] - d * x[k] for k in range(3)))
    q = quat_from_axes(x, y, _cross(x, y))
    return quat_mul(q, FLIP) if right_side else q


JOINTS = {
    "pelvis": (0, 0, 40), "j_mainroot": (0, 0, 40), "j_spineupper": (0, 0, 53), "j_neck": (0, 0, 63),
    "j_head": (0, 0, 66), "back_low": (0, 0, 46), "back_mid": (0, 0, 52), "back_up": (0, 0, 58),
    "j_spine4": (0, 0, 62),
    "j_hip_le": (0, 4, HIP), "j_knee_le": (0, 4, KNEE), "j_ankle_le": (0, 4, ANKLE),
    "j_hip_ri": (0, -4, HIP), "j_knee_ri": (0, -4, KNEE), "j_ankle_ri": (0, -4, ANKLE),
    # The arms holding the rifle, whose grip is at the weapon's tag (10, -8, 58): the right hand on
    # the grip, the left under the fore-end.
    "j_shoulder_le": (0, 10, 60), "j_elbow_le": (11, 9, 51), "j_wrist_le": (26, -7, 56.5),
    "j_shoulder_ri": (0, -10, 60), "j_elbow_ri": (4, -13, 51), "j_wrist_ri": (9, -9, 54.5),
    "tag_weapon_right": (10, -8, 58),
}


def body_skeleton():
    j = JOINTS
    skel = Skeleton()
    skel.bone("tag_origin")
    skel.bone_at("pelvis", "tag_origin", j["pelvis"])
    skel.bone_at("j_lowerbody", "pelvis", j["pelvis"])
    up = along((0, 0, 0), (0, 0, 1))
    skel.bone_at("j_mainroot", "j_lowerbody", j["j_mainroot"], up)
    for side, right in (("le", False), ("ri", True)):
        leg = along(j["j_hip_" + side], j["j_knee_" + side], right)
        skel.bone_at("j_hip_" + side, "j_mainroot", j["j_hip_" + side], leg)
        shin = along(j["j_knee_" + side], j["j_ankle_" + side], right)
        skel.bone_at("j_knee_" + side, "j_hip_" + side, j["j_knee_" + side], shin)
        skel.bone_at("j_ankle_" + side, "j_knee_" + side, j["j_ankle_" + side], shin)
    skel.bone_at("back_low", "j_lowerbody", j["back_low"])
    skel.bone_at("back_mid", "back_low", j["back_mid"])
    skel.bone_at("back_up", "back_mid", j["back_up"])
    skel.bone_at("j_spineupper", "back_up", j["j_spineupper"], up)
    skel.bone_at("j_spine4", "back_up", j["j_spine4"])
    skel.bone_at("j_neck", "j_spineupper", j["j_neck"], up)
    skel.bone_at("j_head", "j_neck", j["j_head"], up)
    for side, right in (("le", False), ("ri", True)):
        upper = along(j["j_shoulder_" + side], j["j_elbow_" + side], right)
        lower = along(j["j_elbow_" + side], j["j_wrist_" + side], right)
        skel.bone_at("j_shoulder_" + side, "j_spineupper", j["j_shoulder_" + side], upper)
        skel.bone_at("j_elbow_" + side, "j_shoulder_" + side, j["j_elbow_" + side], lower)
        skel.bone_at("j_wrist_" + side, "j_elbow_" + side, j["j_wrist_" + side], lower)
    skel.bone_at("tag_weapon_right", "j_wrist_ri", j["tag_weapon_right"])
    return skel


TROUSERS = (72, 78, 52)
SHIRT = (92, 100, 64)
BOOTS = (40, 34, 28)
HELMET = (64, 72, 48)
VEST = (58, 62, 44)


def body():
    skel = body_skeleton()
    j = JOINTS
    m = Mesh(skel)
    for side, y in (("le", 4), ("ri", -4)):
        # Thigh on the hip, shin on the knee, boot on the ankle.
        m.box((-3, y - 3, KNEE - 1), (3.5, y + 3, HIP + 1), TROUSERS, "j_hip_" + side)
        m.box((-2.8, y - 2.6, ANKLE), (3.2, y + 2.6, KNEE), TROUSERS, "j_knee_" + side)
        m.box((-3.2, y - 2.8, 0), (6, y + 2.8, ANKLE), BOOTS, "j_ankle_" + side)
    m.box((-4, -7.5, 37), (4, 7.5, 44), TROUSERS, "j_mainroot")
    m.box((-4.5, -8, 44), (4.5, 8, 51), SHIRT, "j_mainroot")
    m.box((-5, -9, 51), (5, 9, 62), VEST, "j_spineupper")
    # Shoulders, arms and gloved hands.
    for side in ("le", "ri"):
        shoulder, elbow, wrist = j["j_shoulder_" + side], j["j_elbow_" + side], j["j_wrist_" + side]
        m.beam(shoulder, elbow, 3.6, 3.6, SHIRT, "j_shoulder_" + side)
        m.beam(elbow, wrist, 3.2, 3.2, SHIRT, "j_elbow_" + side)
        m.box((wrist[0] - 1.6, wrist[1] - 1.6, wrist[2] - 1.8), (wrist[0] + 1.8, wrist[1] + 1.6, wrist[2] + 1.8),
              GLOVE, "j_wrist_" + side)
    # Neck, head and helmet.
    m.box((-1.5, -1.8, 62), (1.5, 1.8, 64), SKIN, "j_neck")
    m.box((-3.2, -3.2, 64), (3.4, 3.2, 71), SKIN, "j_head")
    m.box((-3.8, -3.8, 69.5), (4.2, 3.8, 73), HELMET, "j_head")
    return skel, m


def write_model(name, skel, mesh):
    write(os.path.join(MODELS, name + ".skin.json"), mesh.source())
    write(os.path.join(MODELS, name + ".json"), model_record(skel, name, MATERIAL, mesh.bounds()))


# The rifle's view animations, all on the arms' weapon tag (the gun and both hands hang on it),
# the left hand also for the reload. Each is played in the time the weapon gives its action, so
# only their shapes matter.

def weapon_pose(back=0.0, down=0.0, right=0.0, pitch=0.0, yaw=0.0, roll=0.0):
    """The weapon tag moved from where the arms hold it (an animation's translation is added to
    the bone's bind offset), and turned about it."""
    return (-back, -right, -down), euler(pitch, yaw, roll)


def pose_anim(frames, rate, looping, fn, step=None, extra=None):
    """An animation whose weapon-tag pose at t (0 to 1) is fn(t)."""
    a = Anim(frames, rate, looping)
    keys = sample_keys(frames, fn, step)
    a.translation("tag_weapon", [(f, p[0]) for f, p in keys])
    a.rotation("tag_weapon", [(f, p[1]) for f, p in keys])
    if extra:
        extra(a)
    return a


def smooth(t):
    return t * t * (3 - 2 * t)


def idle(t):
    # Held still: the view of a player who stands still does not change from frame to frame
    # (a sway would keep every such frame apart from the last).
    return weapon_pose()


def fire(t):
    # A kick back and up at once, then back to rest.
    k = 1.0 - smooth(t) if t > 0 else 0.0
    if t < 0.15:
        k = t / 0.15
    return weapon_pose(back=2.0 * k, down=-0.4 * k, pitch=-4.0 * k)


def reload(t):
    # Down and rolled over to the left while the left hand takes the magazine out and in.
    k = smooth(min(1.0, t / 0.2)) if t < 0.8 else smooth((1.0 - t) / 0.2)
    return weapon_pose(back=1.0 * k, down=4.0 * k, right=-2.0 * k, pitch=8.0 * k, roll=-28.0 * k)


def reload_hand(a, frames):
    def hand(t):
        # From the fore-end down to the magazine well and under it, and back.
        if t < 0.25 or t > 0.85:
            return (0.0, 0.0, 0.0)
        u = (t - 0.25) / 0.6
        d = 1.0 - abs(2 * u - 1.0)
        return (-9.0 * smooth(min(1.0, d * 2)), 0.0, -6.0 * smooth(min(1.0, d * 2)) - 6.0 * d)
    a.translation("j_wrist_le", sample_keys(frames, hand, 1))


def lowered(k):
    """Pulled down out of the view, muzzle down: k = 1 fully away."""
    return weapon_pose(back=4.0 * k, down=18.0 * k, right=-3.0 * k, pitch=45.0 * k, roll=-10.0 * k)


VIEW_ANIMS = {
    "viewmodel_rifle_idle": lambda: pose_anim(60, 30.0, True, idle, 3),
    "viewmodel_rifle_fire": lambda: pose_anim(6, 60.0, False, fire, 1),
    "viewmodel_rifle_reload": lambda: pose_anim(60, 30.0, False, reload, 3, lambda a: reload_hand(a, 60)),
    "viewmodel_rifle_raise": lambda: pose_anim(18, 30.0, False, lambda t: lowered(1.0 - smooth(t)), 2),
    "viewmodel_rifle_drop": lambda: pose_anim(15, 30.0, False, lambda t: lowered(smooth(t)), 3),
}


# The kill feed's icon of a death by a weapon without its own: a pale skull on a clear ground.
KILL_ICON = [
    "................",
    ".....######.....",
    "...##########...",
    "..############..",
    "..############..",
    ".##############.",
    ".###...##...###.",
    ".###...##...###.",
    ".###...##...###.",
    "..######..#####.",
    "...####....###..",
    "....##########..",
    ".....#.#.#.#....",
    ".....#.#.#.#....",
    "......######....",
    "................",
]
BONE = "e8e2d0ff"

# The marker a player's hit shows him around his crosshair: four white strokes on the diagonals,
# clear in the middle, where the crosshair stands.
HIT_MARKER = [
    "................",
    ".##..........##.",
    ".###........###.",
    "..###......###..",
    "...###....###...",
    "....##....##....",
    "................",
    "................",
    "................",
    "................",
    "....##....##....",
    "...###....###...",
    "..###......###..",
    ".###........###.",
    ".##..........##.",
    "................",
]
WHITE = "ffffffff"


def icon(name, rows, colour):
    size = len(rows)
    pixels = "".join(colour if c == "#" else "00000000" for row in rows for c in row)
    image = ('{"24": {"u32": 28}, "28": {"u8": 3}, "36": {"u32": %d}, "44": {"u16": [%d, %d, 1, 1]}, '
             '"52": {"u8": 1},\n "56": {"hex": "%s"}}\n' % (size * size * 4, size, size, pixels))
    material = ('{\n  "304": [{"7": {"u8": 0}, "8": "%s"}],\n  "312": {"zero": 32},\n'
                '  "568": [{"12": {"u32": 16}, "56": {"f32": [1, 1, 1, 1]}}]\n}\n' % name)
    write(os.path.join(SRC, "gfx", name + "_image.json"), image)
    write(os.path.join(SRC, "gfx", name + "_material.json"), material)


def main():
    icon("killicondied", KILL_ICON, BONE)
    icon("q7_hitmarker", HIT_MARKER, WHITE)
    write_model("q7_rifle", *rifle())
    write_model("q7_viewarms", *viewarms())
    write_model("q7_body_mp", *body())
    for name, make in VIEW_ANIMS.items():
        write(os.path.join(ANIMS, name + ".json"), make().source())
    print("models 3, view animations %d" % len(VIEW_ANIMS))


if __name__ == "__main__":
    main()
