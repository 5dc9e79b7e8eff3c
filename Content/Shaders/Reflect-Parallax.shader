// Parallax Diffuse with the cube-map reflection pass of the reflective vertex-lit shader.
Shader "Reflective/Parallax Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _ReflectColor ("Reflection Color", Color) = (1,1,1,0.5)
    _Parallax ("Height", Range (0.005, 0.08)) = 0.02
    _MainTex ("Base (RGB) RefStrength (A)", 2D) = "white" {}
    _Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _ParallaxMap ("Heightmap (A)", 2D) = "black" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    UsePass "Parallax Diffuse/BASE"
    UsePass "Reflective/VertexLit/REFLECT"
}

Fallback "Reflective/VertexLit"
}
