#!/usr/bin/python3
"""Independent reference for the bit-packed arrays of compressed meshes and
rotation curves, written with numpy alone: float32 quantisation and
packbits(bitorder='little') for the bit stream. Writes the golden tables that
PackedBitVectorTests.cpp compares against, bit for bit:

    /usr/bin/python3 packed_bit_vector_reference.py > PackedBitVectorGolden.inc
"""

import numpy as np

np.seterr(all="ignore")
F = np.float32
rng = np.random.default_rng(20240611)


def f32(values):
    return np.asarray(values, dtype=np.float32)


def float_bits(values):
    return [int(v) for v in f32(values).view(np.uint32)]


def pack_codes(codes, bits):
    """The stream of codes, each with `bits` bits, lowest bit first."""
    if bits == 0 or len(codes) == 0:
        return []
    stream = np.array([(int(c) >> k) & 1 for c in codes for k in range(bits)], dtype=np.uint8)
    return [int(b) for b in np.packbits(stream, bitorder="little")]


def unpack_codes(data, bits, count, first=0):
    stream = np.unpackbits(np.array(data, dtype=np.uint8), bitorder="little")
    codes = []
    for i in range(first, first + count):
        chunk = stream[i * bits:(i + 1) * bits]
        codes.append(sum(int(b) << k for k, b in enumerate(chunk)))
    return codes


def truncate_u32(value):
    value = F(value)
    if not value > 0:
        return 0
    if value >= F(4294967296.0):
        return 0xFFFFFFFF
    return int(np.trunc(value))


def clamp01(t):
    t = F(t)
    if not t > 0:
        return F(0)
    return t if t < 1 else F(1)


def clamp_bits(bits):
    bits = F(bits)
    if not bits >= 1:
        return 1
    if bits >= 32:
        return 32
    return int(bits)


def pack_floats(values, bits, adjust):
    values = f32(values)
    start = values.min()
    value_range = F(values.max() - start)
    wanted = F(F(bits) + np.ceil(np.log2(value_range))) if adjust else F(bits)
    packed_bits = clamp_bits(wanted)
    mask = F((1 << packed_bits) - 1)
    scale = F(1) / value_range
    codes = [truncate_u32(mask * clamp01(F(v - start) * scale)) for v in values]
    return value_range, start, packed_bits, pack_codes(codes, packed_bits)


def unpack_floats(value_range, start, bits, data, count, first=0):
    divisor = F(F((1 << bits) - 1) * (F(1) / value_range))
    return [F(F(c) / divisor + start) for c in unpack_codes(data, bits, count, first)]


def pack_ints(values):
    largest = max(values) if len(values) else 0
    bits = int(largest).bit_length()
    return bits, pack_codes(values, bits)


def pack_quaternions(quaternions):
    codes = []
    for q in quaternions:
        c = f32(q)
        dropped = int(np.argmax(np.abs(c)))  # argmax keeps the first of equal values
        stream = [dropped | (4 if c[dropped] < 0 else 0)]
        widths = [3]
        for k in range(4):
            if k == dropped:
                continue
            bits = 9 if k == (dropped + 1) % 4 else 10
            stream.append(truncate_u32(F((1 << bits) - 1) * clamp01(F(c[k] + F(1)) * F(0.5))))
            widths.append(bits)
        code = 0
        shift = 0
        for value, bits in zip(stream, widths):
            code |= value << shift
            shift += bits
        codes.append(code)
    return pack_codes(codes, 32)


def unpack_quaternions(data, count):
    out = []
    for code in unpack_codes(data, 32, count):
        header = code & 7
        dropped = header & 3
        shift = 3
        c = [F(0)] * 4
        total = F(0)
        for k in range(4):
            if k == dropped:
                continue
            bits = 9 if k == (dropped + 1) % 4 else 10
            item = (code >> shift) & ((1 << bits) - 1)
            shift += bits
            c[k] = F(np.float64(item) / (np.float64((1 << bits) - 1) * 0.5) - 1.0)
            total = F(total + F(c[k] * c[k]))
        rest = F(F(1) - total)
        value = F(np.sqrt(rest)) if rest > 0 else F(0)
        c[dropped] = -value if header & 4 else value
        out.extend(c)
    return out


def random_unit_quaternions(count):
    q = rng.normal(size=(count, 4))
    q /= np.linalg.norm(q, axis=1, keepdims=True)
    return f32(q)


def compress_curve(times, values, in_slopes, out_slopes):
    times = f32(times)
    base = min(F(0), times.min())
    codes = [truncate_u32(F(F(t - base) * F(100))) for t in times]
    deltas = [(c - p) & 0xFFFFFFFF for c, p in zip(codes, [0] + codes[:-1])]
    equal = bool(np.all(f32(in_slopes) == f32(out_slopes)))
    slopes = f32(in_slopes).reshape(-1) if equal else np.concatenate([f32(in_slopes).reshape(-1), f32(out_slopes).reshape(-1)])
    return deltas, slopes


def hex_list(values, width):
    return "{ " + ", ".join(("0x%0" + str(width) + "x") % v for v in values) + " }"


def emit_float_case(name, values, bits, adjust, first=0, count=None):
    value_range, start, packed_bits, data = pack_floats(values, bits, adjust)
    n = len(values) - first if count is None else count
    unpacked = unpack_floats(value_range, start, packed_bits, data, n, first)
    print('    { "%s", %d, %s, %d, %d,' % (name, bits, "true" if adjust else "false", first, -1 if count is None else count))
    print("      %s," % hex_list(float_bits(values), 8))
    print("      0x%08x, 0x%08x, %d," % (float_bits([value_range])[0], float_bits([start])[0], packed_bits))
    print("      %s," % hex_list(data, 2))
    print("      %s }," % hex_list(float_bits(unpacked), 8))


def emit_int_case(name, values):
    bits, data = pack_ints(values)
    print('    { "%s", %s, %d, %s },' % (name, hex_list(values, 8), bits, hex_list(data, 2)))


def emit_quaternion_case(name, quaternions):
    data = pack_quaternions(quaternions)
    unpacked = unpack_quaternions(data, len(quaternions))
    print('    { "%s",' % name)
    print("      %s," % hex_list(float_bits(f32(quaternions).reshape(-1)), 8))
    print("      %s," % hex_list(data, 2))
    print("      %s }," % hex_list(float_bits(unpacked), 8))


def emit_curve_case(name, times, values, in_slopes, out_slopes):
    deltas, slopes = compress_curve(times, values, in_slopes, out_slopes)
    time_bits, time_data = pack_ints(deltas)
    slope_range, slope_start, slope_bits, slope_data = pack_floats(slopes, 6, False)
    sums = np.cumsum(np.array(deltas, dtype=np.uint64)) & 0xFFFFFFFF
    expanded_times = [F(np.float64(s) * 0.01) for s in sums]
    expanded_slopes = unpack_floats(slope_range, slope_start, slope_bits, slope_data, len(slopes))
    print('    { "%s",' % name)
    print("      %s," % hex_list(float_bits(times), 8))
    print("      %s," % hex_list(float_bits(f32(values).reshape(-1)), 8))
    print("      %s," % hex_list(float_bits(f32(in_slopes).reshape(-1)), 8))
    print("      %s," % hex_list(float_bits(f32(out_slopes).reshape(-1)), 8))
    print("      %d, %s, %s," % (time_bits, hex_list(time_data, 2), hex_list(float_bits(expanded_times), 8)))
    print("      %s," % hex_list(pack_quaternions(values), 2))
    print("      0x%08x, 0x%08x, %d, %s," % (float_bits([slope_range])[0], float_bits([slope_start])[0], slope_bits, hex_list(slope_data, 2)))
    print("      %s }," % hex_list(float_bits(expanded_slopes), 8))


print("// Generated by packed_bit_vector_reference.py (numpy); do not edit by hand.")
print("// clang-format off")
print("// Floats are given by their bit patterns.")
print()
print("const FloatPackGolden kFloatPackGolden[] = {")
emit_float_case("worked example 0 1 2 in 2 bits", [0, 1, 2], 2, False)
emit_float_case("positions in 20 bits", rng.uniform(-5, 5, 30), 20, False)
emit_float_case("positions from item 7", rng.uniform(-100, 3, 21), 20, False, 7, 9)
emit_float_case("uv 0..1 adjusted to 16 bits", np.concatenate([[0, 1], rng.uniform(0, 1, 22)]), 16, True)
emit_float_case("uv 0..4 adjusted to 18 bits", np.concatenate([[0, 4], rng.uniform(0, 4, 10)]), 16, True)
emit_float_case("uv 0..0.5 adjusted to 15 bits", np.concatenate([[0, 0.5], rng.uniform(0, 0.5, 10)]), 16, True)
emit_float_case("normals in 8 bits", rng.uniform(-1, 1, 40), 8, False)
emit_float_case("slopes in 6 bits", rng.uniform(-3, 3, 17), 6, False)
emit_float_case("constant uv adjusted", [2.5] * 6, 16, True)
emit_float_case("tiny uv range adjusted below 1 bit", [0.25, 0.25 + 2 ** -18, 0.25], 16, True)
emit_float_case("32 bits", np.concatenate([[-1, 1], rng.uniform(-1, 1, 5)]), 32, False)
print("};")
print()
print("const IntPackGolden kIntPackGolden[] = {")
emit_int_case("0 to 4 in 3 bits", [0, 1, 2, 3, 4])
emit_int_case("all zero", [0, 0, 0, 0])
emit_int_case("indices below 1000", [int(v) for v in rng.integers(0, 1000, 25)])
emit_int_case("2^24 needs 25 bits", [16777216, 3, 16777215])
emit_int_case("full 32 bits", [0xFFFFFFFF, 0, 0x80000000, 12345])
print("};")
print()
print("const QuaternionPackGolden kQuaternionPackGolden[] = {")
emit_quaternion_case("identity", [[0, 0, 0, 1]])
emit_quaternion_case("negative w", [[0, 0, 0, -1]])
emit_quaternion_case("ties go to the earlier component", [[0.5, 0.5, 0.5, 0.5], [-0.5, 0.5, -0.5, 0.5], [0, 0.70710677, 0, -0.70710677]])
emit_quaternion_case("random rotations", random_unit_quaternions(24))
print("};")
print()
print("const RotationCurveGolden kRotationCurveGolden[] = {")
q = random_unit_quaternions(4)
s = f32(rng.uniform(-2, 2, (4, 4)))
emit_curve_case("times 0 0.5 1.25, equal slopes", [0, 0.5, 1.25], q[:3], s[:3], s[:3])
t = f32([-0.5, 0.0, 0.33, 1.7])
o = s.copy()
o[2, 1] += F(0.75)
emit_curve_case("negative start, one slope differs", t, q, s, o)
print("};")
