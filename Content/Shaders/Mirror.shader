// A flat mirror. Its reflection camera renders the mirrored scene into _MirrorTex and hands over
// _MirrorProjection, which takes the object's own vertex positions (object-linear coordinates) to
// where they appear in that picture; the projective divide happens per pixel. _Color tints it.
Shader "Table/Mirror" {
Properties {
    _Color ("Tint", Color) = (1,1,1,1)
    _MirrorTex ("Reflection", 2D) = "white" { TexGen ObjectLinear }
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Lighting Off
        SetTexture [_MirrorTex] {
            Matrix [_MirrorProjection]
            constantColor [_Color]
            Combine texture * constant
        }
    }
}
}
