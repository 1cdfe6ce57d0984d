// Translucent, unlit and double sided: the colour blended over what is behind
// by its alpha, no depth written.
Shader "Test/Glass" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 0.5)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            Lighting Off
            Cull Off
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
}
