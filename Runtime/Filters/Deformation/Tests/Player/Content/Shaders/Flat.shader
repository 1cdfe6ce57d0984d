// One colour, unlit, both sides.
Shader "Test/Flat" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            Cull Off
            SetTexture [_MainTex] { constantColor [_Color] combine constant }
        }
    }
}
