// A flare texture tinted by the vertex colour and added over the scene, unlit and unfogged.
Shader "FX/Flare" {
Properties {
    _MainTex ("Particle Texture", 2D) = "black" {}
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Mode Off }
    Blend One One
    BindChannels {
        Bind "Vertex", vertex
        Bind "Color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_MainTex] {
            combine texture * primary
        }
    }
}
}
