// Lit per vertex, or, for an object with a lightmap, the baked light from
// the lightmap on the second texture coordinates, tinted, times the texture.
Shader "Test/Lightmapped" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Lighting On
            Material { Ambient [_Color] Diffuse [_Color] }
            SetTexture [_MainTex] { combine texture * primary }
        }
        Pass {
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
}
