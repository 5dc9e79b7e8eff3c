// Vertex-lit surface that also glows: the ILLUM pass adds the texture, tinted by _Color and masked by
// the alpha of _Illum, on top of the lit base. The other self-illuminated shaders borrow that pass.
Shader "Self-Illumin/VertexLit" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Spec Color", Color) = (1,1,1,1)
    _Shininess ("Shininess", Range (0.1, 1)) = 0.7
    _MainTex ("Base (RGB)", 2D) = "white" {}
    _Illum ("Illumin (A)", 2D) = "white" {}
    _EmissionLM ("Emission (Lightmapper)", Float) = 0
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 100
    UsePass "VertexLit/BASE"
    Pass {
        Name "ILLUM"
        Lighting Off
        ZWrite Off
        ZTest LEqual
        Blend One One
        Fog { Color (0,0,0,0) }
        SetTexture [_MainTex] {
            constantColor [_Color]
            combine constant * texture
        }
        SetTexture [_Illum] {
            combine previous * texture alpha
        }
    }
}

Fallback "VertexLit"
}
