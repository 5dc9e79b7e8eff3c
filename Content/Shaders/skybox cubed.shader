// A sky from one cube map: the sky draws a single quad in view space, and the program looks the
// cube map up along each pixel's view direction turned into the world. Without programs there is no
// direction to look up, so that device shows the tint alone.
Shader "RenderFX/Skybox Cubed" {
Properties {
    _Tint ("Tint Color", Color) = (0.5,0.5,0.5,0.5)
    _Tex ("Cubemap", Cube) = "white" {}
}

SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _CameraToWorld;
uniform lowp vec4 _Tint;
uniform samplerCube _Tex;
varying highp vec3 direction;
#ifdef VERTEX
attribute vec4 _glesVertex;
void main() {
    gl_Position = glstate_matrix_mvp * _glesVertex;
    direction = mat3(_CameraToWorld) * _glesVertex.xyz;
}
#endif
#ifdef FRAGMENT
void main() {
    lowp vec4 texel = textureCube(_Tex, direction);
    gl_FragColor = vec4(min(texel.rgb * _Tint.rgb * 2.0, 1.0), texel.a * _Tint.a);
}
#endif
"
            }
        }
    }
}

SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Lighting Off
    Pass {
        SetTexture [_Tex] {
            constantColor [_Tint]
            combine constant Double
        }
    }
}
}
