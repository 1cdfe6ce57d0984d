#pragma once

// The sprite scenes' shader, shared by the batching test and benchmark: the
// game's sprite shader made opaque (so the render loop groups sprites by
// material instead of keeping their order), unlit and double-sided; the
// texture times the vertex colour times the tint "_Color".
inline constexpr char kVertexColourShaderSource[] = R"(
Shader "Test/VertexColour" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            Cull Off
            Fog { Mode Off }
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_MainTex] { combine texture * primary }
            SetTexture [_MainTex] { constantColor [_Color] combine previous * constant }
        }
    }
})";
