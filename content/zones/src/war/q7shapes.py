"""Shapes, skeletons and animations as zonetool takes them: a model's record (its bones' bind
pose), its skinned surfaces (boxes of one colour, each carried by one bone) and an animation's
record (keyed rotations and translations of named bones, encoded as the engine samples them).

Axes are the engine's: x forward, y left, z up; angles in degrees, rotations turn the right-hand
way about their axis."""

import json
import math


# Quaternions (x, y, z, w).

def quat_axis(axis, degrees):
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def quat_rotate(q, v):
    x, y, z, w = q
    # v + 2w (u x v) + 2 u x (u x v)
    ux = (y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0])
    uux = (y * ux[2] - z * ux[1], z * ux[0] - x * ux[2], x * ux[1] - y * ux[0])
    return tuple(v[i] + 2 * w * ux[i] + 2 * uux[i] for i in range(3))


def quat_conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def euler(pitch=0.0, yaw=0.0, roll=0.0):
    """Turns about y (pitch: positive lowers the nose), z (yaw: positive turns left) and x (roll),
    applied roll first, then pitch, then yaw."""
    q = quat_axis((0, 0, 1), yaw)
    q = quat_mul(q, quat_axis((0, 1, 0), pitch))
    return quat_mul(q, quat_axis((1, 0, 0), roll))


IDENTITY = (0.0, 0.0, 0.0, 1.0)


def num(v):
    """A number as JSON text: whole numbers without a fraction, others to 6 significant digits."""
    if abs(v - round(v)) < 1e-9:
        return "%d" % round(v)
    return "%.6g" % v


def num_f32(v):
    """A number as JSON text that reads back as the same 32-bit float."""
    if v == int(v):
        return "%d" % v
    return "%.9g" % v


def exact_steps(lo, hi):
    """The step and low end of 16-bit keys from lo to hi whose whole multiples of the step decode
    exactly in 32-bit floats (low + step * key): the step a power of two, the low end a multiple
    of it. Poses that are such multiples (a rest pose of zeros, whole units) come back bit for
    bit, so that an animation ending at rest holds the same pose as the one that follows it."""
    if hi <= lo:
        return 0.0, lo
    step = 2.0 ** math.ceil(math.log2((hi - lo) / 65535.0))
    while True:
        low = math.floor(lo / step) * step
        if round((hi - low) / step) <= 65535:
            return step, low
        step *= 2.0


def i16(v):
    return max(-32767, min(32767, int(round(v * 32767))))


# Skeletons and models.

class Skeleton:
    """Bones in order, each after its parent, with their local translation and rotation."""

    def __init__(self):
        self.names = []
        self.parents = []
        self.trans = []
        self.rots = []

    def bone(self, name, parent=None, trans=(0, 0, 0), rot=IDENTITY):
        assert name not in self.names, name
        self.names.append(name)
        self.parents.append(-1 if parent is None else self.names.index(parent))
        self.trans.append(tuple(trans))
        self.rots.append(tuple(rot))
        return len(self.names) - 1

    def bone_at(self, name, parent, position, rot=IDENTITY):
        """A bone placed in the model: its bind position and rotation, made local to its parent."""
        if parent is None:
            return self.bone(name, None, position, rot)
        pq, pt = self.world(self.index(parent))
        inv = quat_conj(pq)
        local = quat_rotate(inv, tuple(position[k] - pt[k] for k in range(3)))
        return self.bone(name, parent, local, quat_mul(inv, rot))

    def index(self, name):
        return self.names.index(name)

    def parent_rotation(self, name):
        """The bind rotation, in the model, of the bone's parent."""
        p = self.parents[self.index(name)]
        return self.world(p)[0] if p >= 0 else IDENTITY

    def local_turn(self, name, turn):
        """The local rotation that turns the bone, from its bind pose, by `turn` given in the
        model's axes (about the bone's own pivot)."""
        i = self.index(name)
        pq = self.parent_rotation(name)
        return quat_mul(quat_conj(pq), quat_mul(turn, quat_mul(pq, self.rots[i])))

    def local_offset(self, name, offset):
        """An animation's translation of the bone (added to its bind offset, in its parent's
        frame) that moves it by `offset` given in the model's axes."""
        return quat_rotate(quat_conj(self.parent_rotation(name)), offset)

    def world(self, i):
        """The bone's bind pose in the model: its rotation and position."""
        if self.parents[i] < 0:
            return self.rots[i], self.trans[i]
        pq, pt = self.world(self.parents[i])
        t = quat_rotate(pq, self.trans[i])
        return quat_mul(pq, self.rots[i]), tuple(pt[k] + t[k] for k in range(3))


def model_record(skel, surfs=None, material=None, bounds=None):
    """The model's record: the first bone its root, the others posed from their parents; with
    surfaces, one level of detail of one material."""
    n = len(skel.names)
    assert skel.parents[0] < 0 and all(p >= 0 for p in skel.parents[1:])
    fields = ['"8": {"u8": %d}' % n, '"9": {"u8": 1}', '"16": {"f32": 1}',
              '"56": %s' % json.dumps(skel.names)]
    if n > 1:
        back = [i - skel.parents[i] for i in range(1, n)]
        assert all(1 <= b <= 255 for b in back)
        fields.append('"64": {"u8": [%s]}' % ", ".join(str(b) for b in back))
        quats = []
        trans = []
        for i in range(1, n):
            quats += [i16(c) for c in skel.rots[i]]
            trans += [num(c) for c in skel.trans[i]]
        fields.append('"72": {"i16": [%s]}' % ", ".join(str(q) for q in quats))
        fields.append('"80": {"f32": [%s]}' % ", ".join(trans))
    fields.append('"88": {"zero": %d}' % n)
    mats = []
    for i in range(n):
        q, t = skel.world(i)
        mats.append(", ".join(num(c) for c in list(q) + list(t) + [2]))
    fields.append('"96": {"f32": [%s]}' % (",\n                 ".join(mats)))
    if surfs:
        lo, hi = bounds
        centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
        half = [(hi[k] - lo[k]) / 2 for k in range(3)]
        radius = math.sqrt(sum(h * h for h in half))
        fields.append('"120": ["%s"]' % material)
        fields.append('"128": [{"0": {"f32": 100000}, "4": {"u16": 1}, "8": "%s"}]' % surfs)
        fields.append('"512": {"i8": 1}')
        fields.append('"544": {"f32": %s}' % num(radius))
        fields.append('"548": {"f32": [%s]}' % ", ".join(num(c) for c in centre + half))
    return "{\n  " + ",\n  ".join(fields) + "\n}"


class Mesh:
    """One skinned surface: boxes, each face of flat colour, every vertex on one bone."""

    def __init__(self, skel):
        self.skel = skel
        self.vertices = []
        self.triangles = []
        self.lo = [1e9] * 3
        self.hi = [-1e9] * 3

    def _vertex(self, p, n, t, colour, uv, bone):
        for k in range(3):
            self.lo[k] = min(self.lo[k], p[k])
            self.hi[k] = max(self.hi[k], p[k])
        self.vertices.append({"position": [round(c, 4) for c in p], "normal": [round(c, 5) for c in n],
                              "tangent": [round(c, 5) for c in t], "color": list(colour) + [255],
                              "uv": list(uv), "weights": [[bone, 1]]})
        return len(self.vertices) - 1

    def quad(self, corners, normal, tangent, colour, bone):
        """Four corners in order round the face, wound so that the face looks along its normal."""
        b = self.skel.index(bone)
        ids = [self._vertex(c, normal, tangent, colour, uv, b)
               for c, uv in zip(corners, [(0, 0), (1, 0), (1, 1), (0, 1)])]
        a, p, q = corners[0], corners[1], corners[2]
        u = [p[k] - a[k] for k in range(3)]
        v = [q[k] - a[k] for k in range(3)]
        cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if sum(cross[k] * normal[k] for k in range(3)) > 0:
            self.triangles += [[ids[0], ids[1], ids[2]], [ids[0], ids[2], ids[3]]]
        else:
            self.triangles += [[ids[0], ids[2], ids[1]], [ids[0], ids[3], ids[2]]]

    def box(self, lo, hi, colour, bone, frame=None, shade=True):
        """An axial box from lo to hi in the frame (rotation, origin) given, else in the model.
        Faces facing up are a little lighter and those facing down darker, so that the shape
        reads at a glance."""
        rot, origin = frame if frame else (IDENTITY, (0, 0, 0))

        def place(p):
            r = quat_rotate(rot, p)
            return tuple(r[k] + origin[k] for k in range(3))

        def tint(n):
            if not shade:
                return colour
            f = 1.0 + 0.18 * n[2] - 0.04 * abs(n[1])
            return tuple(max(0, min(255, int(round(c * f)))) for c in colour)

        x0, y0, z0 = lo
        x1, y1, z1 = hi
        faces = [
            ((1, 0, 0), (0, 1, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
            ((-1, 0, 0), (0, 1, 0), [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)]),
            ((0, 1, 0), (1, 0, 0), [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]),
            ((0, -1, 0), (1, 0, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
            ((0, 0, 1), (1, 0, 0), [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]),
            ((0, 0, -1), (1, 0, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)]),
        ]
        for n, t, corners in faces:
            self.quad([place(c) for c in corners], quat_rotate(rot, n), quat_rotate(rot, t), tint(n), bone)

    def beam(self, start, end, width, height, colour, bone, up=(0, 0, 1)):
        """A box of the given cross-section from one point to another."""
        d = [end[k] - start[k] for k in range(3)]
        length = math.sqrt(sum(c * c for c in d))
        fx = [c / length for c in d]
        # An up axis square to the length.
        dot = sum(up[k] * fx[k] for k in range(3))
        uz = [up[k] - dot * fx[k] for k in range(3)]
        ul = math.sqrt(sum(c * c for c in uz))
        uz = [c / ul for c in uz]
        uy = (uz[1] * fx[2] - uz[2] * fx[1], uz[2] * fx[0] - uz[0] * fx[2], uz[0] * fx[1] - uz[1] * fx[0])
        rot = quat_from_axes(fx, uy, uz)
        self.box((0, -width / 2, -height / 2), (length, width / 2, height / 2), colour, bone, (rot, tuple(start)))

    def source(self):
        return json.dumps({"bones": len(self.skel.names),
                           "surfaces": [{"vertices": self.vertices, "triangles": self.triangles}]},
                          separators=(",", ":"))

    def bounds(self):
        return self.lo, self.hi


def quat_from_axes(fx, fy, fz):
    """The rotation whose x, y and z axes are the three given unit vectors."""
    m00, m10, m20 = fx
    m01, m11, m21 = fy
    m02, m12, m22 = fz
    tr = m00 + m11 + m22
    if tr > 0:
        s = math.sqrt(tr + 1.0) * 2
        return ((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s)
    if m00 > m11 and m00 > m22:
        s = math.sqrt(1.0 + m00 - m11 - m22) * 2
        return (0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s)
    if m11 > m22:
        s = math.sqrt(1.0 + m11 - m00 - m22) * 2
        return ((m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s)
    s = math.sqrt(1.0 + m22 - m00 - m11) * 2
    return ((m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s)


# Animations.

class Anim:
    """An animation of `frames` frames after the first (keys at 0 .. frames) at `rate` frames a
    second. Each bone has a rotation and a translation track, each either absent (the bone keeps
    its bind pose), one constant, or keys by frame; keys are interpolated linearly between."""

    def __init__(self, frames, rate=30.0, looping=False):
        assert 1 <= frames < 256, frames
        self.frames = frames
        self.rate = rate
        self.looping = looping
        self.bones = {}  # name -> [rotation track, translation track]

    def _track(self, name):
        return self.bones.setdefault(name, [None, None])

    def rotation(self, bone, keys):
        """keys: a quaternion, or [(frame, quaternion), ...] from frame 0 to the last."""
        self._track(bone)[0] = self._keys(keys)

    def translation(self, bone, keys):
        self._track(bone)[1] = self._keys(keys)

    def _keys(self, keys):
        if isinstance(keys, list):
            frames = [f for f, _ in keys]
            assert frames[0] == 0 and frames[-1] == self.frames and frames == sorted(set(frames)), frames
            return [(f, tuple(v)) for f, v in keys]
        return tuple(keys)

    def source(self):
        order = sorted(self.bones)
        keyed = [b for b in order if isinstance(self.bones[b][0], list)]
        const = [b for b in order if isinstance(self.bones[b][0], tuple)]
        none = [b for b in order if self.bones[b][0] is None]
        names = none + keyed + const
        index = {b: i for i, b in enumerate(names)}
        indices8, indices16, ranges, keys16 = [], [], [], []
        for b in keyed:
            track = self.bones[b][0]
            indices16.append(len(track) - 1)
            indices8 += [f for f, _ in track]
            prev = None
            for _, q in track:
                # Neighbouring keys on the same half of the sphere, so that the blend between
                # them takes the short way.
                if prev and sum(q[k] * prev[k] for k in range(4)) < 0:
                    q = tuple(-c for c in q)
                prev = q
                keys16 += [i16(c) & 0xFFFF for c in q]
        for b in const:
            indices16 += [i16(c) & 0xFFFF for c in self.bones[b][0]]
        u16_trans = [b for b in names if isinstance(self.bones[b][1], list)]
        const_trans = [b for b in names if isinstance(self.bones[b][1], tuple)]
        for b in u16_trans:
            track = self.bones[b][1]
            indices8.append(index[b])
            indices16.append(len(track) - 1)
            indices8 += [f for f, _ in track]
            lo, size = [], []
            for k in range(3):
                step, low = exact_steps(min(v[k] for _, v in track), max(v[k] for _, v in track))
                lo.append(low)
                size.append(step)
            ranges += lo + size
            for _, v in track:
                keys16 += [int(round((v[k] - lo[k]) / size[k])) if size[k] > 0 else 0 for k in range(3)]
        for b in const_trans:
            indices8.append(index[b])
            ranges += list(self.bones[b][1])
        fields = ['"14": {"u16": %d}' % self.frames, '"16": {"u8": %d}' % (1 if self.looping else 0)]
        for offset, count in ((17, len(none)), (19, len(keyed)), (21, len(const)), (23, len(u16_trans)),
                              (24, len(const_trans))):
            if count:
                fields.append('"%d": {"u8": %d}' % (offset, count))
        fields.append('"48": {"f32": [%s, %s]}' % (num(self.rate), num(self.rate / self.frames)))
        fields.append('"56": %s' % json.dumps(names))
        for offset, kind, values in ((64, "u8", indices8), (72, "u16", indices16)):
            if values:
                fields.append('"%d": {"%s": [%s]}' % (offset, kind, ", ".join(str(v) for v in values)))
        if ranges:
            fields.append('"80": {"f32": [%s]}' % ", ".join(num_f32(v) for v in ranges))
        if keys16:
            fields.append('"88": {"u16": [%s]}' % ", ".join(str(v) for v in keys16))
        return "{" + ", ".join(fields) + "}"


def sample_keys(frames, fn, step=None):
    """[(frame, fn(t)), ...] at every `step` frames (t from 0 to 1), the last frame always."""
    step = step or max(1, frames // 10)
    out = []
    f = 0
    while f < frames:
        out.append((f, fn(f / frames)))
        f += step
    out.append((frames, fn(1.0)))
    return out


def write(path, text):
    with open(path, "w") as f:
        f.write(text.rstrip("\n") + "\n")
