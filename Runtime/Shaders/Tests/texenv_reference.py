# The texture matrix of a texture slot computed independently in float32 with
# numpy: R * S * (p - centre) + centre + offset, R = ((c, s), (-s, c)) row by
# row, S the scale. Prints the sixteen column-major elements of each case.
import sys
import numpy as np

f = np.float32
cases = [line.split() for line in sys.stdin.read().strip().splitlines()]
for case in cases:
    sx, sy, ox, oy, cx, cy, r = (f(v) for v in case)
    if r == 0:
        s, c = f(0), f(1)
    else:
        a = r / f(360) * f(2) * f(3.1415927)
        s, c = np.sin(a, dtype=np.float32), np.cos(a, dtype=np.float32)
    rotation = np.array([[c, s], [-s, c]], dtype=np.float32)
    scale = np.diag(np.array([sx, sy], dtype=np.float32))
    linear = (rotation @ scale).astype(np.float32)
    centre = np.array([cx, cy], dtype=np.float32)
    translation = (centre + np.array([ox, oy], dtype=np.float32) - linear @ centre).astype(np.float32)
    m = np.identity(4, dtype=np.float32)
    m[0:2, 0:2] = linear
    m[0:2, 3] = translation
    print(" ".join("%.9g" % v for v in m.flatten(order="F")))
