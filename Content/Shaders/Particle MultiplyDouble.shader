// Particles that multiply what is behind them by twice their colour, so mid grey leaves it as it
// is; where they are transparent they become that grey.
Shader "Particles/Multiply (Double)" {
Properties {
    _MainTex ("Particle Texture", 2D) = "white" {}
}

Category {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Blend DstColor SrcColor
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Color (0.5,0.5,0.5,0.5) }
    BindChannels {
        Bind "Color", color
        Bind "Vertex", vertex
        Bind "TexCoord", texcoord
    }

    SubShader {
        Pass {
            SetTexture [_MainTex] {
                combine texture * primary
            }
            SetTexture [_MainTex] {
                constantColor (0.5,0.5,0.5,0.5)
                combine previous lerp (previous) constant
            }
        }
    }
}
}
