// Renders each opaque object's depth (0 near, 1 far) packed into the four 8-bit channels, for the
// camera's depth texture.
Shader "Hidden/Camera-DepthTexture" {

SubShader {
    Tags { "RenderType" = "Opaque" }
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;

#ifdef VERTEX
attribute vec4 _glesVertex;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
void main() {
    highp float depth = min(gl_FragCoord.z, 0.99999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * depth);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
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
    Fog { Mode Off }
    Pass {
        Color (1,1,1,1)
    }
}
}
