// A sky of one pass: one quad straight ahead of the camera, whatever its turn.
Shader "Test/Backdrop" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
        _MainTex ("Backdrop", 2D) = "white" {}
    }
    SubShader { Cull Off ZWrite Off Lighting Off Color [_Color] Pass { SetTexture [_MainTex] { combine texture * primary } } }
}
