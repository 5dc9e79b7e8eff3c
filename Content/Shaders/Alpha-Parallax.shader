// Kept for materials made with it: it draws as "Transparent/Bumped Diffuse" does, since blending and
// cutting are pass state that the bumped programs' passes do not carry.
Shader "Transparent/Parallax Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _Parallax ("Height", Range (0.005, 0.08)) = 0.02
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _ParallaxMap ("Heightmap (A)", 2D) = "black" {}
}

Fallback "Transparent/Bumped Diffuse"
}
