#!/usr/bin/python3
"""Independent model of the particle system's simulation: the xorshift
generators with their fixed seeds, the emitter's capacity and rate
arithmetic, the ellipsoid and mesh shapes' births, and the animator, all in
numpy float32 with every multiply and add rounded on its own. Writes the
scenarios (settings, meshes, frames) and the particle states expected at
their checkpoints, which ParticleGoldenTests.cpp replays through the engine:

    /usr/bin/python3 particle_reference.py > ParticleGolden.inc

sin, cos and pow are taken in double precision and rounded to float32 (the
correctly rounded result); sqrt and the arithmetic are numpy's float32.
"""

import math

import numpy as np

F = np.float32
ZERO = F(0.0)
ONE = F(1.0)
TWO_PI = F(6.2831855)
UNIT = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
CUBE_ROOT = F(0.33333334)
MAX_PARTICLES = 16250


def bits(value):
    return int(np.frombuffer(F(value).tobytes(), dtype=np.uint32)[0])


def cosf(a):
    return F(math.cos(float(a)))


def sinf(a):
    return F(math.sin(float(a)))


def powf(x, y):
    x, y = float(x), float(y)
    if x == 0.0:
        return ONE if y == 0.0 else ZERO
    return F(x ** y)


# ---- Vectors: tuples of three float32, every operation rounded ----

def v3(x, y, z):
    return (F(x), F(y), F(z))


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def div(a, s):
    return (a[0] / s, a[1] / s, a[2] / s)


def scale(a, b):
    return (a[0] * b[0], a[1] * b[1], a[2] * b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def magnitude(a):
    return np.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def normalize_safe(a):
    length = magnitude(a)
    return div(a, length) if length > F(0.00001) else v3(0, 0, 0)


def normalize_or_zero(a):
    length = magnitude(a)
    return mul(a, ONE / length) if length != ZERO else v3(0, 0, 0)


class Mat3:
    """Column-major 3x3, multiplied as m0 x + m3 y + m6 z, ..."""

    def __init__(self, m):
        self.m = [F(v) for v in m]

    @staticmethod
    def diagonal(x, y, z):
        return Mat3([x, 0, 0, 0, y, 0, 0, 0, z])

    def apply(self, v):
        m = self.m
        return (m[0] * v[0] + m[3] * v[1] + m[6] * v[2],
                m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                m[2] * v[0] + m[5] * v[1] + m[8] * v[2])

    def transposed(self):
        m = self.m
        return Mat3([m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]])


# ---- The generator and its draws ----

class Rand:
    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF
        self.y = (self.x * 1812433253 + 1) & 0xFFFFFFFF
        self.z = (self.y * 1812433253 + 1) & 0xFFFFFFFF
        self.w = (self.z * 1812433253 + 1) & 0xFFFFFFFF

    def get(self):
        t = (self.x ^ (self.x << 11)) & 0xFFFFFFFF
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        return self.w


def random01(r):
    return F(r.get() & 0x7FFFFF) * UNIT


def range_float(r, a, b):
    t = random01(r)
    return (ONE - t) * F(b) + t * F(a)


def range_int(r, lo, hi):
    if lo < hi:
        return lo + r.get() % (hi - lo)
    if lo > hi:
        return lo - r.get() % (lo - hi)
    return lo


def on_unit_sphere(r):
    z = range_float(r, -1.0, 1.0)
    a = range_float(r, 0.0, TWO_PI)
    s = np.sqrt(ONE - z * z)
    return (s * cosf(a), s * sinf(a), z)


def inside_unit_sphere(r):
    v = on_unit_sphere(r)
    return mul(v, powf(random01(r), CUBE_ROOT))


# ---- Colours ----

def lerp_color(a, b, f):
    return tuple(x + (((y - x) * f) >> 8) for x, y in zip(a, b))


WHITE = (255, 255, 255, 255)


def pack_color(c):
    return c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24)


# ---- The simulation ----

class Particle:
    __slots__ = ("position", "velocity", "size", "rotation", "angular", "energy", "start", "color")

    def copy(self):
        p = Particle()
        for name in Particle.__slots__:
            setattr(p, name, getattr(self, name))
        return p


class World:
    """The four generators, seeded as the modules' static initialisers do."""

    def __init__(self):
        self.emitter = Rand(5)
        self.animator = Rand(2)
        self.ellipsoid = Rand(3)
        self.mesh = Rand(4)


class System:
    def __init__(self, world, s):
        self.world = world
        self.s = s
        self.particles = []
        self.remainder = ZERO
        self.emitter_position = v3(0, 0, 0)
        self.previous_position = v3(0, 0, 0)
        self.first_emission = True
        self.next_vertex = 0
        self.max_emitter_size = ZERO
        self.max_energy = ZERO
        self.bounds = None
        self.rotation = Mat3(s["rotationMatrix"])
        self.has_emitted = False

    # The Transform: a root with the scenario's rotation (a half turn about y
    # or none) and the frame's position.
    def inverse_direction(self, v):
        return self.rotation.transposed().apply(v)

    def direction(self, v):
        return self.rotation.apply(v)

    def step(self, dt, position):
        s = self.s
        self.position = position
        self.max_emitter_size = F(s["maxSize"])
        self.max_energy = min(max(F(s["maxEnergy"]), ZERO), F(1e20))
        if s["emit"]:
            self.has_emitted = True
        if s["emit"]:
            self.emit_for_frame(dt)
        if s["animator"] is not None:
            self.animate(dt)

    def emit_for_frame(self, dt):
        s = self.s
        if s["oneShot"]:
            target = F(min(F(s["maxEmission"]), F(MAX_PARTICLES))) + F(0.5)
        else:
            target = F(min(F(s["maxEmission"]) * F(s["maxEnergy"]), F(MAX_PARTICLES))) + F(0.99999994)
        capacity = int(target) if target > 0 else 0
        self.capacity = max(getattr(self, "capacity", 0), capacity)
        rate = range_float(self.world.emitter, s["minEmission"], s["maxEmission"])
        rate = min(rate, F(capacity))
        count = 0
        if s["oneShot"]:
            if not self.particles:
                total = rate + F(0.5)
                count = int(total) if total > 0 else 0
        else:
            accumulated = self.remainder + rate * F(dt)
            whole = F(math.trunc(float(accumulated)))
            self.remainder = accumulated - whole
            count = int(whole) if whole > 0 else 0
        count = min(count, self.capacity - len(self.particles))
        if s["worldSpace"]:
            self.previous_position = self.emitter_position
            self.emitter_position = self.position
        else:
            self.previous_position = v3(0, 0, 0)
            self.emitter_position = v3(0, 0, 0)
        if count > 0:
            inverse = ONE / F(dt) if F(dt) > F(0.00001) else ONE
            self.emit(count, inverse, dt)

    def reset_emitter_position(self):
        self.emitter_position = self.position if self.s["worldSpace"] else v3(0, 0, 0)
        self.previous_position = self.emitter_position

    def emit(self, count, inverse_dt, dt):
        s = self.s
        if self.first_emission:
            self.reset_emitter_position()
            self.first_emission = False
        old = len(self.particles)
        new = min(old + count, MAX_PARTICLES)
        if new == old:
            return
        if s["worldSpace"]:
            self.emitter_position = self.position
            rotation = self.rotation
            motion = mul(mul(sub(self.emitter_position, self.previous_position), inverse_dt), F(s["emitterVelocityScale"]))
            velocity = add(add(rotation.apply(s["localVelocity"]), s["worldVelocity"]), motion)
        else:
            rotation = Mat3.diagonal(1, 1, 1)
            velocity = add(s["localVelocity"], self.inverse_direction(s["worldVelocity"]))
        if s["shape"] == "ellipsoid":
            for _ in range(new - old):
                p = self.ellipsoid_birth(velocity, rotation, dt)
                self.particles.append(p)
                self.grow_bounds(p.position)
        else:
            self.mesh_births(new - old, velocity, rotation, dt)

    def grow_bounds(self, point):
        if self.bounds is None:
            self.bounds = [list(point), list(point)]
        else:
            for k in range(3):
                self.bounds[0][k] = min(self.bounds[0][k], point[k])
                self.bounds[1][k] = max(self.bounds[1][k], point[k])

    # ---- Shared birth steps ----

    def init_energy(self, r, p, dt):
        s = self.s
        e = range_float(r, s["minEnergy"], s["maxEnergy"])
        e = max(e, ZERO)
        e = min(e, F(1e20))
        p.start = e
        p.energy = e + F(dt) + F(0.001)

    def spread(self, r, velocity, dt):
        position = self.previous_position
        position = add(position, mul(velocity, range_float(r, 0.0, dt)))
        position = add(position, mul(sub(self.emitter_position, self.previous_position), random01(r)))
        return position

    def rotation_and_spin(self, r, p):
        s = self.s
        p.rotation = range_float(r, 0.0, TWO_PI) if s["rndRotation"] else ZERO
        p.angular = (F(s["angularVelocity"]) + range_float(r, -s["rndAngularVelocity"], s["rndAngularVelocity"])) / F(360.0) * TWO_PI

    # ---- The ellipsoid ----

    def ellipsoid_birth(self, velocity, rotation, dt):
        s = self.s
        r = self.world.ellipsoid
        p = Particle()
        self.init_energy(r, p, dt)
        p.position = self.spread(r, velocity, dt)
        direction = on_unit_sphere(r)
        inner = max(F(s["minEmitterRange"]), ZERO)
        radius = powf(range_float(r, inner, 1.0), CUBE_ROOT)
        shell = mul(scale(direction, s["ellipsoid"]), radius)
        p.position = add(p.position, rotation.apply(shell))
        p.velocity = add(velocity, rotation.apply(scale(inside_unit_sphere(r), s["rndVelocity"])))
        self.rotation_and_spin(r, p)
        t = s["tangentVelocity"]
        around_y = normalize_safe((shell[2], ZERO, -shell[0]))
        mixed = normalize_safe((shell[0], ZERO, -shell[1]))
        outwards = normalize_safe(shell)
        p.velocity = add(p.velocity, rotation.apply(mul(around_y, t[0])))
        p.velocity = add(p.velocity, rotation.apply(mul(mixed, t[1])))
        p.velocity = add(p.velocity, rotation.apply(mul(outwards, t[2])))
        p.color = WHITE
        p.size = range_float(r, s["minSize"], s["maxSize"])
        return p

    # ---- The mesh ----

    def mesh_births(self, count, velocity, rotation, dt):
        s = self.s
        mesh = s["mesh"]
        r = self.world.mesh
        vertices, normals, indices = mesh["vertices"], mesh["normals"], mesh["indices"]
        sx = s["scale"]
        scale_matrix = Mat3.diagonal(*sx)
        # The inverse transpose of rotation x scale, both diagonal here.
        rs = [rotation.m[0] * sx[0], rotation.m[4] * sx[1], rotation.m[8] * sx[2]]
        normal_matrix = Mat3.diagonal(*[ONE / v for v in rs])
        for _ in range(count):
            p = Particle()
            mode = s["meshMode"]
            if mode == "systematic":
                if self.next_vertex >= len(vertices):
                    self.next_vertex = 0
                point, normal = self.at_vertex(r, p, dt, self.next_vertex, scale_matrix, normal_matrix)
                self.next_vertex += 1
                if self.next_vertex >= len(vertices):
                    self.next_vertex = 0
            elif mode == "vertices":
                vertex = range_int(r, 0, len(vertices))
                point, normal = self.at_vertex(r, p, dt, vertex, scale_matrix, normal_matrix)
            else:
                self.init_energy(r, p, dt)
                if mesh["strip"]:
                    n = len(indices)

                    def degenerate(last):
                        a, b, c = indices[last - 2], indices[last - 1], indices[last]
                        return a == b or b == c or a == c

                    last = range_int(r, 2, n)
                    while degenerate(last):
                        last = range_int(r, 2, n)
                        while degenerate(last) and last + 1 < n:
                            last += 1
                    corners = indices[last - 2:last + 1]
                else:
                    t = range_int(r, 0, len(indices) // 3)
                    corners = indices[3 * t:3 * t + 3]
                x, y = random01(r), random01(r)
                if x + y > ONE:
                    x, y = ONE - x, ONE - y
                w = (x, y, ONE - x - y)

                def blend(values):
                    a, b, c = (values[i] for i in corners)
                    return add(add(mul(a, w[0]), mul(b, w[1])), mul(c, w[2]))

                point = scale_matrix.apply(blend(vertices))
                normal = normalize_or_zero(normal_matrix.apply(blend(normals))) if normals else v3(0, 0, 0)
            self.finish_mesh_birth(r, p, dt, velocity, rotation, point, normal)
            self.particles.append(p)
            self.grow_bounds(p.position)

    def at_vertex(self, r, p, dt, vertex, scale_matrix, normal_matrix):
        mesh = self.s["mesh"]
        self.init_energy(r, p, dt)
        point = scale_matrix.apply(mesh["vertices"][vertex])
        normal = normalize_or_zero(normal_matrix.apply(mesh["normals"][vertex])) if mesh["normals"] else v3(0, 0, 0)
        return point, normal

    def finish_mesh_birth(self, r, p, dt, velocity, rotation, point, normal):
        s = self.s
        p.position = add(self.spread(r, velocity, dt), rotation.apply(point))
        speed = range_float(r, s["minNormalVelocity"], s["maxNormalVelocity"])
        p.velocity = add(velocity, mul(normal, speed))
        p.velocity = add(p.velocity, rotation.apply(scale(inside_unit_sphere(r), s["rndVelocity"])))
        self.rotation_and_spin(r, p)
        p.color = WHITE
        p.size = range_float(r, s["minSize"], s["maxSize"])

    # ---- The animator ----

    def animate(self, dt):
        a = self.s["animator"]
        if not self.particles:
            return
        self.bounds = None
        dt = F(dt)
        force = mul(a["force"], dt)
        extent = mul(a["rndForce"], dt)
        if self.s["worldSpace"]:
            turn = add(a["worldRotationAxis"], self.direction(a["localRotationAxis"]))
        else:
            turn = add(self.inverse_direction(a["worldRotationAxis"]), a["localRotationAxis"])
        turn = mul(turn, dt)
        damping = powf(F(a["damping"]), dt)
        growth = powf(max(ONE + F(a["sizeGrow"]), ZERO), dt)
        keys = list(reversed(a["colors"]))
        limit = F(4.0) - F(0.00001)
        i = 0
        while i < len(self.particles):
            p = self.particles[i]
            p.energy = p.energy - dt
            if not p.energy > ZERO:
                self.particles[i] = self.particles[-1]
                self.particles.pop()
                continue
            t = p.energy * F(4.0) / p.start
            t = min(t, limit)
            k = int(t)
            w = int((t - F(k)) * F(255.0) + F(0.5))
            p.color = lerp_color(keys[k], keys[k + 1], w)
            p.velocity = add(mul(p.velocity, damping), force)
            rx = range_float(self.world.animator, -extent[0], extent[0])
            ry = range_float(self.world.animator, -extent[1], extent[1])
            rz = range_float(self.world.animator, -extent[2], extent[2])
            p.velocity = add(p.velocity, (rx, ry, rz))
            p.velocity = add(p.velocity, cross(turn, p.velocity))
            p.position = add(p.position, mul(p.velocity, dt))
            p.size = p.size * growth
            self.grow_bounds(p.position)
            p.rotation = p.rotation + p.angular * dt
            i += 1
        largest = self.max_emitter_size + powf(max(ONE + F(a["sizeGrow"]), ZERO), self.max_energy)
        self.max_particle_size = largest


# ---- The scenarios ----

HALF_TURN_Y = [-1, 0, 0, 0, 1, 0, 0, 0, -1]
IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1]
DEFAULT_KEYS = [(255, 255, 255, 10), (255, 255, 255, 180), (255, 255, 255, 255), (255, 255, 255, 180), (255, 255, 255, 10)]

BASE = {
    "shape": "ellipsoid", "worldSpace": True, "oneShot": False, "emit": True, "rndRotation": False,
    "minSize": 0.1, "maxSize": 0.1, "minEnergy": 3.0, "maxEnergy": 3.0, "minEmission": 50.0, "maxEmission": 50.0,
    "emitterVelocityScale": 0.05, "worldVelocity": (0, 0, 0), "localVelocity": (0, 0, 0), "tangentVelocity": (0, 0, 0),
    "rndVelocity": (0, 0, 0), "angularVelocity": 0.0, "rndAngularVelocity": 0.0,
    "ellipsoid": (1, 1, 1), "minEmitterRange": 0.0,
    "meshMode": "vertices", "minNormalVelocity": 0.0, "maxNormalVelocity": 0.0, "mesh": None,
    "halfTurn": False, "scale": (1, 1, 1), "animator": None,
}

ANIMATOR = {
    "worldRotationAxis": (0, 0.5, 0), "localRotationAxis": (0.25, 0, 0), "rndForce": (0.5, 0.25, 0.75),
    "force": (0, -2, 0.5), "damping": 0.8, "sizeGrow": 0.5, "colors": DEFAULT_KEYS,
}

# A bent strip of six vertices with normals: (0, 1, 2), (1, 2, 3), then a
# joining triangle (2, 3, 3), (3, 3, 4), then (3, 4, 5).
STRIP_MESH = {
    "vertices": [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0.5), (0, 2, 1), (1, 2, 1.5)],
    "normals": [(0, 0, -1), (0, 0.6, -0.8), (0, 0, -1), (0.6, 0, -0.8), (0, -0.6, -0.8), (0, 0, -1)],
    "indices": [0, 1, 2, 3, 3, 4, 5],
    "strip": True,
}

LIST_MESH = {
    "vertices": [(0, 0, 0), (2, 0, 0), (0, 0, 2), (2, 0, 2), (1, 1, 1)],
    "normals": [(0, 1, 0), (0, 1, 0), (0, 1, 0), (0, 1, 0), (0.6, 0.8, 0)],
    "indices": [0, 2, 1, 1, 2, 3, 0, 1, 4, 2, 3, 4],
    "strip": False,
}


def scenario(name, frames, checkpoints, **changes):
    s = dict(BASE)
    s.update(changes)
    s["name"] = name
    s["frames"] = frames
    s["checkpoints"] = checkpoints
    for key in ("worldVelocity", "localVelocity", "tangentVelocity", "rndVelocity", "ellipsoid", "scale"):
        s[key] = v3(*s[key])
    if s["animator"] is not None:
        a = dict(s["animator"])
        for key in ("worldRotationAxis", "localRotationAxis", "rndForce", "force"):
            a[key] = v3(*a[key])
        s["animator"] = a
    if s["mesh"] is not None:
        m = dict(s["mesh"])
        m["vertices"] = [v3(*v) for v in m["vertices"]]
        m["normals"] = [v3(*v) for v in m["normals"]]
        s["mesh"] = m
    s["rotationMatrix"] = HALF_TURN_Y if s["halfTurn"] else IDENTITY
    return s


def frames_of(dts, motion):
    """(delta time, emitter position) per frame; motion maps the frame's index to a position."""
    return [(F(dt), v3(*motion(i))) for i, dt in enumerate(dts)]


MIXED_DTS = [1 / 64] * 20 + [1 / 32] * 10 + [3 / 64] * 6 + [1 / 64] * 24


SCENARIOS = [
    scenario("ellipsoid, continuous, world space, moving, with animator",
             frames_of(MIXED_DTS, lambda i: (0.25 * i, 0.0, -0.125 * i)), [1, 15, 40, 60],
             minSize=0.1, maxSize=0.3, minEnergy=0.5, maxEnergy=1.0, minEmission=40.0, maxEmission=60.0,
             worldVelocity=(0, 1, 0), localVelocity=(0.5, 0, 0), rndVelocity=(0.2, 0.3, 0.1),
             tangentVelocity=(0.5, 0.25, 0.1), rndRotation=True, angularVelocity=45.0, rndAngularVelocity=30.0,
             ellipsoid=(1, 0.5, 2), minEmitterRange=0.25, halfTurn=True, animator=ANIMATOR),
    scenario("ellipsoid, one-shot, local space, with animator",
             frames_of([1 / 64] * 50, lambda i: (3.0, 1.0, 0.5 * i)), [1, 30, 50],
             minSize=0.2, maxSize=0.4, minEnergy=0.3, maxEnergy=0.6, minEmission=12.0, maxEmission=12.0,
             worldVelocity=(1, 0, 0.5), localVelocity=(0, 0.5, 0), rndVelocity=(0.1, 0.1, 0.1),
             tangentVelocity=(1, 0, 0), angularVelocity=-90.0, rndAngularVelocity=10.0,
             ellipsoid=(0.5, 0.5, 0.5), minEmitterRange=1.0, worldSpace=False, oneShot=True, halfTurn=True,
             animator=dict(ANIMATOR, damping=0.5, sizeGrow=-0.25,
                           colors=[(255, 0, 0, 255), (0, 255, 0, 200), (0, 0, 255, 150), (255, 255, 0, 100), (0, 255, 255, 0)])),
    scenario("ellipsoid, continuous, world space, still, no animator",
             frames_of([1 / 32] * 8, lambda i: (1.0, 2.0, 3.0)), [8],
             minEnergy=1.0, maxEnergy=2.0, minEmission=20.0, maxEmission=30.0, ellipsoid=(0, 0, 0),
             rndVelocity=(1, 1, 1), tangentVelocity=(0, 0, 2)),
    scenario("mesh strip, continuous, world space, scaled, with animator",
             frames_of(MIXED_DTS[:36], lambda i: (0.0, 0.5 * i, 0.0)), [1, 20, 36],
             shape="mesh", mesh=STRIP_MESH, meshMode="triangles", minNormalVelocity=0.5, maxNormalVelocity=1.5,
             minEnergy=0.25, maxEnergy=0.75, minEmission=30.0, maxEmission=70.0, rndVelocity=(0.1, 0.2, 0.3),
             localVelocity=(0, 0, 1), rndRotation=True, rndAngularVelocity=90.0, halfTurn=True, scale=(2, 1, 1),
             animator=ANIMATOR),
    scenario("mesh list, one-shot, local space, with animator",
             frames_of([1 / 64] * 40, lambda i: (-1.0, 0.0, 0.25 * i)), [1, 40],
             shape="mesh", mesh=LIST_MESH, meshMode="triangles", minNormalVelocity=-1.0, maxNormalVelocity=1.0,
             minEnergy=0.2, maxEnergy=0.4, minEmission=9.0, maxEmission=9.0, oneShot=True, worldSpace=False,
             worldVelocity=(0, 0, 1), scale=(2, 1, 1), halfTurn=True, animator=ANIMATOR),
    scenario("mesh vertices at random, continuous, world space, with animator",
             frames_of([1 / 64] * 30, lambda i: (0.0, 0.0, 0.0)), [30],
             shape="mesh", mesh=LIST_MESH, meshMode="vertices", minNormalVelocity=2.0, maxNormalVelocity=2.0,
             minEnergy=0.5, maxEnergy=0.5, minEmission=100.0, maxEmission=100.0, animator=dict(ANIMATOR, rndForce=(0, 0, 0))),
    scenario("mesh vertices in turn, continuous, local space",
             frames_of([1 / 64] * 12, lambda i: (0.0, 0.0, 0.0)), [12],
             shape="mesh", mesh=STRIP_MESH, meshMode="systematic", minNormalVelocity=1.0, maxNormalVelocity=1.0,
             minEmission=200.0, maxEmission=200.0, worldSpace=False, halfTurn=True),
]


def run(s):
    world = World()
    system = System(world, s)
    states = {}
    for index, (dt, position) in enumerate(s["frames"], start=1):
        system.step(dt, position)
        if index in s["checkpoints"]:
            states[index] = ([p.copy() for p in system.particles], system.remainder)
    return states


def c_float(value):
    return "0x%08Xu" % bits(value)


def c_vector(v):
    return "{ %s, %s, %s }" % tuple(repr(float(F(c))) + "f" for c in v)


def main():
    out = []
    out.append("// Generated by particle_reference.py (numpy); do not edit by hand.")
    out.append("// clang-format off")
    out.append("// Settings as written; particle floats by their bit patterns.")
    out.append("")
    for number, s in enumerate(SCENARIOS):
        states = run(s)
        for checkpoint in s["checkpoints"]:
            particles, remainder = states[checkpoint]
            out.append("const UInt32 kScenario%dFrame%dParticles[] = {" % (number, checkpoint))
            for p in particles:
                values = list(p.position) + list(p.velocity) + [p.size, p.rotation, p.angular, p.energy, p.start]
                out.append("    " + ", ".join(c_float(v) for v in values) + ", 0x%08Xu," % pack_color(p.color))
            if not particles:
                out.append("    0u,")
            out.append("};")
        out.append("const GoldenCheckpoint kScenario%dCheckpoints[] = {" % number)
        for checkpoint in s["checkpoints"]:
            particles, remainder = states[checkpoint]
            out.append("    { %d, %d, %s, kScenario%dFrame%dParticles }," % (checkpoint, len(particles), c_float(remainder), number, checkpoint))
        out.append("};")
        out.append("const GoldenFrame kScenario%dFrames[] = {" % number)
        for dt, position in s["frames"]:
            out.append("    { %s, %s }," % (c_float(dt), c_vector(position)))
        out.append("};")
        out.append("")

    def mesh_literal(m):
        if m is None:
            return "nullptr"
        return "&k%sMesh" % ("Strip" if m["strip"] else "List")

    for name, m in (("Strip", STRIP_MESH), ("List", LIST_MESH)):
        out.append("const GoldenMesh k%sMesh = {" % name)
        out.append("    { %s }," % ", ".join(c_vector(v) for v in m["vertices"]))
        out.append("    { %s }," % ", ".join(c_vector(v) for v in m["normals"]))
        out.append("    { %s }," % ", ".join(str(i) for i in m["indices"]))
        out.append("    %s," % ("true" if m["strip"] else "false"))
        out.append("};")
    out.append("")

    out.append("const GoldenScenario kGoldenScenarios[] = {")
    for number, s in enumerate(SCENARIOS):
        s_mesh = None if s["mesh"] is None else (STRIP_MESH if s["mesh"]["strip"] else LIST_MESH)
        a = s["animator"]
        out.append("    {")
        out.append("        %s," % ('"' + s["name"] + '"'))
        out.append("        %s, %s, %s, %s," % ("true" if s["shape"] == "mesh" else "false", "true" if s["worldSpace"] else "false",
                                               "true" if s["oneShot"] else "false", "true" if s["rndRotation"] else "false"))
        out.append("        { %s }," % ", ".join(repr(float(F(s[k]))) + "f" for k in (
            "minSize", "maxSize", "minEnergy", "maxEnergy", "minEmission", "maxEmission", "emitterVelocityScale",
            "angularVelocity", "rndAngularVelocity", "minEmitterRange", "minNormalVelocity", "maxNormalVelocity")))
        out.append("        %s, %s, %s, %s, %s," % tuple(c_vector(s[k]) for k in (
            "worldVelocity", "localVelocity", "tangentVelocity", "rndVelocity", "ellipsoid")))
        out.append("        %s, %s, %s," % ("%d" % {"vertices": 0, "systematic": 1, "triangles": 2}[s["meshMode"]], mesh_literal(s_mesh),
                                            "true" if s["halfTurn"] else "false"))
        out.append("        %s," % c_vector(s["scale"]))
        if a is None:
            out.append("        false, {}, {}, {}, {}, 0.0f, 0.0f, {},")
        else:
            out.append("        true, %s, %s, %s, %s, %sf, %sf," % (
                c_vector(a["worldRotationAxis"]), c_vector(a["localRotationAxis"]), c_vector(a["rndForce"]), c_vector(a["force"]),
                repr(float(F(a["damping"]))), repr(float(F(a["sizeGrow"])))))
            out.append("        { %s }," % ", ".join("ColorRGBA32(%d, %d, %d, %d)" % c for c in a["colors"]))
        out.append("        kScenario%dFrames, %d, kScenario%dCheckpoints, %d," % (number, len(s["frames"]), number, len(s["checkpoints"])))
        out.append("    },")
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
