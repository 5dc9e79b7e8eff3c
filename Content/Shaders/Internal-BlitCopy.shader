// Copies a texture as it is (image filters and blits).
Shader "Hidden/BlitCopy" {
Properties {
    _MainTex ("Texture", any) = "" {}
}
SubShader {
    Tags { "ForceSupported" = "True" }
    Lighting Off
    Cull Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Pass {
        SetTexture [_MainTex] {
            combine texture
        }
    }
}
}
