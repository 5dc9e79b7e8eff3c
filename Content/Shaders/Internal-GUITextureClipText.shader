// GUI text: vertex colour with the glyph texture's alpha, cut by the clip texture's alpha.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
    _GUIClipTexture ("Clip Texture", 2D) = "white" {}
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
        Bind "TexCoord1", texcoord1
    }
    Pass {
        SetTexture [_MainTex] {
            combine primary, primary * texture
        }
        SetTexture [_GUIClipTexture] {
            combine previous, previous * texture alpha
        }
    }
}
}
