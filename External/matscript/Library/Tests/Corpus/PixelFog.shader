// Drawn by the material pixel tests: the first pass follows the render
// settings' fog, the second has none.
Shader "Corpus/PixelFog" {
    SubShader {
        Pass { }
        Pass { Fog { Mode Off } }
    }
}
