// Textured diffuse surface: a program lights it by the main directional light in the forward loop;
// devices without programs light it per vertex in the vertex-lit loop.
Shader "Lit Textured" {
Properties {
    _Color ("Main Color", Color) = (1,1,1,1)
    _MainTex ("Base (RGB)", 2D) = "white" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 200
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
uniform lowp vec4 _Color;
uniform highp vec4 _MainTex_ST;
uniform sampler2D _MainTex;
varying highp vec2 uv;
varying lowp vec3 light;
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec3 normal = normalize(mat3(_Object2World) * _glesNormal);
    light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
}
#endif
#ifdef FRAGMENT
void main() {
    lowp vec4 texel = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(min(texel.rgb * light * 2.0, 1.0), texel.a);
}
#endif
"
                Vector 0 [_Color]
                Vector 1 [_MainTex_ST]
                SetTexture 0 [_MainTex] 2D
            }
        }
    }
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    LOD 100
    Pass {
        Tags { "LightMode" = "Vertex" }
        Material {
            Diffuse [_Color]
            Ambient [_Color]
        }
        Lighting On
        SetTexture [_MainTex] {
            constantColor [_Color]
            Combine texture * primary Double, texture * constant
        }
    }
}
}
