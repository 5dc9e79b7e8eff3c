// Joins the depth texture and the normals buffer into one depth-and-normals texture (normal x, y
// in red and green, linear depth packed into blue and alpha).
Shader "Hidden/Internal-CombineDepthNormals" {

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
uniform highp vec4 _ZBufferParams;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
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
    highp float z = dot(bytes, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float depth = clamp(1.0 / (_ZBufferParams.x * z + _ZBufferParams.y), 0.0, 0.99999);
    highp vec3 n = texture2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0;
    highp vec2 rg = fract(vec2(1.0, 255.0) * depth);
    rg.x -= rg.y / 255.0;
    gl_FragColor = vec4(n.xy * 0.5 + 0.5, rg);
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
        Color (0.5,0.5,1,1)
    }
}
}
