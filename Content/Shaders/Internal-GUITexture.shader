// Screen-space GUI textures: the texture times the vertex colour, doubled so that the default
// grey tint (0.5) shows the texture as it is.
Shader "Hidden/Internal-GUITexture" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
}

SubShader {
    Tags { "ForceSupported" = "True" }
    Lighting Off
    Blend SrcAlpha OneMinusSrcAlpha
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
        SetTexture [_MainTex] {
            combine primary * texture Double, primary * texture Double
        }
    }
}
}
