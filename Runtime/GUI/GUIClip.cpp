/*
 * Maintains a stack of nested GUI clip rectangles in one lazily created global state, together
 * with a GUI matrix and its inverse. Begin resets the stack to one huge base record. Push adds a
 * child clipped to its parent, and Pop and End unwind the stack, with End reporting pushes and
 * pops that do not balance. After each change, Apply re-expresses the event's mouse position and
 * delta in the top clip's local space and updates the enabled flag and the visible rect. On
 * repaints with a device, Apply also sets the viewport, the clip texture matrix and a projection
 * that places and clips GUI drawing.
 */
#include "Runtime/GUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kEventTypeScrollWheel = 6;
const int kEventTypeRepaint = 7;
const int kEventTypeIgnore = 11;
const int kEventTypeUsed = 12;

// Holds the record stack, the GUI matrix and its inverse, the current and previous absolute mouse
// positions, and what the last Apply derived for the top record.
struct GUIClipState
{
    std::vector<GUIClipRecord> stack;
    Matrix4x4f matrix;
    Matrix4x4f inverseMatrix;
    Vector2f absoluteMousePosition = Vector2f(0, 0);
    Vector2f previousAbsoluteMousePosition = Vector2f(0, 0);
    Rectf visibleRect;
    bool enabled = false;
};

GUIClipState* gState = nullptr;
Rectf gCurrentClipRect;

// Created on first use, so calls made before InitializeClass or after CleanupClass still find a
// state.
GUIClipState& State()
{
    if (!gState)
        gState = new GUIClipState();
    return *gState;
}

Vector2f Project(const Matrix4x4f& matrix, const Vector2f& point)
{
    Vector3f out;
    matrix.PerspectiveMultiplyPoint3(Vector3f(point.x, point.y, 0.0f), out);
    return Vector2f(out.x, out.y);
}

// An orthographic projection over the pixel rectangle: x from left to right, y from bottom to top.
Matrix4x4f PixelMatrix(const Rectf& rect)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return projection;
}

// Pixel values from script-given rectangles: NaN becomes 0 and the range is held to what an int
// (or the screen) can hold, so the conversions below stay defined.
float PixelRange(float value)
{
    // NaN is the only value that is not equal to itself.
    if (!(value == value))
        return 0.0f;
    return std::clamp(value, -1.0e9f, 1.0e9f);
}

int BuiltinMatrixSlot(const char* name)
{
    // The slot stays -1 unless FindBuiltinMatrixParam writes one.
    int slot = -1;
    FindBuiltinMatrixParam(name, &slot);
    return slot;
}
}

Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f m;
    m.SetIdentity();
    // The negated tests also catch NaN sizes.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
    {
        // An empty clip shows nothing: every point lands on the mask's transparent corner texel,
        // instead of the infinite scale and undefined translation an empty size would give.
        m.Get(0, 0) = 0.0f;
        m.Get(1, 1) = 0.0f;
    }
    else
    {
        // Maps the rect into the 0.0625 to 0.9375 range. For x 10 and width 100, x 10 goes to
        // 0.0625 and x 110 goes to 0.0625 + 0.875 = 0.9375.
        const float sx = 0.875f / rect.width;
        const float sy = 0.875f / rect.height;
        m.Get(0, 0) = sx;
        m.Get(1, 1) = sy;
        m.Get(0, 3) = 0.0625f - rect.x * sx;
        m.Get(1, 3) = 0.0625f - rect.y * sy;
    }
    // This row makes the output z equal the input w, so it is 1 for points.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

void SetGUIClipTextureMatrix(const Rectf& rect)
{
    // The rect is recorded even without a device, so GetGUIClipRect reflects the latest call.
    gCurrentClipRect = rect;
    if (!IsGfxDevice())
        return;
    // The slot is looked up only once; when it is absent, the matrix is never written.
    static const int slot = BuiltinMatrixSlot("_GUIClipTextureMatrix");
    if (slot < 0)
        return;
    const Matrix4x4f m = CalculateGUIClipTextureMatrix(rect);
    std::copy(m.GetPtr(), m.GetPtr() + 16, GetGfxDevice().GetBuiltinParamValues().matrices[slot]);
}

Rectf GetGUIClipRect()
{
    return gCurrentClipRect;
}

void GUIClip::InitializeClass()
{
    State();
}

void GUIClip::CleanupClass()
{
    // Once the state is deleted, any later GUIClip call creates a fresh, empty state.
    delete gState;
    gState = nullptr;
}

const std::vector<GUIClipRecord>& GUIClip::GetStack()
{
    return State().stack;
}

Vector2f GUIClip::Clip(const Vector2f& absolute)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Vector2f(0, 0);
    const GUIClipRecord& r = s.stack.back();
    // The point goes through the inverse GUI matrix, then loses the top clip's screen position and
    // scroll. With only the base record (screen -10000, scroll 10000), the point comes back
    // unchanged.
    const Vector2f p = Project(s.inverseMatrix, absolute);
    return Vector2f(p.x - r.screenRect.x - r.scrollOffset.x, p.y - r.screenRect.y - r.scrollOffset.y);
}

Vector2f GUIClip::Unclip(const Vector2f& local)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Vector2f(0, 0);
    const GUIClipRecord& r = s.stack.back();
    // Applies the GUI matrix first, then adds back the top clip's scroll and screen position.
    const Vector2f p = Project(s.matrix, local);
    return Vector2f(p.x + r.scrollOffset.x + r.screenRect.x, p.y + r.scrollOffset.y + r.screenRect.y);
}

Rectf GUIClip::Unclip(const Rectf& local)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Rectf();
    const GUIClipRecord& r = s.stack.back();
    // A rect only gets the offsets added; the GUI matrix is not applied.
    return Rectf(local.x + r.screenRect.x + r.scrollOffset.x, local.y + r.screenRect.y + r.scrollOffset.y,
                 local.width, local.height);
}

Vector2f GUIClip::GetAbsoluteMousePosition()
{
    return State().absoluteMousePosition;
}

bool GUIClip::GetEnabled()
{
    return State().enabled;
}

Rectf GUIClip::GetVisibleRect()
{
    return State().visibleRect;
}

Matrix4x4f GUIClip::GetMatrix()
{
    return State().matrix;
}

void GUIClip::Apply(InputEvent& event, int type)
{
    GUIClipState& s = State();
    // The stack must not be empty here; each caller in this file leaves at least one record on it.
    const GUIClipRecord& r = s.stack.back();

    const Vector2f mouse = Clip(s.absoluteMousePosition);
    event.mousePositionX = mouse.x;
    event.mousePositionY = mouse.y;
    // enabled tells whether the mouse, taken back through the inverse matrix, lies inside the top
    // clip's screen rectangle.
    s.enabled = r.screenRect.Contains(Project(s.inverseMatrix, s.absoluteMousePosition));
    // Scroll wheel events keep their delta as given; other events get the mouse movement
    // re-expressed in local space.
    if (type != kEventTypeScrollWheel)
    {
        const Vector2f previous = Clip(s.previousAbsoluteMousePosition);
        event.deltaX = mouse.x - previous.x;
        event.deltaY = mouse.y - previous.y;
    }
    // In local coordinates, the visible area starts at minus the scroll and has the clip's size.
    s.visibleRect = Rectf(-r.scrollOffset.x, -r.scrollOffset.y, r.screenRect.width, r.screenRect.height);

    if (type != kEventTypeRepaint || !IsGfxDevice())
        return;
    // Sizes and offsets are sanitised and rounded to whole pixels. px and py give the clip's
    // position relative to its render target origin.
    const float w = std::max(PixelRange(r.screenRect.width), 0.0f);
    const float h = std::max(PixelRange(r.screenRect.height), 0.0f);
    const int px = int(std::floor(PixelRange(r.screenRect.x - r.targetOrigin.x) + 0.5f));
    const int py = int(std::floor(PixelRange(r.screenRect.y - r.targetOrigin.y) + 0.5f));
    // The screen size is held to at least 1 so the ratios below never divide by zero.
    const int screenWidth = std::max(GetScreenManager().GetWidth(), 1);
    const int screenHeight = std::max(GetScreenManager().GetHeight(), 1);
    // sx and sy are the clip's rounded size as a fraction of the screen: a clip 200 pixels wide on
    // an 800-pixel screen gives 0.25.
    const float sx = float(unsigned(w + 0.5f)) / float(screenWidth);
    const float sy = float(unsigned(h + 0.5f)) / float(screenHeight);
    const Vector3f m = s.matrix.MultiplyPoint3(Vector3f(float(px), float(py), 0.0f));
    Matrix4x4f placement;
    placement.SetIdentity();
    placement.Get(0, 0) = sx;
    placement.Get(1, 1) = sy;
    placement.Get(0, 3) = m.x * sx;
    placement.Get(1, 3) = m.y * sy;

    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, screenWidth, screenHeight);
    SetGUIClipTextureMatrix(s.visibleRect);

    // The scrolled origin is passed through the GUI matrix and scaled like placement; it gives
    // where the pixel window starts.
    Vector3f q = s.matrix.MultiplyPoint3(Vector3f(-r.scrollOffset.x, -r.scrollOffset.y, 0.0f));
    q.x *= sx;
    q.y *= sy;
    const float pixelWidth = std::floor(r.screenRect.width + 0.5f);
    const float pixelHeight = std::floor(r.screenRect.height + 0.5f);
    // Giving y + height with a negative height flips y, so GUI y grows downward. The final matrix
    // is projection, then placement, then the GUI matrix.
    Matrix4x4f projection = PixelMatrix(Rectf(q.x, q.y + pixelHeight, pixelWidth, -pixelHeight));
    projection *= placement;
    projection *= s.matrix;
    device.SetProjectionMatrix(projection.GetPtr());
    // Everything positional is in the projection, so the view matrix is identity.
    Matrix4x4f identity;
    device.SetViewMatrix(identity.GetPtr());
}

void GUIClip::Begin(InputEvent& event, int type)
{
    GUIClipState& s = State();
    s.absoluteMousePosition = Vector2f(event.mousePositionX, event.mousePositionY);
    // The previous position comes from the event's delta, so that Apply can re-express the
    // movement in local space.
    s.previousAbsoluteMousePosition = Vector2f(event.mousePositionX - event.deltaX, event.mousePositionY - event.deltaY);
    // Each pass starts from the identity matrix and one base record; that record covers a huge
    // area and cancels its own screen offset through its scroll.
    s.stack.clear();
    s.matrix.SetIdentity();
    s.inverseMatrix.SetIdentity();
    GUIClipRecord base;
    base.screenRect = Rectf(-10000, -10000, 40000, 40000);
    base.scrollOffset = Vector2f(10000, 10000);
    base.totalScrollOffset = Vector2f(0, 0);
    base.targetOrigin = Vector2f(0, 0);
    s.stack.push_back(base);
    Apply(event, type);
}

void GUIClip::Push(InputEvent& event, int type, const Rectf& rect, const Vector2f& scroll, const Vector2f& renderOffset,
                   bool resetOffset)
{
    GUIClipState& s = State();
    if (s.stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // Copied by value, since push_back below may reallocate the stack.
    const GUIClipRecord parent = s.stack.back();
    // The child's rect is given in the parent's local space; adding the parent's screen position
    // and scroll makes it absolute. Under the base record, x 50 stays 50.
    float x = rect.x + parent.screenRect.x + parent.scrollOffset.x;
    float y = rect.y + parent.screenRect.y + parent.scrollOffset.y;
    float right = x + rect.width;
    float bottom = y + rect.height;
    Vector2f adjusted = scroll;
    // A child that starts left of or above its parent is cut at the parent's edge, and its scroll
    // absorbs the cut so content stays put. With parent x 100 and child x 80, x becomes 100 and
    // the scroll drops by 20.
    if (x < parent.screenRect.x)
    {
        adjusted.x += x - parent.screenRect.x;
        x = parent.screenRect.x;
    }
    if (y < parent.screenRect.y)
    {
        adjusted.y += y - parent.screenRect.y;
        y = parent.screenRect.y;
    }
    // Right and bottom edges are clipped to the parent, and the max below keeps width and height
    // non-negative when the child lies entirely outside.
    right = std::min(right, parent.screenRect.x + parent.screenRect.width);
    bottom = std::min(bottom, parent.screenRect.y + parent.screenRect.height);

    GUIClipRecord record;
    record.screenRect = Rectf(x, y, std::max(right, x) - x, std::max(bottom, y) - y);
    record.scrollOffset = adjusted;
    record.totalScrollOffset = Vector2f(parent.totalScrollOffset.x + adjusted.x, parent.totalScrollOffset.y + adjusted.y);
    // resetOffset starts a new render target origin at this clip's scrolled corner plus
    // renderOffset; otherwise the parent's origin is inherited.
    record.targetOrigin = resetOffset ? Vector2f(x + adjusted.x + renderOffset.x, y + adjusted.y + renderOffset.y)
                                      : parent.targetOrigin;
    s.stack.push_back(record);
    Apply(event, type);
}

void GUIClip::Pop(InputEvent& event, int type)
{
    GUIClipState& s = State();
    // Pop refuses to remove the base record pushed by Begin; only End removes it.
    if (s.stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    s.stack.pop_back();
    Apply(event, type);
}

void GUIClip::End(int type)
{
    GUIClipState& s = State();
    // A normal end has only the base record left. Ignored and used events also end quietly,
    // dropping one record.
    if (s.stack.size() == 1 || type == kEventTypeIgnore || type == kEventTypeUsed)
    {
        if (!s.stack.empty())
            s.stack.pop_back();
        return;
    }
    char message[160];
    // Leftover pushes are reported, and one record is removed.
    if (s.stack.size() > 1)
    {
        std::snprintf(message, sizeof message,
                      "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced "
                      "(type:%i)",
                      type);
        ErrorString(message);
        s.stack.pop_back();
        return;
    }
    // Reaching this point means the stack was already empty.
    std::snprintf(message, sizeof message,
                  "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced "
                  "(type:%i)",
                  type);
    ErrorString(message);
}

void GUIClip::EndThroughException()
{
    // The whole stack is dropped without any balance check.
    State().stack.clear();
}

void GUIClip::SetMatrix(InputEvent& event, int type, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // A non-invertible matrix is rejected, and the previous matrix and its inverse stay in force.
    if (!Matrix4x4f::Invert(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    GUIClipState& s = State();
    s.matrix = matrix;
    s.inverseMatrix = inverse;
    // Apply runs only while a GUI pass has records for it to work on.
    if (!s.stack.empty())
        Apply(event, type);
}
