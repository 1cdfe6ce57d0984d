#pragma once

// Positions and sizes of the platform's views, in points (the screen's pixels
// divided by its scale), origin at the top-left, y down.

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Size
{
    float width = 0.0f;
    float height = 0.0f;
};

struct Rect
{
    Point origin;
    Size size;

    // Half-open on the far edges, so neighbouring views never share a point.
    bool Contains(Point p) const
    {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
    }
};
