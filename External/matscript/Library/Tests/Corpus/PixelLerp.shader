// Drawn by the material pixel tests: texture and vertex colour mixed by the
// constant's alpha, in colour and in alpha.
Shader "Corpus/PixelLerp" {
    Properties {
        _Mix ("Mix", Color) = (0.25, 0.5, 0.75, 0.6)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass { SetTexture [_MainTex] { constantColor [_Mix] combine texture lerp (constant) primary } }
    }
}
