// GUI backgrounds and images: the texture times the vertex colour, its alpha
// also times the clip texture's, blended over what is behind. The clip
// texture (a global texture, not a property) is sampled at the eye-space
// position through "_GUIClipTextureMatrix": opaque inside the clip rect,
// transparent outside it.
Shader "Hidden/Internal-GUITextureClip" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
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
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_MainTex] { combine texture * primary }
            SetTexture [_GUIClipTexture] { Matrix [_GUIClipTextureMatrix] combine previous, previous * texture }
        }
    }
    Fallback Off
}
