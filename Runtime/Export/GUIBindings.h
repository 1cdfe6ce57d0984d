#pragma once

// The argument records of the GUI's internal calls, laid out as their managed
// counterparts (QuarnEngine.Internal_DrawArguments and the others).

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <mono/metadata/object.h>

struct GUIDrawArguments
{
    MonoString* text;
    MonoObject* image;
    void* target; // the native style
    Rectf position;
};

struct GUIDrawWithTextSelectionArguments
{
    void* target;
    MonoString* text;
    MonoObject* image;
    Rectf position;
    int firstPos;
    int lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
};

struct InternalDrawTextureArguments
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int leftBorder;
    int rightBorder;
    int topBorder;
    int bottomBorder;
    ColorRGBA32 color;
    MonoObject* mat;
};
