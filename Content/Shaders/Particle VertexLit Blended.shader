// Particles lit per vertex by the scene's lights, their vertex colour standing in for the
// material's ambient and diffuse colours, blended by alpha.
Shader "Particles/VertexLit Blended" {
Properties {
    _EmisColor ("Emissive Color", Color) = (0.2,0.2,0.2,0)
    _MainTex ("Particle Texture", 2D) = "white" {}
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Blend SrcAlpha OneMinusSrcAlpha
    Cull Off
    ZWrite Off
    Fog { Color (0,0,0,0) }
    Pass {
        Tags { "LightMode" = "Vertex" }
        Material {
            Emission [_EmisColor]
        }
        ColorMaterial AmbientAndDiffuse
        Lighting On
        SetTexture [_MainTex] {
            combine texture * primary
        }
    }
}
}
