// GUI blits without clipping: vertex colour times the texture.
Shader "Hidden/Internal-GUITextureBlit" {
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
            combine primary * texture
        }
    }
}
}
