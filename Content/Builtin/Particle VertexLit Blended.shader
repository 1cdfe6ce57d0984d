// Particles lit per vertex: the particle's colour as the lit material,
// blended over what is behind by its alpha.
Shader "Particles/VertexLit Blended" {
    Properties {
        _Glow ("Glow", Color) = (0.2, 0.2, 0.2, 0)
        _MainTex ("Particle texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            Cull Off
            ZWrite Off
            ColorMask RGB
            Blend SrcAlpha OneMinusSrcAlpha
            Lighting On
            ColorMaterial AmbientAndDiffuse
            Material { Emission [_Glow] }
            SetTexture [_MainTex] { combine texture * primary }
        }
    }
}
