#version 150
// The engine's lit fallback material without fixed function: emissive plus the
// scene's ambient light plus diffuse light from up to eight lights, per vertex.

in vec4 vertex;
in vec3 normal;

uniform mat4 worldViewProj;
uniform vec4 ambient;
uniform vec4 emissive;
uniform vec4 diffuseAlpha;
uniform vec4 lightPosition[8];
uniform vec4 lightDiffuse[8];
uniform vec4 lightAttenuation[8];

out vec4 colour;

void main()
{
    gl_Position = worldViewProj * vertex;
    vec3 n = normalize(normal);
    vec3 lit = emissive.rgb + ambient.rgb;
    for (int i = 0; i < 8; ++i)
    {
        // w is 0 for a directional light, whose position is its direction.
        vec3 toLight = lightPosition[i].xyz - vertex.xyz * lightPosition[i].w;
        float distance = length(toLight);
        float attenuation = 1.0;
        if (lightPosition[i].w != 0.0)
        {
            vec4 a = lightAttenuation[i];
            attenuation = distance > a.x ? 0.0 : 1.0 / max(a.y + a.z * distance + a.w * distance * distance, 1e-6);
        }
        lit += lightDiffuse[i].rgb * max(dot(n, toLight / max(distance, 1e-6)), 0.0) * attenuation;
    }
    colour = vec4(min(lit, vec3(1.0)), diffuseAlpha.a);
}
