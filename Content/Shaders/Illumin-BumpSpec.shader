// Bumped Specular with the glow pass of the self-illuminated vertex-lit shader on top.
Shader "Self-Illumin/Bumped Specular" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Specular Color", Color) = (0.5,0.5,0.5,1)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    _MainTex ("Base (RGB)", 2D) = "white" {}
    _Illum ("Illumin (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _EmissionLM ("Emission (Lightmapper)", Float) = 0
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    UsePass "Bumped Specular/BASE"
    UsePass "Self-Illumin/VertexLit/ILLUM"
}

Fallback "Self-Illumin/VertexLit"
}
