#!/usr/bin/env python3
"""The heights of a character's jump from flat ground, step by step, in
float32 as the mover's fixed step computes them: gravity 95, take-off speed
20, a 0.02 s step. Written apart from the mover from its step rules; prints
JumpGoldens.cs beside this folder."""
import os
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def heights(gravity=95.0, jump_speed=20.0, dt=0.02):
    dt = f32(dt)
    fall = f32(f32(-1.0 * f32(gravity)) * dt)
    vy = 0.0
    y = 0.0
    out = []
    # The take-off step: grounded, so the fall is raised to 0, gravity
    # applied, then replaced by the jump.
    vy = f32(max(vy, 0.0) + fall)
    vy = f32(jump_speed)
    while True:
        y = f32(y + f32(vy * dt))
        if y <= 0:
            break
        out.append(y)
        vy = f32(vy + fall)
    return out


def main():
    table = heights()
    lines = ['// Written by Fixtures/jump_model.py; do not edit.',
             'namespace InputTests',
             '{',
             '    static class JumpGoldens',
             '    {',
             '        // Height above the take-off point after each step in the air.',
             '        public static readonly float[] Heights =',
             '        {']
    for i in range(0, len(table), 6):
        lines.append('            ' + ' '.join('%.9gf,' % h for h in table[i:i + 6]))
    lines += ['        };', '    }', '}', '']
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'JumpGoldens.cs'), 'w') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()
