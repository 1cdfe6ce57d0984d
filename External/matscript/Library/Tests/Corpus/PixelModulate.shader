// Drawn by the material pixel tests: the texture times the vertex colour.
Shader "Corpus/PixelModulate" {
    Properties { _MainTex ("Texture", 2D) = "white" {} }
    SubShader { Pass { SetTexture [_MainTex] { combine texture * primary } } }
}
