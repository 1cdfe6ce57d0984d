// GUI text: "_Color" with the glyph texture's coverage times its alpha as
// alpha, that alpha also times the clip texture's (see
// Internal-GUITextureClip.shader), blended over what is behind.
Shader "Hidden/Internal-GUITextureClipText" {
    Properties {
        _Color ("Text colour", Color) = (1, 1, 1, 1)
        _MainTex ("Glyph texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Overlay" "IgnoreProjector" = "True" }
        Pass {
            Lighting Off
            Cull Off
            ZTest Always
            ZWrite Off
            Fog { Mode Off }
            Blend SrcAlpha OneMinusSrcAlpha
            BindChannels {
                Bind "Vertex", vertex
                Bind "TexCoord", texcoord
            }
            SetTexture [_MainTex] { constantColor [_Color] combine constant, texture * constant }
            SetTexture [_GUIClipTexture] { Matrix [_GUIClipTextureMatrix] combine previous, previous * texture }
        }
    }
    Fallback Off
}
