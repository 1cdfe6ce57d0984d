// Light grey, lit per vertex by the object's lights and the ambient light,
// with a highlight of the lights' colours; fogged as the scene's settings
// say; both faces drawn.
Shader "Test/Shiny" {
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Cull Off
            Lighting On
            SeparateSpecular On
            Material { Diffuse (0.8, 0.8, 0.8, 1) Ambient (1, 1, 1, 1) Specular (0.9, 0.7, 0.5, 1) Shininess 0.25 }
        }
    }
}
