#version 150
#extension GL_ARB_shading_language_420pack : require
// Water: the view under the surface, the sky mirrored more strongly at glancing
// angles (Water.vert works out how strongly), and the scene's fog. The samplers
// name their units (as the material's "int" constants do) so that the program
// validates at link time, before the engine sets them: two sampler types on
// unit 0 do not.

in vec4 screenPosition;
in vec3 skyDirection;
in float fresnel;
in float fogVisibility;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 1) uniform samplerCube Environment;
uniform vec4 fogColour;

out vec4 fragColour;

void main()
{
    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec4 below = texture(Diffuse, screen);
    vec3 sky = texture(Environment, skyDirection).rgb;
    vec3 tint = vec3(0.10, 0.22, 0.20);
    vec3 colour = mix(mix(tint, below.rgb, below.a), sky, max(fresnel, 0.12));
    float alpha = max(below.a, 0.30 + 0.6 * fresnel);
    fragColour = vec4(mix(fogColour.rgb, colour, fogVisibility), alpha);
}
