#include "Runtime/Math/Vector3.h"

Vector3f PerpendicularVector(const Vector3f& n)
{
    // Cross with whichever axis is far from n, so the result is never degenerate.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z / k, n.y / k);
    }
    float k = std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y / k, n.x / k, 0.0f);
}

void OrthoNormalize(Vector3f* u, Vector3f* v)
{
    float mag = Magnitude(*u);
    if (mag > 0.00001f)
        *u /= mag;
    else
        *u = Vector3f(1.0f, 0.0f, 0.0f);

    *v -= *u * Dot(*u, *v);
    mag = Magnitude(*v);
    if (mag < 0.00001f)
        *v = PerpendicularVector(*u);
    else
        *v /= mag;
}
