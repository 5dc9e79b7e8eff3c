// Kept for materials made with it: it draws as "Transparent/Diffuse" does, since blending and
// cutting are pass state that the bumped programs' passes do not carry.
Shader "Transparent/Bumped Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
}

Fallback "Transparent/Diffuse"
}
