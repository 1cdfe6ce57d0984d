/*
 * Lays out a titled table on a card and turns it into an RGBA picture to be drawn over the game.
 * Showing a screen wraps its content in an overlay, keeps it in g_Shown and hands it to the
 * default GL host; nothing is painted until Picture is called with a size. PaintSystemScreen then
 * draws on a canvas at the layout's own scale and copies that, enlarged by a whole factor, into
 * the frame. The overlay keeps the result until the size changes.
 */
#include "Platform/App/SystemScreen.h"

#include "Platform/App/ScreenFont.h"
#include "Platform/GLContext/FrameOverlay.h"
#include "Platform/GLContext/GLHost.h"

#include <algorithm>
#include <array>
#include <memory>

// The header's extern declaration gives this const pointer external linkage; without that include
// it would be local to this source file.
const char* const kSystemScreenCloseHint = "Tap or press any key to close";

namespace
{
using Colour = std::array<uint8_t, 3>;

// The layout is made for the phone's screen held sideways, in its points.
constexpr int kBaseWidth = 480;
constexpr int kBaseHeight = 320;
constexpr int kCardMargin = 10;
constexpr int kCardPadding = 12;
constexpr int kColumnGap = 10;
// On the base layout the card is 460 wide and 436 inside its padding, so two blocks with this gap
// get 210 each.
constexpr int kBlockGap = 16;
constexpr int kRowSpacing = 3;
// The game behind the card, dimmed to this alpha of black.
constexpr uint8_t kDimAlpha = 150;

// Every text is at least 4.5:1 against what it stands on (the card and the
// shaded rows): white 14:1, the headings' grey 7:1, the title's gold 10:1.
constexpr Colour kCard = { 0x1F, 0x25, 0x2D };
constexpr Colour kShadedRow = { 0x27, 0x2E, 0x38 };
constexpr Colour kRule = { 0x3B, 0x44, 0x52 };
constexpr Colour kText = { 0xFF, 0xFF, 0xFF };
constexpr Colour kMuted = { 0xAE, 0xB7, 0xC4 };
constexpr Colour kTitle = { 0xFF, 0xD9, 0x66 };

// A picture at the layout's own scale; rows top first.
class Canvas
{
public:
    Canvas(int width, int height)
        : m_Width(width)
        , m_Height(height)
        , m_Pixels(static_cast<size_t>(width) * height * 4, 0)
    {
        // The pixels start as zeros, so setting each fourth byte gives black at the dimming alpha.
        // What the card does not cover keeps it.
        for (size_t i = 3; i < m_Pixels.size(); i += 4)
            m_Pixels[i] = kDimAlpha;
    }

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

    void Fill(int x0, int y0, int x1, int y1, const Colour& colour)
    {
        // Clamping here is what lets the loops use At, which checks nothing. A rectangle wholly
        // outside the canvas ends up empty and paints nothing.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, m_Width);
        y1 = std::min(y1, m_Height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                uint8_t* p = At(x, y);
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
                p[3] = 255;
            }
    }

    // Text with its baseline at y, from x, cut off at clipRight. The card
    // under it is opaque: the glyphs' coverage blends the colour into it.
    void Text(const ScreenFont& font, const std::string& text, int x, int baseline, const Colour& colour, int clipRight)
    {
        for (char c : text)
        {
            const ScreenGlyph& glyph = font.Glyph(c);
            for (int gy = 0; gy < glyph.height; ++gy)
            {
                const int y = baseline - glyph.top + gy;
                if (y < 0 || y >= m_Height)
                    continue;
                for (int gx = 0; gx < glyph.width; ++gx)
                {
                    const int px = x + glyph.left + gx;
                    const int coverage = font.Coverage(glyph, gx, gy);
                    // Glyphs are cut pixel by pixel, so a letter that crosses clipRight is shown
                    // in part. The pen still advances past the edge.
                    if (coverage == 0 || px < 0 || px >= std::min(clipRight, m_Width))
                        continue;
                    uint8_t* p = At(px, y);
                    // Adding 127 rounds to the nearest value. Coverage 255 gives exactly the text
                    // colour; alpha is left as it is, which is why the card must be filled first.
                    for (int i = 0; i < 3; ++i)
                        p[i] = static_cast<uint8_t>((colour[i] * coverage + p[i] * (255 - coverage) + 127) / 255);
                }
            }
            x += glyph.advance;
        }
    }

    // The picture at `scale` times its size in a frame of width × height
    // (at most scale - 1 pixels larger), centred; what it leaves free at the
    // edges is dimmed like the rest.
    void ScaleInto(int scale, int width, int height, std::vector<uint8_t>& rgba) const
    {
        rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = kDimAlpha;
        // Half of what is left over goes to each side: a frame 1442 wide at scale 3 holds a canvas
        // of 480, or 1440 pixels, so left is 1.
        const int left = (width - m_Width * scale) / 2;
        const int top = (height - m_Height * scale) / 2;
        for (int y = 0; y < height; ++y)
        {
            const int sy = (y - top) / scale;
            // Division rounds towards zero, so a row just above the picture also gives sy 0; only
            // the test against top keeps the first row from being repeated there. The columns
            // below need the same test.
            if (y < top || sy >= m_Height)
                continue;
            for (int x = 0; x < width; ++x)
            {
                const int sx = (x - left) / scale;
                if (x < left || sx >= m_Width)
                    continue;
                const uint8_t* source = m_Pixels.data() + (static_cast<size_t>(sy) * m_Width + sx) * 4;
                std::copy(source, source + 4, rgba.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
            }
        }
    }

private:
    uint8_t* At(int x, int y) { return m_Pixels.data() + (static_cast<size_t>(y) * m_Width + x) * 4; }

    int m_Width;
    int m_Height;
    std::vector<uint8_t> m_Pixels;
};

// Each column as wide as its widest text.
std::vector<int> NaturalWidths(const SystemScreenContent& content, const ScreenFont& font)
{
    std::vector<int> widths;
    for (size_t c = 0; c < content.columns.size(); ++c)
    {
        int widest = font.Measure(content.columns[c].heading.c_str());
        // A row may have fewer cells than there are columns; cells beyond the last column are not
        // measured, nor painted later.
        for (const std::vector<std::string>& row : content.rows)
            if (c < row.size())
                widest = std::max(widest, font.Measure(row[c].c_str()));
        widths.push_back(widest);
    }
    return widths;
}

int BlockWidth(const std::vector<int>& widths)
{
    // One gap fewer than columns: widths 30, 100 and 40 make 170 + 2 * 10 = 190. The empty case is
    // apart because size() - 1 would wrap around.
    int width = widths.empty() ? 0 : kColumnGap * static_cast<int>(widths.size() - 1);
    for (int w : widths)
        width += w;
    return width;
}

// Paints one line of cells, for the headings as well as the rows. There must be no more widths
// than content.columns, since both are indexed together.
void PaintRow(Canvas& canvas, const ScreenFont& font, const SystemScreenContent& content, const std::vector<std::string>& cells,
    const std::vector<int>& widths, int left, int baseline, const Colour& colour)
{
    int x = left;
    for (size_t c = 0; c < widths.size(); ++c)
    {
        const std::string text = c < cells.size() ? cells[c] : std::string();
        const int at = content.columns[c].alignRight ? x + widths[c] - font.Measure(text.c_str()) : x;
        canvas.Text(font, text, at, baseline, colour, x + widths[c]);
        x += widths[c] + kColumnGap;
    }
}

void Paint(const SystemScreenContent& content, Canvas& canvas)
{
    const ScreenFont& title = ScreenTitleFont();
    const ScreenFont& body = ScreenBodyFont();
    const int left = kCardMargin, top = kCardMargin;
    const int right = canvas.Width() - kCardMargin, bottom = canvas.Height() - kCardMargin;
    // The card painted over this leaves a border one pixel wide.
    canvas.Fill(left - 1, top - 1, right + 1, bottom + 1, kRule);
    canvas.Fill(left, top, right, bottom, kCard);
    const int inner = left + kCardPadding;
    const int innerWidth = right - kCardPadding - inner;

    const int titleBaseline = top + 10 + title.ascent;
    canvas.Text(title, content.title, inner, titleBaseline, kTitle, right - kCardPadding);
    const int rule = titleBaseline + title.descent + 6;
    canvas.Fill(inner, rule, right - kCardPadding, rule + 1, kRule);

    // The footer is placed from the card's bottom and the title from its top; the table gets the
    // height between them.
    const int footerBaseline = bottom - 8 - body.descent;
    const int hintWidth = body.Measure(kSystemScreenCloseHint);
    canvas.Text(body, kSystemScreenCloseHint, (left + right - hintWidth) / 2, footerBaseline, kMuted, right);

    const int tableTop = rule + 8;
    const int tableBottom = footerBaseline - body.ascent - 8;
    const int pitch = body.LineHeight() + kRowSpacing;
    // This return also guards the code below, which indexes widths and content.columns without
    // asking whether they are empty. Rows without columns show the empty text too.
    if (content.rows.empty() || content.columns.empty())
    {
        const int width = body.Measure(content.emptyText.c_str());
        canvas.Text(body, content.emptyText, (left + right - width) / 2, (tableTop + tableBottom) / 2 + body.ascent / 2, kMuted, right);
        return;
    }

    // A heading line, then as many rows as fit; a second block beside the
    // first when they do not all fit in one and two fit across.
    const int perBlock = std::max((tableBottom - tableTop - pitch - 3) / pitch, 1);
    std::vector<int> widths = NaturalWidths(content, body);
    // This needs the natural widths, before one is stretched to fill the block. On the base layout
    // a table 190 wide takes 2 * 190 + 16 = 396 of 436 and may have two blocks; one 215 wide would
    // take 446 and stays in one.
    const bool twoBlocks = static_cast<int>(content.rows.size()) > perBlock && 2 * BlockWidth(widths) + kBlockGap <= innerWidth;
    const int blocks = twoBlocks ? 2 : 1;
    const int blockWidth = twoBlocks ? (innerWidth - kBlockGap) / 2 : innerWidth;
    // The first column of texts (not numbers) takes what is left over, so
    // the columns after it line up on the block's right edge (or gives up
    // what is missing: its texts are then cut off).
    size_t wide = 0;
    // Stops at the last column at the latest, so wide is a valid index even when all columns are
    // right-aligned.
    while (wide + 1 < widths.size() && content.columns[wide].alignRight)
        ++wide;
    // With widths 30, 100 and 40 in a block of 210, the middle one grows to 100 + 210 - 190 = 120.
    // Both blocks share these widths.
    widths[wide] = std::max(widths[wide] + blockWidth - BlockWidth(widths), 0);
    // At least 1, because perBlock is, so taking one line away for the count cannot wrap. With 25
    // rows and two blocks of 10, 19 rows are shown and the last line says "and 6 more".
    const size_t capacity = static_cast<size_t>(perBlock * blocks);
    // What does not fit is told on the last line instead of its row.
    const size_t shown = content.rows.size() <= capacity ? content.rows.size() : capacity - 1;

    std::vector<std::string> headings;
    for (const SystemScreenColumn& column : content.columns)
        headings.push_back(column.heading);
    for (int block = 0; block < blocks; ++block)
    {
        const int x = inner + block * (blockWidth + kBlockGap);
        const int headingBaseline = tableTop + body.ascent;
        PaintRow(canvas, body, content, headings, widths, x, headingBaseline, kMuted);
        canvas.Fill(x, tableTop + pitch, x + blockWidth, tableTop + pitch + 1, kRule);
        for (int line = 0; line < perBlock; ++line)
        {
            const size_t index = static_cast<size_t>(block * perBlock + line);
            const int rowTop = tableTop + pitch + 3 + line * pitch;
            const int baseline = rowTop + kRowSpacing / 2 + body.ascent;
            // True only when rows were left out; when they all fit, shown equals the row count and
            // the next test ends the block.
            if (index == shown && shown < content.rows.size())
            {
                canvas.Text(body, "and " + std::to_string(content.rows.size() - shown) + " more", x, baseline, kMuted, x + blockWidth);
                break;
            }
            if (index >= shown)
                break;
            // The band must come before the row's text, as Fill overwrites what is there. It
            // reaches 4 past each side, within the card's padding of 12 and half the gap of 16.
            if (line % 2 == 1)
                canvas.Fill(x - 4, rowTop, x + blockWidth + 4, rowTop + pitch, kShadedRow);
            PaintRow(canvas, body, content, content.rows[index], widths, x, baseline, kText);
        }
    }
}

// Paints its content on the first call and again only when the size differs. The content cannot
// change after construction, so the size alone decides whether the picture still holds. The
// returned reference is to a member that the next repaint overwrites.
class SystemScreenOverlay : public FrameOverlay
{
public:
    explicit SystemScreenOverlay(SystemScreenContent content)
        : m_Content(std::move(content))
    {
    }

    const std::vector<uint8_t>& Picture(int width, int height) override
    {
        if (width != m_Width || height != m_Height)
        {
            PaintSystemScreen(m_Content, width, height, m_Picture);
            m_Width = width;
            m_Height = height;
        }
        return m_Picture;
    }

private:
    SystemScreenContent m_Content;
    std::vector<uint8_t> m_Picture;
    // No real frame has this size, so the first call paints.
    int m_Width = -1;
    int m_Height = -1;
};

// The screen that is up, or null. It is set even when there is no host, so closing and asking work
// the same without one.
std::shared_ptr<SystemScreenOverlay> g_Shown;

void ShowOnHost(const std::shared_ptr<SystemScreenOverlay>& overlay)
{
    if (GLHost* host = GLHost::GetDefault())
        host->SetOverlay(overlay);
}
} // namespace

void ShowSystemScreen(SystemScreenContent content)
{
    g_Shown = std::make_shared<SystemScreenOverlay>(std::move(content));
    ShowOnHost(g_Shown);
}

bool CloseSystemScreen()
{
    if (!g_Shown)
        return false;
    g_Shown.reset();
    ShowOnHost(nullptr);
    return true;
}

bool IsSystemScreenShown()
{
    return g_Shown != nullptr;
}

void PaintSystemScreen(const SystemScreenContent& content, int width, int height, std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0)
    {
        rgba.clear();
        return;
    }
    // Frames smaller than the base would give 0, so the scale is held at 1 and the canvas shrinks
    // instead: 320 × 240 is laid out in just that. A frame of 1136 × 640 gets scale 2 and a canvas
    // of 568 × 320, so extra width goes to the card.
    const int scale = std::max(1, std::min(width / kBaseWidth, height / kBaseHeight));
    Canvas canvas(width / scale, height / scale);
    Paint(content, canvas);
    canvas.ScaleInto(scale, width, height, rgba);
}
