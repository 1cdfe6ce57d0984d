Shader "Corpus/FallbackOff" {
    SubShader { Pass { } }
    Fallback Off
}
