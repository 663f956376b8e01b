#version 150
#extension GL_ARB_shading_language_420pack : require
// Fragment stage of the shadow blur (Blur.material): one pass's share of an
// average; the passes of one iteration add up to weights that sum to 1.

in vec2 texCoord[8];

layout(binding = 0) uniform sampler2D Unit0;
layout(binding = 1) uniform sampler2D Unit1;
layout(binding = 2) uniform sampler2D Unit2;
layout(binding = 3) uniform sampler2D Unit3;
layout(binding = 4) uniform sampler2D Unit4;
layout(binding = 5) uniform sampler2D Unit5;
layout(binding = 6) uniform sampler2D Unit6;
layout(binding = 7) uniform sampler2D Unit7;
uniform vec4 factor1;
uniform vec4 factor2;
uniform float factor;
// xy: an offset in texture units; z: 1 for the entries in use.
uniform vec4 displ[8];

out vec4 fragColour;

void main()
{
    vec3 sum = vec3(0.0);
    if (factor > 0.0) {
        for (int i = 0; i < 8; ++i)
            sum += displ[i].z * texture(Unit0, texCoord[0] + displ[i].xy).rgb;
        sum *= factor;
    } else {
        sum += factor1.x * texture(Unit0, texCoord[0]).rgb + factor1.y * texture(Unit1, texCoord[1]).rgb;
        sum += factor1.z * texture(Unit2, texCoord[2]).rgb + factor1.w * texture(Unit3, texCoord[3]).rgb;
        sum += factor2.x * texture(Unit4, texCoord[4]).rgb + factor2.y * texture(Unit5, texCoord[5]).rgb;
        sum += factor2.z * texture(Unit6, texCoord[6]).rgb + factor2.w * texture(Unit7, texCoord[7]).rgb;
        sum /= 8.0;
    }
    fragColour = vec4(sum, 1.0);
}
