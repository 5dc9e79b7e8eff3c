#pragma once
// Values of pass state that are literals or references to shader properties, resolved against
// a material's property values each time the pass is applied.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Shivra
{
class PropertyStore;
}

struct ValueOrProperty
{
    float value = 0;
    int propertyID = -1;  // -1: the value applies; else a float property

    ValueOrProperty() = default;
    explicit ValueOrProperty(float v) : value(v) {}
    float Resolve(const Shivra::PropertyStore* props) const;
};

struct TexEnvColor
{
    ValueOrProperty components[4];
    int colorPropertyID = -1;  // -1: the components apply; else a vector property giving all four

    TexEnvColor() = default;
    TexEnvColor(float r, float g, float b, float a)
    {
        components[0].value = r;
        components[1].value = g;
        components[2].value = b;
        components[3].value = a;
    }
    Vector4f Resolve(const Shivra::PropertyStore* props) const;
};

struct MatrixOrProperty
{
    Matrix4x4f matrix;
    int propertyID = -1;  // -1: the matrix applies; else a matrix property

    const Matrix4x4f& Resolve(const Shivra::PropertyStore* props) const;
};
