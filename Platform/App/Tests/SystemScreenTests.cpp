#include "Platform/App/SystemScreen.h"
#include "Platform/GLContext/FrameOverlay.h"
#include "Platform/GLContext/HeadlessGLHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using ScreenRgba = std::array<int, 4>;

struct ScreenPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    ScreenRgba At(int x, int y) const
    {
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return { p[0], p[1], p[2], p[3] };
    }
};

ScreenPicture PaintScreen(const SystemScreenContent& content, int width = 480, int height = 320)
{
    ScreenPicture picture;
    picture.width = width;
    picture.height = height;
    PaintSystemScreen(content, width, height, picture.rgba);
    return picture;
}

double ScreenLuminance(const ScreenRgba& c)
{
    double sum = 0.0;
    const double weights[3] = { 0.2126, 0.7152, 0.0722 };
    for (int i = 0; i < 3; ++i)
    {
        const double v = c[i] / 255.0;
        sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double ScreenContrast(const ScreenRgba& a, const ScreenRgba& b)
{
    const double la = ScreenLuminance(a), lb = ScreenLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest text colour in a band of rows across the card: the pixel
// that differs most from what the band's first pixel shows (the card or a
// shaded row), with that background.
std::pair<ScreenRgba, ScreenRgba> StrongestInBand(const ScreenPicture& picture, int top, int bottom)
{
    const ScreenRgba background = picture.At(14, top);
    ScreenRgba strongest = background;
    for (int y = top; y < bottom; ++y)
        for (int x = 14; x < picture.width - 14; ++x)
            if (ScreenContrast(picture.At(x, y), background) > ScreenContrast(strongest, background))
                strongest = picture.At(x, y);
    return { strongest, background };
}

// Rows that hold some pixel unlike the card and the shaded rows, between
// left and right (and top and bottom).
std::vector<int> RowsWithText(const ScreenPicture& picture, int left, int right, int top = 12, int bottom = 308)
{
    std::vector<int> rows;
    const ScreenRgba card = picture.At(14, 14);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            const ScreenRgba p = picture.At(x, y);
            if (ScreenContrast(p, card) > 1.6)
            {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

SystemScreenContent Achievements(int count)
{
    SystemScreenContent content;
    content.title = "Achievements";
    content.columns = { { "Achievement", false }, { "Achieved", false }, { "Progress", true } };
    for (int i = 0; i < count; ++i)
        content.rows.push_back({ "Medal " + std::to_string(i), i % 3 == 0 ? "Yes" : "No", i % 3 == 0 ? "100%" : "0%" });
    return content;
}
} // namespace

// A screen dims the game all round an opaque card, and every text on the
// card (title, headings, rows, the closing hint) reads at 4.5:1 or more
// against the card or the shaded row it stands on.
TEST(SystemScreen, TextsOnTheCardOverTheDimmedGameReadAtFourAndAHalfToOne)
{
    SystemScreenContent content;
    content.title = "High scores (all time)";
    content.columns = { { "Rank", true }, { "Player", false }, { "Score", true } };
    content.rows = { { "1", "Kim", "5100" }, { "2", "Robin", "2400" }, { "3", "Local Player", "35" } };
    const ScreenPicture picture = PaintScreen(content);
    EXPECT_EQ(picture.At(2, 2), (ScreenRgba { 0, 0, 0, 150 })) << "the game shows through, dimmed";
    EXPECT_EQ(picture.At(240, 160)[3], 255) << "the card is opaque";

    const std::vector<int> rows = RowsWithText(picture, 14, 466);
    ASSERT_FALSE(rows.empty());
    // Bands of consecutive rows with text: title, headings, three rows, hint.
    std::vector<std::pair<int, int>> bands;
    for (int y : rows)
    {
        if (bands.empty() || y > bands.back().second + 1)
            bands.push_back({ y, y });
        else
            bands.back().second = y;
    }
    ASSERT_GE(bands.size(), 6u);
    for (const auto& [top, bottom] : bands)
    {
        const auto [text, background] = StrongestInBand(picture, top, bottom + 1);
        EXPECT_GE(ScreenContrast(text, background), 4.5) << "the text of rows " << top << " to " << bottom;
    }
}

// Rows that do not fit under each other go on in a second column beside
// the first; what fits in neither is counted on the last line, not drawn
// over the hint.
TEST(SystemScreen, RowsFlowIntoASecondColumnAndTheRestIsCounted)
{
    struct Case
    {
        const char* name;
        int rows;
        bool secondColumn;
    };
    const Case cases[] = {
        { "a few", 5, false },
        { "more than a column holds", 20, true },
        { "more than both hold", 80, true },
    };
    const ScreenPicture empty = PaintScreen(Achievements(0));
    const std::vector<int> hint = RowsWithText(empty, 14, 466);
    for (const Case& c : cases)
    {
        const ScreenPicture picture = PaintScreen(Achievements(c.rows));
        // The second column's first texts stand where one column leaves
        // a gap between its names and its other columns.
        EXPECT_EQ(!RowsWithText(picture, 240, 320, 40, 270).empty(), c.secondColumn) << c.name;
        // The hint's rows hold nothing but the hint.
        for (int y = hint.back() - 8; y <= hint.back(); ++y)
            for (int x = 14; x < 466; ++x)
                ASSERT_EQ(picture.At(x, y), empty.At(x, y)) << c.name << " at " << x << ", " << y;
    }
    // Only the count of what is left out tells 80 rows from 81.
    const ScreenPicture eighty = PaintScreen(Achievements(80));
    const ScreenPicture eightyOne = PaintScreen(Achievements(81));
    EXPECT_NE(eighty.rgba, eightyOne.rgba);
}

// On a screen twice the phone's size the same picture is drawn with every
// pixel doubled.
TEST(SystemScreen, ATwiceAsLargeFrameGetsThePictureDoubled)
{
    const SystemScreenContent content = Achievements(3);
    const ScreenPicture small = PaintScreen(content);
    const ScreenPicture large = PaintScreen(content, 960, 640);
    for (int y = 0; y < 640; y += 7)
        for (int x = 0; x < 960; x += 5)
            ASSERT_EQ(large.At(x, y), small.At(x / 2, y / 2)) << x << ", " << y;
}

// Showing a screen makes it the GL host's overlay until it closes.
TEST(SystemScreen, AScreenIsTheHostsOverlayWhileItIsUp)
{
    std::string error;
    std::unique_ptr<HeadlessGLHost> host = HeadlessGLHost::Create(8, 8, &error);
    ASSERT_TRUE(host) << error;
    GLHost::SetDefault(host.get());
    EXPECT_FALSE(CloseSystemScreen());
    ShowSystemScreen(Achievements(2));
    EXPECT_TRUE(IsSystemScreenShown());
    ASSERT_TRUE(host->GetOverlay());
    EXPECT_EQ(host->GetOverlay()->Picture(480, 320), PaintScreen(Achievements(2)).rgba);
    ShowSystemScreen(Achievements(4));
    EXPECT_EQ(host->GetOverlay()->Picture(480, 320), PaintScreen(Achievements(4)).rgba) << "the later screen replaces the earlier";
    EXPECT_TRUE(CloseSystemScreen());
    EXPECT_FALSE(IsSystemScreenShown());
    EXPECT_FALSE(host->GetOverlay());
    GLHost::SetDefault(nullptr);
}
