// Particles: colours already multiplied by their alpha, blended over what is behind.
Shader "Particles/Alpha Blended Premultiply" {
    Properties {
        _TintColor ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Particle texture", 2D) = "white" {}
    }
    Category {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Blend One OneMinusSrcAlpha
        Cull Off
        Lighting Off
        ZWrite Off
        BindChannels {
            Bind "Vertex", vertex
            Bind "Color", color
            Bind "TexCoord", texcoord
        }
        SubShader {
            Pass {
                SetTexture [_MainTex] { combine texture * primary }
                SetTexture [_MainTex] { constantColor [_TintColor] combine previous * constant }
            }
        }
    }
}
