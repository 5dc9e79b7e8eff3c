// Renders each opaque object's view-space normal (x, y in red and green) and its linear depth
// (packed into blue and alpha), for the camera's depth-and-normals texture.
Shader "Hidden/Camera-DepthNormalTexture" {

SubShader {
    Tags { "RenderType" = "Opaque" }
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 normalDepth;
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normalDepth.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * _glesNormal);
    normalDepth.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
void main() {
    highp vec3 n = normalize(normalDepth.xyz);
    highp float depth = clamp(normalDepth.w, 0.0, 0.99999);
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
    Fog { Mode Off }
    Pass {
        Color (0.5,0.5,1,1)
    }
}
}
