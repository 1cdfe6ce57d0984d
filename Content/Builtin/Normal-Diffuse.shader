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
        // Lightmapped objects: the baked light from the lightmap on the
        // second texture coordinates, tinted, times the texture.
        Pass {
            Name "LIGHTMAPPED"
            Tags { "LightMode" = "VertexLM" }
            Lighting Off
            BindChannels {
                Bind "Vertex", vertex
                Bind "texcoord1", texcoord0
                Bind "texcoord", texcoord1
            }
            SetTexture [quarn_Lightmap] { matrix [quarn_LightmapMatrix] constantColor [_Color] combine texture * constant }
            SetTexture [_MainTex] { combine texture * previous }
        }
    }
    Fallback "VertexLit"
}
