// The normal-mapped program of its opaque twin, cut where the texture's alpha is at most
// _Cutoff. Where programs do not run it draws as the plain surface of its family.
Shader "Transparent/Cutout/Bumped Specular" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _SpecColor ("Spec Color", Color) = (0.5,0.5,0.5,0)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
    _BumpMap ("Normalmap", 2D) = "bump" {}
    _Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}

SubShader {
    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TransparentCutout" }
    LOD 400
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
uniform lowp vec4 _SpecColor;
uniform mediump float _Shininess;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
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
    lowp vec4 texel = texture2D(_MainTex, uv) * _Color;
    if (texel.a <= _Cutoff)
        discard;
    mediump vec3 normal = normalize(texture2D(_BumpMap, uv).rgb * 2.0 - 1.0);
    mediump float diffuse = max(0.0, dot(normal, normalize(lightDir)));
    mediump vec3 halfway = normalize(normalize(lightDir) + normalize(viewDir));
    mediump float highlight = pow(max(0.0, dot(normal, halfway)), _Shininess * 128.0) * texel.a;
    lowp vec3 light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse;
    lowp vec3 lit = texel.rgb * light + _LightColor0.rgb * _SpecColor.rgb * highlight;
    gl_FragColor = vec4(min(lit * 2.0, 1.0), texel.a + _LightColor0.a * _SpecColor.a * highlight);
}
#endif
"
            }
        }
    }
}

Fallback "Transparent/Cutout/Specular"
}
