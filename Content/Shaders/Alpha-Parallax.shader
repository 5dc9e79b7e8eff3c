// The normal-mapped program of its opaque twin, blended by the texture's alpha times _Color's
// alpha. Where programs do not run it draws as the plain surface of its family.
Shader "Transparent/Parallax Diffuse" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _Parallax ("Height", Range (0.005, 0.08)) = 0.02
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _ParallaxMap ("Heightmap (A)", 2D) = "black" {}
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    LOD 500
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
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
uniform sampler2D _ParallaxMap;
uniform mediump float _Parallax;
varying highp vec2 uv;
varying mediump vec3 lightDir;
varying mediump vec3 viewDir;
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
    highp vec3 view = (_World2Object * vec4(_WorldSpaceCameraPos.xyz, 1.0)).xyz - _glesVertex.xyz;
    viewDir = vec3(dot(_glesTANGENT.xyz, view), dot(binormal, view), dot(_glesNormal, view));
}
#endif
#ifdef FRAGMENT
void main() {
    mediump vec3 eye = normalize(viewDir);
    eye.z += 0.42;
    mediump float height = texture2D(_ParallaxMap, uv).a * _Parallax - _Parallax * 0.5;
    highp vec2 shifted = uv + height * eye.xy / eye.z;
    lowp vec4 texel = texture2D(_MainTex, shifted) * _Color;
    mediump vec3 normal = normalize(texture2D(_BumpMap, shifted).rgb * 2.0 - 1.0);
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

Fallback "Transparent/Bumped Diffuse"
}
