// The vertex-lit surface (its normal map is not used per vertex) with the cube-map reflection pass of the reflective vertex-lit shader.
Shader "Reflective/Bumped VertexLit" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Specular Color", Color) = (0.5,0.5,0.5,1)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    _ReflectColor ("Reflection Color", Color) = (1,1,1,0.5)
    _MainTex ("Base (RGB) RefStrength (A)", 2D) = "white" {}
    _Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
    _BumpMap ("Normalmap", 2D) = "bump" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    UsePass "VertexLit/BASE"
    UsePass "Reflective/VertexLit/REFLECT"
}

Fallback "Reflective/VertexLit"
}
