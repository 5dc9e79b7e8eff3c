// Softens the collected screen-space shadow with a four-tap box around each pixel.
Shader "Hidden/Shadow-ScreenBlur" {
Properties {
    _MainTex ("Base", 2D) = "white" {}
}

SubShader {
    Tags { "RenderType" = "Opaque" }
    ZTest Always
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_TexelSize;
uniform sampler2D _MainTex;
varying highp vec2 uv;
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
void main() {
    highp vec2 texel = _MainTex_TexelSize.xy;
    lowp vec4 sum = texture2D(_MainTex, uv + vec2(-texel.x, -texel.y)) + texture2D(_MainTex, uv + vec2(texel.x, -texel.y))
        + texture2D(_MainTex, uv + vec2(-texel.x, texel.y)) + texture2D(_MainTex, uv + vec2(texel.x, texel.y));
    gl_FragColor = sum * 0.25;
}
#endif
"
            }
        }
    }
}

// Without programs the shadow is copied unblurred.
SubShader {
    Tags { "RenderType" = "Opaque" }
    ZTest Always
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Pass {
        SetTexture [_MainTex] { combine texture }
    }
}
}
