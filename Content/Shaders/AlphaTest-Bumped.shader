// The normal-mapped program of its opaque twin, cut where the texture's alpha is at most
// _Cutoff. Where programs do not run it draws as the plain surface of its family.
Shader "Transparent/Cutout/Bumped Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}

SubShader {
    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TransparentCutout" }
    LOD 300
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
uniform lowp vec4 _Color;
uniform lowp float _Cutoff;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
varying highp vec2 uv;
varying mediump vec3 lightDir;
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesTANGENT;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec3 binormal = cross(_glesNormal, _glesTANGENT.xyz) * _glesTANGENT.w;
    highp vec3 light = mat3(_World2Object) * _WorldSpaceLightPos0.xyz;
    lightDir = vec3(dot(_glesTANGENT.xyz, light), dot(binormal, light), dot(_glesNormal, light));
}
#endif
#ifdef FRAGMENT
void main() {
    lowp vec4 texel = texture2D(_MainTex, uv) * _Color;
    if (texel.a <= _Cutoff)
        discard;
    mediump vec3 normal = normalize(texture2D(_BumpMap, uv).rgb * 2.0 - 1.0);
    mediump float diffuse = max(0.0, dot(normal, normalize(lightDir)));
    lowp vec3 light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse;
    gl_FragColor = vec4(min(texel.rgb * light * 2.0, 1.0), texel.a);
}
#endif
"
            }
        }
    }
}

Fallback "Transparent/Cutout/Diffuse"
}
