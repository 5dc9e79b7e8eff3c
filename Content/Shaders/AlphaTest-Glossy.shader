// Specular surface with the texels of alpha up to _Cutoff dropped.
Shader "Transparent/Cutout/Specular" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Spec Color", Color) = (0.5,0.5,0.5,0)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}

SubShader {
    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TransparentCutout" }
    AlphaTest Greater [_Cutoff]
    LOD 300
    Pass {
        Name "BASE"
        Tags { "LightMode" = "Vertex" }
        Material {
            Diffuse [_Color]
            Ambient [_Color]
            Shininess [_Shininess]
            Specular [_SpecColor]
        }
        Lighting On
        SeparateSpecular On
        SetTexture [_MainTex] {
            constantColor [_Color]
            Combine texture * primary Double, texture * constant
        }
    }
}

Fallback "Transparent/Cutout/VertexLit"
}
