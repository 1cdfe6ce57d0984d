// The engine's lit shader: up to eight lights per vertex, the texture tinted
// by the lit colour, the highlights added after the texture.
Shader "VertexLit" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _Highlight ("Highlight colour", Color) = (0.5, 0.5, 0.5, 1)
        _Glow ("Glow", Color) = (0, 0, 0, 1)
        _Shininess ("Shininess", Range (0.02, 1)) = 0.5
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Name "LIT"
            Tags { "LightMode" = "Vertex" }
            Lighting On
            SeparateSpecular On
            Material {
                Ambient [_Color]
                Diffuse [_Color]
                Specular [_Highlight]
                Emission [_Glow]
                Shininess [_Shininess]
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
}
