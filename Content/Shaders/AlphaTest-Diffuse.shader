// Diffuse surface with the texels of alpha up to _Cutoff dropped.
Shader "Transparent/Cutout/Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}

SubShader {
    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TransparentCutout" }
    AlphaTest Greater [_Cutoff]
    LOD 200
    Pass {
        Name "BASE"
        Tags { "LightMode" = "Vertex" }
        Material {
            Diffuse [_Color]
            Ambient [_Color]
        }
        Lighting On
        SetTexture [_MainTex] {
            constantColor [_Color]
            Combine texture * primary Double, texture * constant
        }
    }
}

Fallback "Transparent/Cutout/VertexLit"
}
