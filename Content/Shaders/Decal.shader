// Diffuse surface with a second texture laid over the main one by the second texture's alpha.
Shader "Decal" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB)", 2D) = "white" {}
    _DecalTex ("Decal (RGBA)", 2D) = "black" {}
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
            combine texture
        }
        SetTexture [_DecalTex] {
            combine texture lerp (texture) previous
        }
        SetTexture [_MainTex] {
            constantColor [_Color]
            combine previous * primary Double, constant
        }
    }
}

Fallback "Diffuse"
}
