// Kept for materials made with it: it draws as "Transparent/Specular" does, since blending and
// cutting are pass state that the bumped programs' passes do not carry.
Shader "Transparent/Bumped Specular" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Spec Color", Color) = (0.5,0.5,0.5,0)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
}

Fallback "Transparent/Specular"
}
