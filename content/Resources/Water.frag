#version 150
#extension GL_ARB_shading_language_420pack : require
// Material "Water": the view under the surface, looked up where the surface
// bends it (Direct3D's screen form: the engine flips render textures on GL),
// the sky mirrored more strongly at glancing angles, the sun's glint and the
// scene's fog. The samplers name their units (as the material's "int"
// constants do) so that the program validates at link time, before the engine
// sets them: two sampler types on unit 0 do not.

in vec3 screenPosition;
in vec2 refractShift;
in vec3 skyDirection;
in float fresnel;
in float sunlight;
in float fogVisibility;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 1) uniform samplerCube Environment;
layout(binding = 2) uniform samplerCube Specular;
uniform vec4 fogColour;

out vec4 fragColour;

void main()
{
    vec2 screen = screenPosition.xy / screenPosition.z;
    vec2 uv = vec2(0.5 + 0.5 * screen.x, 0.5 - 0.5 * screen.y) + refractShift;
    // Clear water takes only a little red out of what lies under it.
    vec3 below = texture(Diffuse, uv).rgb * (vec3(0.92, 0.98, 0.97) * sunlight);
    vec3 sky = texture(Environment, skyDirection).rgb;
    vec3 colour = mix(below, sky, fresnel) + texture(Specular, skyDirection).rgb;
    fragColour = vec4(mix(fogColour.rgb, colour, fogVisibility), 1.0);
}
