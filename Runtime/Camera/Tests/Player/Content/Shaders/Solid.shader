// Opaque and unlit: the white texture times the colour.
Shader "Test/Solid" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
}
