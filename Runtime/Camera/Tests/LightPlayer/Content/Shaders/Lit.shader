// White, lit per vertex by the object's lights and the ambient light, fogged
// as the scene's settings say; both faces drawn.
Shader "Test/LitWhite" {
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Cull Off
            Lighting On
            Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
        }
    }
}
