// Diffuse with a second, finer texture: the detail is doubled so that its mid grey leaves the base
// as it is.
Shader "Diffuse Detail" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB)", 2D) = "white" {}
    _Detail ("Detail (RGB)", 2D) = "gray" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 250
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
        SetTexture [_Detail] {
            Combine previous * texture Double, previous
        }
    }
}

Fallback "Diffuse"
}
