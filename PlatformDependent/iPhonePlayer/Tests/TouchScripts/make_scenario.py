#!/usr/bin/env python3
# Writes Scenario.touches beside this file: the rows below, then the many
# key rows of the steady play. Change the rows here and run it again.
import os
head = """# Written by make_scenario.py beside this file; change it there.
# The game end to end (Scenario/ScenarioTests.cpp): the intro, the menu, a
# game of two players to its result panel, its friends' scores (Submit,
# which logs in), both shares (each panel's page opened, the chatter panel
# closed once before it posts), the friends, the gallery and a
# demonstration, the scoreboard's leaderboard and achievements screens (each
# closed again), the music muted, both logins toggled off and on again, the
# evening level's tutorial played through (paused in a lesson), a game of
# one player to its result panel, then a minute of steady two-ball play.
# Points are those of the picture as
# shown, the screen held sideways: 480 x 320. Menus go by keys (arrows
# 273-276, Return 13, Escape 27), the balls by player one's S (115, a low
# push), D (100, a low push right), W (119, high), A (97, low left), E
# (101, high right) and Q (113, high left), player two's down and left
# arrows (274, 276); the join buttons, the result and share panels'
# buttons, the friends' Back, the scoreboard's switch and buttons, the
# music toggle, the login toggles and the pause menu by taps, where the
# comments name them.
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
# The title at two thirds of its life: larger, turned and fading.
shot 556 title
# A short swipe up in the right half bounces ball two, one in the left half
# ball one; then nobody pushes: both balls are missed and lost, game over.
588 1 down 280 220
589 1 move 280 205
590 1 up 280 190
608 0 down 80 220
609 0 move 80 205
610 0 up 80 190
shot 900 result
# The result panel: Submit (a friends-network login, then the score goes
# to the friends' table); Share, its More (the page opens), then its Post.
905 0 down 328 188
907 0 up 328 188
910 0 down 152 188
912 0 up 152 188
940 0 down 152 242
942 0 up 152 242
970 0 down 240 242
972 0 up 240 242
# Chatter, its Help (the page opens), then the panel's close button;
# Chatter again, then its Post (a chatter login and status).
1030 0 down 240 188
1032 0 up 240 188
1060 0 down 152 242
1062 0 up 152 242
shot 1080 share
1090 0 down 346 242
1092 0 up 346 242
1150 0 down 240 188
1152 0 up 240 188
1210 0 down 240 242
1212 0 up 240 242
# Menu: back to the menu.
1270 0 down 64 188
1272 0 up 64 188
shot 1420 menu-after-game
# Down and Return: the friends, logged in, in ranked rows; Back.
key 1470 274 down
key 1472 274 up
key 1500 13 down
key 1502 13 up
shot 1670 friends
1690 0 down 36 272
1692 0 up 36 272
# Down, right and Return: the gallery; down picks its first entry, whose
# demonstration plays; Escape goes back.
key 1870 274 down
key 1872 274 up
key 1900 275 down
key 1902 275 up
key 1930 13 down
key 1932 13 up
key 2090 274 down
key 2092 274 up
shot 2250 gallery
key 2470 27 down
key 2472 27 up
# The scoreboard: its switch shows its buttons; Scores opens the
# leaderboard screen over the paused menu, a tap closes it; Awards opens
# the achievements screen, Escape closes it.
2600 0 down 416 112
2602 0 up 416 112
2650 0 down 424 162
2652 0 up 424 162
shot 2700 leaderboard
2730 0 down 240 160
2732 0 up 240 160
2780 0 down 424 192
2782 0 up 424 192
shot 2830 achievements
key 2860 27 down
key 2862 27 up
# The music toggle, top right: the music is muted (and the choice kept).
2900 0 down 454 26
2902 0 up 454 26
# The login toggles, each with its status below it: both logged in by the
# shares, a tap on each logs it out, another logs it in again.
2910 0 down 56 72
2912 0 up 56 72
2920 0 down 424 72
2922 0 up 424 72
shot 2935 logged-out
2940 0 down 56 72
2942 0 up 56 72
2950 0 down 424 72
2952 0 up 424 72
shot 2990 logged-in
# Right and Return: Evening, the play level under the evening sky, in its
# tutorial. Player one joins; each lesson holds the ball above the floor
# until its push: S, then W (the second lesson's pointer swipes up, below
# its instruction; the pause button hides it, Resume brings it back), D,
# A, E, Q; player two joins by key; both S and down; D and left, the lanes
# swapped: the tutorial is done. Its Menu: back to the menu.
key 3000 275 down
key 3002 275 up
key 3030 13 down
key 3032 13 up
shot 3200 evening
3210 0 down 88 216
3212 0 up 88 216
key 3330 115 down
key 3332 115 up
shot 3460 lesson
3470 0 down 408 24
3472 0 up 408 24
shot 3500 lesson-paused
3510 0 down 104 148
3512 0 up 104 148
key 3560 119 down
key 3562 119 up
key 3720 100 down
key 3722 100 up
key 3880 97 down
key 3882 97 up
key 4040 101 down
key 4042 101 up
key 4200 113 down
key 4202 113 up
key 4380 274 down
key 4382 274 up
key 4540 115 down
key 4540 274 down
key 4542 115 up
key 4542 274 up
key 4700 100 down
key 4700 276 down
key 4702 100 up
key 4702 276 up
shot 4830 tutorial-done
4850 0 down 176 158
4852 0 up 176 158
# The menu again: the score board's switch as it was left, on, with its
# Scores and Awards shown.
shot 4990 menu-again
# Return: a game of one player, who joins by the join button and never
# pushes: the result panel of a score of 0, with no join for player two; a
# tap where player two's join button stood joins nobody. Menu.
key 5000 13 down
key 5002 13 up
5120 0 down 88 216
5122 0 up 88 216
shot 5400 result-alone
5410 0 down 298 216
5412 0 up 298 216
5460 0 down 64 188
5462 0 up 64 188
# Return: a last game; both players join by key, then each ball is pushed
# low and straight every 12 frames (a push counts only while it falls) for
# a minute and more.
key 5610 13 down
key 5612 13 up
key 5730 115 down
key 5732 115 up
key 5740 274 down
key 5742 274 up
"""
rows = [head.rstrip("\n")]
start, end, step = 5770, 5770 + 3780, 12
rows.append("# The steady play, from frame %d to %d." % (start, end))
for f in range(start, end, step):
    rows.append("key %d 115 down" % f)
    rows.append("key %d 274 down" % f)
    rows.append("key %d 115 up" % (f + 2))
    rows.append("key %d 274 up" % (f + 2))
rows.append("shot %d minute" % end)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "Scenario.touches"), "w") as out:
    out.write("\n".join(rows) + "\n")
