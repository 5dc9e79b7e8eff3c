#pragma once
// The argument blocks the managed GUI style passes by address to its drawing calls. The managed
// twins (QuarnEngine.Internal_DrawArguments, ...) are checked against these at start-up.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class GUIStyle;

struct GUIStyleDrawArguments
{
    void* text;   // managed string or null
    void* image;  // managed Texture wrapper or null
    GUIStyle* target;
    Rectf position;
};

struct GUIStyleDrawWithTextSelectionArguments
{
    void* text;
    void* image;
    GUIStyle* target;
    Rectf position;
    int firstPos;
    int lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
};
