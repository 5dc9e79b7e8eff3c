#include "Kits/Ads/AdViews.h"

namespace
{
int gFrontCounter = 0;
}

void AdView::AddToWindow()
{
    superview = nullptr;
    inWindow = true;
    BringToFront();
}

void AdView::BringToFront()
{
    frontOrder = ++gFrontCounter;
}

const AdView* AdView::WindowAncestor() const
{
    const AdView* view = this;
    // The view trees here are two or three deep; the bound only guards against a cycle.
    for (int depth = 0; view && depth < 16; ++depth)
    {
        if (view->inWindow)
            return view;
        view = view->superview;
    }
    return nullptr;
}

AdTransform ContainerTransformForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2: return AdTransform::Rotation(3.14159265f);
    case 3: return {0, 1, -1, 0};
    case 4: return {0, -1, 1, 0};
    default: return AdTransform::Identity();
    }
}

AdRect AdView::PresentationFrame(double now) const
{
    if (!IsAnimating(now) || animationDuration <= 0)
        return frame;
    double t = (now - animationStart) / animationDuration;
    t = t < 0 ? 0 : t;
    // Ease in and out, as the platform's default view animation does.
    const float k = static_cast<float>(t * t * (3 - 2 * t));
    auto mix = [k](float a, float b) { return a + (b - a) * k; };
    return {mix(animationFrom.x, frame.x), mix(animationFrom.y, frame.y), mix(animationFrom.width, frame.width),
            mix(animationFrom.height, frame.height)};
}
