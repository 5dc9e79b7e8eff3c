// GUI textures: vertex colour times the texture, cut by the clip texture's alpha.
Shader "Hidden/Internal-GUITextureClip" {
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
            combine primary * texture
        }
        SetTexture [_GUIClipTexture] {
            combine previous, previous * texture alpha
        }
    }
}
}
