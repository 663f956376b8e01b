#version 150
#extension GL_ARB_shading_language_420pack : require
// Fragment stage of the shadow pass (Shadow.material): multiplies the picture
// below by the shadow; WITH_ALPHA lets the receiver's "Alpha" texture keep the
// shadow off its clear parts.

in vec2 texCoord;
in vec4 shadowCoord;

#ifdef WITH_ALPHA
layout(binding = 0) uniform sampler2D Alpha;
layout(binding = 1) uniform sampler2D Shadow;
#else
layout(binding = 0) uniform sampler2D Shadow;
#endif

out vec4 fragColour;

void main()
{
    vec3 shadow = textureProj(Shadow, shadowCoord).rgb;
#ifdef WITH_ALPHA
    shadow = mix(vec3(1.0), shadow, texture(Alpha, texCoord).a);
#endif
    fragColour = vec4(shadow, 1.0);
}
