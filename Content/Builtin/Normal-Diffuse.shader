// Lit without highlights: the texture tinted by the colour the lights give
// each vertex.
Shader "Diffuse" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Name "LIT"
            Tags { "LightMode" = "Vertex" }
            Lighting On
            Material {
                Ambient [_Color]
                Diffuse [_Color]
            }
            SetTexture [_MainTex] { combine texture * primary }
        }
    }
    Fallback "VertexLit"
}
