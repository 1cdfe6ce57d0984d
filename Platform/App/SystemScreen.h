#pragma once

// A screen of the platform's own over the game, as the phone's services show
// theirs (the scoreboard's leaderboard and achievements): a card with a
// title, a table under its column headings and a line that says how to
// close it, over the game's last frame dimmed. It is the GL host's overlay
// while it is up (FrameOverlay.h), so a present draws it over the window and
// over every frame read back; the player's own GL state and data are never
// touched. Whoever shows it pauses the player and closes it (a press of a
// pointer or a key, Application's overlay dismissal).
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct SystemScreenColumn
{
    std::string heading;
    bool alignRight = false; // numbers line up on their right edge
};

struct SystemScreenContent
{
    std::string title;
    std::vector<SystemScreenColumn> columns;
    // One text a column; a row with fewer cells leaves the rest empty.
    std::vector<std::vector<std::string>> rows;
    // Shown in place of the table when there is no row.
    std::string emptyText;
};

// What the screens say under their card: how to close them.
extern const char* const kSystemScreenCloseHint;

// Shows the screen over every present from now on (replacing one that is
// up) on the default GL host; without a host it is only remembered.
void ShowSystemScreen(SystemScreenContent content);
// Takes the screen away; false when none was up.
bool CloseSystemScreen();
bool IsSystemScreenShown();

// The picture of a screen for a frame shown width × height pixels: RGBA,
// straight alpha, rows top first. The layout is made for the phone's 480 ×
// 320 points and drawn at the largest whole multiple of them that fits, the
// card filling the frame within its margins. Rows that do not fit
// in one column of the table go on in a second beside it (when two fit
// across the card); what fits in neither is counted in a last line.
void PaintSystemScreen(const SystemScreenContent& content, int width, int height, std::vector<uint8_t>& rgba);
