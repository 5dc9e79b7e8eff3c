// Adds one directional light into the light buffer from the normals of the depth-and-normals
// texture: the light's colour times the cosine to the surface.
Shader "Hidden/Internal-PrePassLighting" {

SubShader {
    Tags { "RenderType" = "Opaque" }
    ZTest Always
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Blend One One
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform sampler2D _CameraDepthNormalsTexture;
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
    highp vec2 encoded = texture2D(_CameraDepthNormalsTexture, uv).xy * 2.0 - 1.0;
    highp vec3 viewNormal = vec3(encoded, sqrt(max(0.0, 1.0 - dot(encoded, encoded))));
    highp vec3 normal = mat3(_CameraToWorld) * viewNormal;
    gl_FragColor = _LightColor0 * max(0.0, dot(normalize(normal), _WorldSpaceLightPos0.xyz));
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
    Blend One One
    Pass {
        Color [_LightColor0]
    }
}
}
