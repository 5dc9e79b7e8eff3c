// Diffuse surface blended by the texture's alpha times _Color's alpha, without writing depth.
Shader "Transparent/Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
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

Fallback "Transparent/VertexLit"
}
