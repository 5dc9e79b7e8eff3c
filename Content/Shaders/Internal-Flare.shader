// Lens flare elements: the flare texture tinted by the vertex colour, added over everything.
Shader "Hidden/Internal-Flare" {
SubShader {
    Tags { "ForceSupported" = "True" "Queue" = "Overlay" }
    Lighting Off
    Blend One One
    Cull Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    BindChannels {
        Bind "Vertex", vertex
        Bind "Color", color
        Bind "TexCoord", texcoord0
    }
    Pass {
        SetTexture [_FlareTexture] {
            combine primary * texture
        }
    }
}
}
