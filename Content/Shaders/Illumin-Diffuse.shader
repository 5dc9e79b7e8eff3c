// Diffuse with the glow pass of the self-illuminated vertex-lit shader on top.
Shader "Self-Illumin/Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB)", 2D) = "white" {}
    _Illum ("Illumin (A)", 2D) = "white" {}
    _EmissionLM ("Emission (Lightmapper)", Float) = 0
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    UsePass "Diffuse/BASE"
    UsePass "Self-Illumin/VertexLit/ILLUM"
}

Fallback "Self-Illumin/VertexLit"
}
