// Collects the main light's shadow into a screen-sized picture: the shadow strength where the
// shadow map holds something nearer to the light than the surface, white elsewhere.
Shader "Hidden/Internal-PrePassCollectShadows" {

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
uniform lowp vec4 _LightShadowData;
uniform sampler2D _ShadowMapTexture;
uniform sampler2D _CameraDepthTexture;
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
    highp vec4 bytes = texture2D(_CameraDepthTexture, uv);
    highp float depth = dot(bytes, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float occluder = texture2D(_ShadowMapTexture, uv).r;
    lowp float lit = occluder < depth ? _LightShadowData.r : 1.0;
    gl_FragColor = vec4(lit);
}
#endif
"
            }
        }
    }
}

// Without programs the pass can only stand in with a flat colour: the device has no texture
// that holds depth, so nothing on it reads this picture.
SubShader {
    Tags { "RenderType" = "Opaque" }
    ZTest Always
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Pass {
        Color (1,1,1,1)
    }
}
}
