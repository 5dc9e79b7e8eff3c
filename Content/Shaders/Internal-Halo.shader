// Halos: the fall-off texture the render settings provide, tinted by the vertex colour and added
// over the scene; depth-tested but never written, so halos hide behind opaque geometry.
Shader "Hidden/Internal-Halo" {
SubShader {
    Tags { "ForceSupported" = "True" "Queue" = "Transparent" }
    Lighting Off
    Blend One One
    Cull Off
    ZWrite Off
    Fog { Color (0,0,0,0) }
    BindChannels {
        Bind "Vertex", vertex
        Bind "Color", color
        Bind "TexCoord", texcoord0
    }
    Pass {
        SetTexture [_HaloFalloff] {
            combine primary * texture alpha, primary * texture alpha
        }
    }
}
}
