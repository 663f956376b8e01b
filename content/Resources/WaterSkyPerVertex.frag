#version 150
#extension GL_ARB_shading_language_420pack : require
// Material "Water" on software GL: the view under the surface, looked up where
// the surface bends it, times what the vertex program left of it, plus the sky,
// the sun and the fog the vertex program looked up. One look-up a pixel.

in vec3 screenPosition;
in vec2 refractShift;
in vec3 belowScale;
in vec3 added;

layout(binding = 0) uniform sampler2D Diffuse;

out vec4 fragColour;

void main()
{
    vec2 screen = screenPosition.xy / screenPosition.z;
    vec2 uv = vec2(0.5 + 0.5 * screen.x, 0.5 - 0.5 * screen.y) + refractShift;
    fragColour = vec4(texture(Diffuse, uv).rgb * belowScale + added, 1.0);
}
