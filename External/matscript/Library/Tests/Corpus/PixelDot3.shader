// Drawn by the material pixel tests: the texture as a normal, dotted with the
// vertex colour.
Shader "Corpus/PixelDot3" {
    Properties { _MainTex ("Normals", 2D) = "bump" {} }
    SubShader { Pass { SetTexture [_MainTex] { combine texture dot3 primary } } }
}
