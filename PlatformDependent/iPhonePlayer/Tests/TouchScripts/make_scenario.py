#!/usr/bin/env python3
# Writes Scenario.touches beside this file: the rows below, then the many
# key rows of the steady play. Change the rows here and run it again.
import os
head = """# Written by make_scenario.py beside this file; change it there.
# The game end to end (Scenario/ScenarioTests.cpp): the intro, the menu, a
# game of two players to its result panel, both shares, the friends, the
# gallery and a demonstration, the leaderboard and the achievements, then a
# minute of steady two-ball play. Points are those of the picture as shown,
# the screen held sideways: 480 x 320. Menus go by keys (arrows 273-276,
# Return 13, Escape 27), the balls by player one's S (115, a low push) and
# D (100, a low push right) and player two's down arrow (274); the join
# buttons, the result panel's buttons, the friends' Back and the Game
# Center buttons by taps, where the comments name them.
seed 5
shot 30 intro
# A tap skips the intro; the menu fades in and the notifier introduces itself.
60 0 down 240 160
62 0 up 240 160
shot 150 menu
# Return presses Play.
key 200 13 down
key 202 13 up
# Player one joins (a tap on the green join button), pushes low
# to the right (D), then low and straight (S): the Side Step combination;
# player two joins (a tap on the red join button).
320 0 down 88 216
322 0 up 88 216
key 380 100 down
key 382 100 up
key 468 115 down
key 470 115 up
500 1 down 298 216
502 1 up 298 216
shot 520 combination
key 540 115 down
key 542 115 up
# A short swipe up in the right half bounces ball two, one in the left half
# ball one; then nobody pushes: both balls are missed and lost, game over.
588 1 down 280 220
589 1 move 280 205
590 1 up 280 190
608 0 down 80 220
609 0 move 80 205
610 0 up 80 190
shot 900 result
# The result panel: Share, then its Post (a friends-network login and post).
910 0 down 152 188
912 0 up 152 188
970 0 down 240 258
972 0 up 240 258
# Chatter, then its Post (a chatter login and status).
1030 0 down 240 188
1032 0 up 240 188
1090 0 down 240 258
1092 0 up 240 258
# Menu: back to the menu.
1150 0 down 64 188
1152 0 up 64 188
shot 1300 menu-after-game
# Down and Return: the friends, logged in, in ranked rows; Back.
key 1350 274 down
key 1352 274 up
key 1380 13 down
key 1382 13 up
shot 1550 friends
1570 0 down 36 272
1572 0 up 36 272
# Down, right and Return: the gallery; down picks its first entry, whose
# demonstration plays; Escape goes back.
key 1750 274 down
key 1752 274 up
key 1780 275 down
key 1782 275 up
key 1810 13 down
key 1812 13 up
key 1970 274 down
key 1972 274 up
shot 2130 gallery
key 2350 27 down
key 2352 27 up
# The scoreboard buttons: Scores (the leaderboard), Awards (the achievements).
2550 0 down 424 162
2552 0 up 424 162
2600 0 down 424 202
2602 0 up 424 202
# Return: a second game; both players join by key, then each ball is pushed
# low and straight every 12 frames (a push counts only while it falls) for
# a minute and more.
key 2700 13 down
key 2702 13 up
key 2820 115 down
key 2822 115 up
key 2830 274 down
key 2832 274 up
"""
rows = [head.rstrip("\n")]
start, end, step = 2860, 2860 + 3780, 12
rows.append("# The steady play, from frame %d to %d." % (start, end))
for f in range(start, end, step):
    rows.append("key %d 115 down" % f)
    rows.append("key %d 274 down" % f)
    rows.append("key %d 115 up" % (f + 2))
    rows.append("key %d 274 up" % (f + 2))
rows.append("shot %d minute" % end)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "Scenario.touches"), "w") as out:
    out.write("\n".join(rows) + "\n")
