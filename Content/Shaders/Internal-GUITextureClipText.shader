// GUI text: the style's text colour with the glyph texture's alpha, cut by the clip texture's alpha.
// The clip texture and its coordinates are the GUI's globals: a material default here would shadow
// the mask with a white texture, and GUI vertices carry no second coordinate (the mask's unit
// generates it from the eye-space position).
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
    _MainTex ("Texture", 2D) = "white" {}
    _Color ("Text Color", Color) = (1,1,1,1)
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
            constantColor [_Color]
            combine constant, constant * texture
        }
        SetTexture [_GUIClipTexture] {
            combine previous, previous * texture alpha
        }
    }
}
}
