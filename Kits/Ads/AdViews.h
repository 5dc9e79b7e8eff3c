#pragma once
// The view model the banner managers lay out: frames in screen points (origin top left, y down),
// an affine rotation about the frame's centre, alpha and a hidden flag. The ad overlay draws from
// these, so the arithmetic the managers do is exactly what appears on screen.
#include <cmath>

struct AdRect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const AdRect&) const = default;
};

// The linear part (a, b, c, d) of an affine transform: x' = a x + c y, y' = b x + d y.
struct AdTransform
{
    float a = 1, b = 0, c = 0, d = 1;
    bool operator==(const AdTransform&) const = default;

    static AdTransform Identity() { return {}; }
    static AdTransform Rotation(float radians)
    {
        const float cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs};
    }
    bool IsQuarterTurn() const { return std::fabs(a) < 0.5f; }
};

class AdView
{
public:
    virtual ~AdView() = default;

    AdRect frame;
    AdTransform transform;
    float alpha = 1.0f;
    bool hidden = false;
    bool userInteractionEnabled = false;
    // In the key window's view tree (the container is; a wrapper or banner is when its parent is).
    AdView* superview = nullptr;
    bool inWindow = false;
    // Bumped each time the view is brought to the front of the window, so later ones draw on top.
    int frontOrder = 0;
    AdRect animationFrom;
    double animationStart = -1;
    double animationDuration = 0;

    // A slide: the frame was set at once, the drawing moves there from `from` over the duration.
    void AnimateFrom(const AdRect& from, double now, double duration)
    {
        animationFrom = from;
        animationStart = now;
        animationDuration = duration;
    }
    // Where the view is drawn at `now` (the frame once any slide is over).
    AdRect PresentationFrame(double now) const;
    bool IsAnimating(double now) const { return animationStart >= 0 && now < animationStart + animationDuration; }

    void AddSubview(AdView& child) { child.superview = this; }
    void RemoveFromSuperview()
    {
        superview = nullptr;
        inWindow = false;
    }
    void AddToWindow();
    void BringToFront();

    // The window view this one is drawn in (itself when it is in the window), or null.
    const AdView* WindowAncestor() const;
};

// Interface orientations 1-4: 1 portrait, 2 portrait upside down, 3 and 4 landscape.
inline bool IsLandscapeOrientation(int orientation)
{
    return orientation == 3 || orientation == 4;
}
// Any value outside 1-4 stands for portrait.
inline int SanitizeOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}
// The edge the banner really sits on: the requested one, turned over in orientations 2 and 3.
inline bool EffectiveBannerOnBottom(bool requestedBottom, int orientation)
{
    return (orientation == 2 || orientation == 3) ? !requestedBottom : requestedBottom;
}
// The container's transform for an orientation: quarter turns for landscape, a half turn upside down.
AdTransform ContainerTransformForOrientation(int orientation);
