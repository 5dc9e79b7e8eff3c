#pragma once
// The immediate-mode GUI's stack of clip rectangles and its transformation matrix. Every GUI call
// begins a fresh stack covering the whole plane; groups, scroll views and windows push and pop.
// The stack converts points between the innermost clip's local space and absolute GUI space,
// keeps the current event's mouse values in local space, and on repaint loads the device's
// projection and the clip-texture matrix so that local geometry lands on the right pixels and is
// cut at the clip's edges. One state per process, main thread only.
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class InputEvent;

struct GUIClipRecord
{
    Rectf screenRect;          // absolute, already cut to the parent
    Vector2f scrollOffset;     // local (0, 0) lies at screenRect origin + scrollOffset
    Vector2f totalScrollOffset;
    Vector2f targetOrigin;     // absolute position of the render target's pixel (0, 0)
};

class GUIClip
{
public:
    static void InitializeClass();
    static void CleanupClass();

    // The event is the record the running GUI pass hands to scripts: its mouse position and delta
    // are rewritten in the innermost clip's space. type is the event type the pass runs with.
    static void Begin(InputEvent& event, int type);
    static void End(int type);
    static void EndThroughException();
    static void Push(InputEvent& event, int type, const Rectf& rect, const Vector2f& scroll,
                     const Vector2f& renderOffset, bool resetOffset);
    static void Pop(InputEvent& event, int type);
    static void SetMatrix(InputEvent& event, int type, const Matrix4x4f& matrix);
    static Matrix4x4f GetMatrix();

    static Vector2f Clip(const Vector2f& absolute);
    static Vector2f Unclip(const Vector2f& local);
    static Rectf Unclip(const Rectf& local);
    static Vector2f GetAbsoluteMousePosition();
    static bool GetEnabled();
    static Rectf GetVisibleRect();

    // Test access to the stack.
    static const std::vector<GUIClipRecord>& GetStack();

private:
    static void Apply(InputEvent& event, int type);
};

// Writes the device's GUI clip matrix so that rect maps onto the clip mask's opaque inside and
// everything else onto its transparent border, and remembers rect as the current clip rect.
void SetGUIClipTextureMatrix(const Rectf& rect);
Rectf GetGUIClipRect();
// The matrix SetGUIClipTextureMatrix computes for rect.
Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect);
