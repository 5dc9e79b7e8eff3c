/*
 * Axis-aligned rectangle kept as a corner (x, y) plus a width and height. It has accessors for its
 * far edges, a point test that is half-open on the far edges, clipping against another rectangle,
 * and a Transfer that hands x, y, width and height to the serialiser in that order. Only Intersect
 * keeps width and height from going negative.
 */
#pragma once
#include "Runtime/Math/Vector2.h"

class Rectf
{
public:
    float x, y, width, height;

    constexpr Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    // GetRight and GetXMax give the same value, as do GetBottom and GetYMax; x + width is
    // recomputed on every call.
    float GetRight() const { return x + width; }
    float GetBottom() const { return y + height; }
    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetSize() const { return Vector2f(width, height); }
    Vector2f GetCenterPos() const { return Vector2f(x + width / 2.0f, y + height / 2.0f); }
    // A zero or negative size counts as empty, so a rectangle that Intersect clipped to nothing
    // reports empty.
    bool IsEmpty() const { return width <= 0.0f || height <= 0.0f; }

    // Half-open on the far edges.
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool Contains(const Vector2f& p) const { return Contains(p.x, p.y); }

    // Clips this rectangle to other; disjoint rectangles end with a zero width or height, never negative.
    void Intersect(const Rectf& other)
    {
        // The far edges are taken first, from the unclipped origins. Example: (0,0,10,10) clipped
        // to (5,5,10,10) gives x2 = y2 = 10, origin (5,5) and size 5 by 5. Clipping (0,0,2,2) to
        // (5,0,2,2) gives width 2 - 5 = -3, which is clamped to 0.
        const float x2 = (x + width) < (other.x + other.width) ? (x + width) : (other.x + other.width);
        const float y2 = (y + height) < (other.y + other.height) ? (y + height) : (other.y + other.height);
        x = x > other.x ? x : other.x;
        y = y > other.y ? y : other.y;
        width = x2 - x;
        height = y2 - y;
        if (width < 0.0f)
            width = 0.0f;
        if (height < 0.0f)
            height = 0.0f;
    }

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }

    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x", 0);
        transfer.Transfer(y, "y", 0);
        transfer.Transfer(width, "width", 0);
        transfer.Transfer(height, "height", 0);
    }
};
