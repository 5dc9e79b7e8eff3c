// Particles that darken what is behind them by their alpha and add their colour: dark fringes
// with bright cores.
Shader "Particles/~Additive-Multiply" {
Properties {
    _TintColor ("Tint Color", Color) = (0.5,0.5,0.5,0.5)
    _MainTex ("Particle Texture", 2D) = "white" {}
}

Category {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Blend One OneMinusSrcAlpha
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Color (0,0,0,0) }
    BindChannels {
        Bind "Color", color
        Bind "Vertex", vertex
        Bind "TexCoord", texcoord
    }

    SubShader {
        Pass {
            SetTexture [_MainTex] {
                constantColor [_TintColor]
                combine constant * primary
            }
            SetTexture [_MainTex] {
                combine texture * previous Double
            }
            SetTexture [_MainTex] {
                combine previous * previous alpha, previous
            }
        }
    }
}
}
