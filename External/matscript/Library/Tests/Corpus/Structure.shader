Shader "Corpus/Structure" {
    Category {
        Cull Off
        Category {
            ZWrite Off
            SubShader { Pass { } }
        }
        SubShader {
            Pass { Name "FIRST" }
            UsePass "Corpus/Other/FIRST"
            GrabPass { }
            GrabPass { Name "grab" Tags { "LightMode" = "Always" } }
        }
    }
    SubShader { Pass { } }
    Fallback "Diffuse", 1
    Dependency "BaseMapShader" = "Corpus/Base"
}
