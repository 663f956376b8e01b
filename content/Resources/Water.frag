#version 150
#extension GL_ARB_shading_language_420pack : require
// Water: the view under the surface, the sky mirrored more strongly at glancing
// angles, and the scene's fog. The samplers name their units (as the material's
// "int" constants do) so that the program validates at link time, before the
// engine sets them: two sampler types on unit 0 do not.

in vec3 worldPosition;
in vec3 worldNormal;
in vec4 screenPosition;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 1) uniform samplerCube Environment;
uniform vec3 cameraPosition;
uniform vec4 fogParams;
uniform vec4 fogColour;

out vec4 fragColour;

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 toEye = normalize(cameraPosition - worldPosition);
    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec4 below = texture(Diffuse, screen);
    float facing = clamp(dot(n, toEye), 0.0, 1.0);
    float fresnel = 0.04 + 0.96 * pow(1.0 - facing, 5.0);
    vec3 sky = texture(Environment, reflect(-toEye, n)).rgb;
    vec3 tint = vec3(0.10, 0.22, 0.20);
    vec3 colour = mix(mix(tint, below.rgb, below.a), sky, max(fresnel, 0.12));
    float alpha = max(below.a, 0.30 + 0.6 * fresnel);
    // The engine's unset fog (start 0, end 1) means no fog.
    if (fogParams.z - fogParams.y > 1.0)
    {
        float visibility = clamp((fogParams.z - length(cameraPosition - worldPosition)) * fogParams.w, 0.0, 1.0);
        colour = mix(fogColour.rgb, colour, visibility);
    }
    fragColour = vec4(colour, alpha);
}
