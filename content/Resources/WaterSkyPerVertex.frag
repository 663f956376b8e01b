#version 150
#extension GL_ARB_shading_language_420pack : require
// Material "Water" on software GL (program Water_SkyPerVertex_fs): the view
// under the surface, looked up where the surface bends it, and the sun's glint;
// the vertex program has looked up the sky and worked out the rest. The sun is
// a disc a few pixels wide in the ripples, too sharp to look up per vertex.

in vec3 screenPosition;
in vec2 refractShift;
in vec3 belowScale;
in vec3 added;
in float glintScale;
in vec3 skyDirection;
in float sunNearness;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 2) uniform samplerCube Specular;

out vec4 fragColour;

// The sun's disc and halo fade out within about 9 degrees of it; 15 degrees
// leave room for the directions between the vertices.
const float kGlintReach = 0.966;

void main()
{
    vec2 screen = screenPosition.xy / screenPosition.z;
    vec2 uv = vec2(0.5 + 0.5 * screen.x, 0.5 - 0.5 * screen.y) + refractShift;
    vec3 colour = texture(Diffuse, uv).rgb * belowScale + added;
    // Most of the water mirrors no sun: a block of pixels far from it skips
    // the look-up.
    if (sunNearness > kGlintReach)
        colour += textureLod(Specular, skyDirection, 0.0).rgb * glintScale;
    fragColour = vec4(colour, 1.0);
}
