// Solid objects that ignore lights: the texture times the tint.
Shader "Quarn/Unlit" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
}
