// A sky of six pictures, one pass per face in the order the sky draws its faces; the tint is
// doubled so that its grey default shows the pictures as they are.
Shader "RenderFX/Skybox" {
Properties {
    _Tint ("Tint Color", Color) = (0.5,0.5,0.5,0.5)
    _FrontTex ("Front [+Z]", 2D) = "white" {}
    _BackTex ("Back [-Z]", 2D) = "white" {}
    _LeftTex ("Left [+X]", 2D) = "white" {}
    _RightTex ("Right [-X]", 2D) = "white" {}
    _UpTex ("Up [+Y]", 2D) = "white" {}
    _DownTex ("Down [-Y]", 2D) = "white" {}
}

SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Lighting Off
    Color [_Tint]
    Pass {
        SetTexture [_FrontTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
    Pass {
        SetTexture [_BackTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
    Pass {
        SetTexture [_LeftTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
    Pass {
        SetTexture [_RightTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
    Pass {
        SetTexture [_UpTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
    Pass {
        SetTexture [_DownTex] {
            constantColor [_Tint]
            combine texture * constant Double, texture * constant
        }
    }
}
}
