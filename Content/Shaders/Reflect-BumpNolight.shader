// An unlit reflective surface: the texture as it is plus the cube-map reflection pass. Unlit, so
// the normal map has nothing to shade and both devices draw the same two passes.
Shader "Reflective/Bumped Unlit" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _ReflectColor ("Reflection Color", Color) = (1,1,1,0.5)
    _MainTex ("Base (RGB), RefStrength (A)", 2D) = "white" {}
    _Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
    _BumpMap ("Normalmap", 2D) = "bump" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 250
    Pass {
        Name "BASE"
        Lighting Off
        SetTexture [_MainTex] {
            constantColor [_Color]
            combine texture * constant
        }
    }
    UsePass "Reflective/VertexLit/REFLECT"
}

Fallback "Reflective/VertexLit"
}
