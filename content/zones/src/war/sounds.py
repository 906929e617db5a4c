#!/usr/bin/env python3
"""Writes the war match's sounds: the rifle's shot, reload, raise, drop and empty click, the
footsteps on the test map's concrete (and on any surface without its own set), the hits on a
player, his pain and death, and the test map's room tone. Each sound is synthesised here, 16-bit
mono at 48000 Hz, from a fixed seed: the output is committed and reproduced exactly.

The short sounds are loaded sounds in the zone (src/sound/q7_*_tone.json, the samples inline);
the room tone is long, so it streams from the sound pack that zonetool encodes from
src/sound/stream/ (the list and the samples). Every alias list is src/sound/<name>.json."""

import json
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)  # content/zones/src
SOUND = os.path.join(SRC, "sound")
STREAM = os.path.join(SOUND, "stream")
RATE = 48000

# The routing: the buses of sounddata/dspbuses.csv and the groups of volumemodgroups.def, by
# their line.
BUS = {"weapons": 1, "foley": 3, "music": 6}
GROUP = {"weapons": 1, "foley": 3, "ambience": 5}
UNLIMITED = 174
LOADED_3D = 0x10000
LOADED_2D = 0x10000 | 0x80
# A mono sound on the front pair, each speaker at full level.
FRONT_PAIR = {"0": {"u8": 0}, "8": "q7_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]}, "108": {"f32": 1.0},
              "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}
STREAMED_2D_LOOP = 0x20000 | 0x80 | 0x1
FALLOFF = "q7_falloff_linear"


class Noise:
    """A small linear congruential generator, so that every run writes the same samples."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / float(1 << 23) - 1.0


def seconds(s):
    return int(round(s * RATE))


def lowpass(samples, cutoff):
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def burst(length, seed, decay, cutoff=None):
    """Noise falling away by exp(-t / decay)."""
    n = Noise(seed)
    raw = [n.next() for _ in range(seconds(length))]
    if cutoff:
        raw = lowpass(raw, cutoff)
    return [v * math.exp(-i / (decay * RATE)) for i, v in enumerate(raw)]


def tone(length, start_hz, end_hz, decay, attack=0.005):
    """A sine gliding from start_hz to end_hz, with a short attack and exp(-t / decay)."""
    out, phase = [], 0.0
    count = seconds(length)
    for i in range(count):
        t = i / RATE
        hz = start_hz + (end_hz - start_hz) * i / max(count - 1, 1)
        phase += 2.0 * math.pi * hz / RATE
        env = min(t / attack, 1.0) * math.exp(-t / decay)
        out.append(math.sin(phase) * env)
    return out


def mix(length, *parts):
    """Parts (start seconds, samples, gain) summed into one sound of that length."""
    out = [0.0] * seconds(length)
    for start, samples, gain in parts:
        at = seconds(start)
        for i, v in enumerate(samples):
            if at + i < len(out):
                out[at + i] += v * gain
    return out


def normalise(samples, peak):
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def pcm16(samples):
    # The first and last samples are silent, so that a sound starts and ends without a click.
    values = [max(-32767, min(32767, int(round(v * 32767)))) for v in samples]
    values[0] = values[-1] = 0
    return struct.pack("<%dh" % len(values), *values)


def write_json(name, record):
    with open(os.path.join(SOUND, name + ".json"), "w") as f:
        json.dump(record, f, indent=1)
        f.write("\n")


def loaded_sound(name, samples):
    """The loaded sound record: its file's name, the samples and their format (PCM, mono)."""
    data = pcm16(samples)
    frames = len(data) // 2
    with open(os.path.join(SOUND, name + ".json"), "w") as f:
        json.dump({"8": {"8": name + ".wav"},
                   "32": {"0": {"hex": data.hex()}, "8": {"u16": RATE}, "12": {"u32": [len(data), frames]},
                          "20": {"u8": [1, 16]}, "22": {"u16": 2}, "24": {"u8": 1}}}, f)
        f.write("\n")


def alias_3d(name, sound, bus, group, volume, dist_max, poly=UNLIMITED, priority=10):
    """A sound placed in the world: louder nearer, panned by where it is heard from."""
    return {"0": name,
            "32": {"0": {"u8": [1, 1]}, "8": sound},
            "48": {"i16": [poly, UNLIMITED]},
            "54": {"u8": [bus, priority]},
            "68": {"f32": [volume, volume]},
            "76": {"i16": group},
            "80": {"f32": [1, 1, 0, dist_max]},
            "100": {"u32": LOADED_3D},
            "112": {"f32": 1},
            "116": {"u8": 100},
            "120": {"f32": 1},
            "152": FALLOFF,
            "208": {"f32": 1}}


def alias_2d(name, sound, bus, group, volume):
    """A sound of the player's own, heard in his head: both front speakers alike."""
    return {"0": name,
            "32": {"0": {"u8": [1, 1]}, "8": sound},
            "48": {"i16": [UNLIMITED, UNLIMITED]},
            "54": {"u8": [bus, 10]},
            "68": {"f32": [volume, volume]},
            "76": {"i16": group},
            "80": {"f32": [1, 1, 0, 1000]},
            "100": {"u32": LOADED_2D},
            "112": {"f32": 1},
            "116": {"u8": 100},
            "120": {"f32": 1},
            "184": FRONT_PAIR}


def alias_list(name, aliases):
    write_json(name, {"8": aliases})


# The sounds, each a function of nothing: the same samples every run.

def rifle_shot():
    crack = burst(0.05, 11, 0.012)
    body = burst(0.22, 12, 0.05, cutoff=2500)
    thump = tone(0.2, 110, 60, 0.05, attack=0.002)
    return normalise(mix(0.24, (0, crack, 0.8), (0, body, 1.0), (0, thump, 0.9)), 0.9)


def click(seed, hz, length=0.03):
    return [a + b for a, b in zip(burst(length, seed, 0.004), tone(length, hz, hz * 0.9, 0.006, attack=0.0005))]


def rifle_empty():
    return normalise(mix(0.05, (0, click(21, 2200), 1.0)), 0.6)


def rifle_reload():
    # The magazine out, the new one in, the bolt back and home.
    rattle = burst(0.12, 31, 0.04, cutoff=1800)
    return normalise(mix(1.0, (0.08, click(32, 1400), 0.8), (0.12, rattle, 0.4), (0.55, click(33, 1700), 1.0),
                         (0.8, click(34, 2400), 0.9), (0.88, click(35, 1900), 0.9)), 0.8)


def rifle_raise():
    rattle = burst(0.2, 41, 0.06, cutoff=1500)
    return normalise(mix(0.3, (0, rattle, 1.0), (0.16, click(42, 2000), 0.7)), 0.6)


def rifle_drop():
    rattle = burst(0.18, 51, 0.05, cutoff=1200)
    return normalise(mix(0.25, (0, rattle, 1.0)), 0.5)


def step(seed, pitch):
    # A heel on concrete: a dull knock and the grit under the sole.
    knock = tone(0.09, 150 * pitch, 90 * pitch, 0.02, attack=0.001)
    grit = burst(0.08, seed, 0.015, cutoff=3000)
    return normalise(mix(0.1, (0, knock, 1.0), (0.004, grit, 0.6)), 0.7)


def flesh_hit(seed, length):
    thud = burst(length, seed, length / 4, cutoff=700)
    smack = burst(0.02, seed + 1, 0.004, cutoff=4000)
    return normalise(mix(length, (0, thud, 1.0), (0, smack, 0.5)), 0.8)


def voice(length, start_hz, end_hz, seed):
    """A throat's buzz: a gliding tone with its overtones, breath and a slow fall."""
    parts = []
    for k, gain in ((1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15)):
        parts.append((0, tone(length, start_hz * k, end_hz * k, length / 2.5, attack=0.03), gain))
    parts.append((0, burst(length, seed, length / 3, cutoff=1200), 0.15))
    return normalise(mix(length, *parts), 0.7)


def room_tone():
    """Eight seconds of a room's air: low noise, a faint hum; it loops without a seam because
    the ends are faded into each other."""
    n = Noise(71)
    count = seconds(8.0)
    raw = lowpass([n.next() for _ in range(count + seconds(0.5))], 400)
    fade = seconds(0.5)
    loop = raw[:count]
    for i in range(fade):
        w = i / fade
        loop[i] = loop[i] * w + raw[count + i] * (1.0 - w)
    hum = [math.sin(2 * math.pi * 50 * i / RATE) * 0.15 for i in range(count)]
    return normalise([a + b for a, b in zip(loop, hum)], 1.0)


SURFACES = ("concrete", "default")
# The steps the client game plays for others (one set) and for the player (right and left foot).
STEP_KINDS = ("step_walk", "step_run", "step_sprint", "step_crchwalk")


def main():
    os.makedirs(STREAM, exist_ok=True)
    with open(os.path.join(SOUND, FALLOFF + ".json"), "w") as f:
        # Full volume at the alias's near distance, none at its far one.
        json.dump({"8": FALLOFF, "16": {"u16": 2}, "20": {"f32": [0, 1, 1, 0]}}, f)
        f.write("\n")

    tones = {
        "q7_rifle_shot_tone": rifle_shot(),
        "q7_rifle_empty_tone": rifle_empty(),
        "q7_rifle_reload_tone": rifle_reload(),
        "q7_rifle_raise_tone": rifle_raise(),
        "q7_rifle_drop_tone": rifle_drop(),
        "q7_step_concrete_r_tone": step(61, 1.0),
        "q7_step_concrete_l_tone": step(62, 0.93),
        "q7_hit_flesh_tone": flesh_hit(81, 0.12),
        "q7_hit_flesh_fatal_tone": flesh_hit(83, 0.25),
        "q7_pain_tone": voice(0.35, 240, 170, 91),
        "q7_death_tone": voice(0.8, 210, 80, 92),
    }
    for name, samples in tones.items():
        loaded_sound(name, samples)

    weapons, foley = (BUS["weapons"], GROUP["weapons"]), (BUS["foley"], GROUP["foley"])
    # The rifle: each sound as others hear it, from where the rifle is, and the holder's own,
    # in his head (the shot from the muzzle of his view weapon, a little quieter).
    alias_list("q7_rifle_fire", [alias_3d("q7_rifle_fire", "q7_rifle_shot_tone", *weapons, 1.0, 3000)])
    alias_list("q7_rifle_fire_plr", [alias_3d("q7_rifle_fire_plr", "q7_rifle_shot_tone", *weapons, 0.8, 3000)])
    for action, volume in (("empty", 0.8), ("reload", 0.8), ("raise", 0.7), ("drop", 0.7)):
        name = "q7_rifle_" + action
        alias_list(name, [alias_3d(name, name + "_tone", *weapons, volume, 800)])
        alias_list(name + "_plr", [alias_2d(name + "_plr", name + "_tone", *weapons, volume * 0.7)])

    # Footsteps: "<kind>_<surface>" for others, "<kind>_plr_<surface>_r" and "_l" for the player.
    for surface in SURFACES:
        for kind in STEP_KINDS:
            other = "%s_%s" % (kind, surface)
            alias_list(other, [alias_3d(other, "q7_step_concrete_r_tone", *foley, 0.8, 1200)])
            for side in ("r", "l"):
                own = "%s_plr_%s_%s" % (kind, surface, side)
                alias_list(own, [alias_2d(own, "q7_step_concrete_%s_tone" % side, *foley, 0.5)])

    # A bullet meeting a player, and a killing one; the player's pain and death.
    for family in ("bullet_small", "bullet_large"):
        alias_list(family + "_flesh", [alias_3d(family + "_flesh", "q7_hit_flesh_tone", *foley, 0.9, 1500)])
        fatal = family + "_flesh_fatal_plr"
        alias_list(fatal, [alias_3d(fatal, "q7_hit_flesh_fatal_tone", *foley, 1.0, 1500)])
    alias_list("q7_player_pain", [alias_3d("q7_player_pain", "q7_pain_tone", *foley, 0.9, 1500)])
    alias_list("q7_player_death", [alias_3d("q7_player_death", "q7_death_tone", *foley, 1.0, 1500)])

    # The room tone, quiet (about -50 dBFS), on both front speakers, looping from the sound pack.
    # It plays on the music streams (the sound zone's ambience), so the music's mute silences it.
    samples = room_tone()
    with open(os.path.join(STREAM, "mp_testmap_room_tone.pcm"), "wb") as f:
        f.write(pcm16(samples))
    with open(os.path.join(STREAM, "soundfile2.txt"), "w") as f:
        f.write("# name channels rate samples (16-bit little-endian), written by src/war/sounds.py\n")
        f.write("mp_testmap_room_tone_pcm 1 48000 mp_testmap_room_tone.pcm\n")
    level = 10 ** (-47 / 20.0)  # the tone's peak; its level is a few dB below
    alias_list("mp_testmap_room_tone", [{
        "0": "mp_testmap_room_tone",
        "32": {"0": {"u8": [2, 1]}, "8": {"0": {"soundpack": "mp_testmap_room_tone_pcm"}}},
        "48": {"i16": [UNLIMITED, UNLIMITED]},
        "54": {"u8": [BUS["music"], 1]},
        "68": {"f32": [level, level]},
        "76": {"i16": GROUP["ambience"]},
        "80": {"f32": [1, 1, 0, 1000]},
        "100": {"u32": STREAMED_2D_LOOP},
        "112": {"f32": 1},
        "116": {"u8": 100},
        "120": {"f32": 1},
        "184": {"0": {"u8": 0}, "8": "ambience_front_pair", "100": {"u8": 2}, "104": {"u8": [0, 1]},
                "108": {"f32": 1.0}, "116": {"u8": [1, 1]}, "120": {"f32": 1.0}}}])
    return 0


if __name__ == "__main__":
    sys.exit(main())
