// Vertex-lit surface reflecting a cube map: the REFLECT pass adds the cube map, looked up along the
// reflected view direction, tinted by _ReflectColor and masked by the main texture's alpha. The
// other reflective shaders borrow that pass.
Shader "Reflective/VertexLit" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Spec Color", Color) = (1,1,1,1)
    _Shininess ("Shininess", Range (0.03, 1)) = 0.7
    _ReflectColor ("Reflection Color", Color) = (1,1,1,0.5)
    _MainTex ("Base (RGB) RefStrength (A)", 2D) = "white" {}
    _Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 150
    UsePass "VertexLit/BASE"
    Pass {
        Name "REFLECT"
        Lighting Off
        ZWrite Off
        ZTest LEqual
        Blend One One
        Fog { Color (0,0,0,0) }
        SetTexture [_Cube] {
            constantColor [_ReflectColor]
            combine texture * constant
        }
        SetTexture [_MainTex] {
            combine previous * texture alpha
        }
    }
}

Fallback "VertexLit"
}
