#version 150
// Fragment stage of the scene templates (Templates.material): the material's
// colours lit per pixel by up to three lights, the template's texture units,
// alpha rejection through "alphaRejection" (core GL has no alpha test) and the
// scene's linear fog.

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 texCoord0;
#ifdef LIGHTMAP
in vec2 texCoord1;
#endif
#ifdef BUMP
in vec3 worldTangent;
in vec3 worldBinormal;
#endif

#ifdef DIFFUSE_MAP
uniform sampler2D Diffuse;
#endif
#ifdef ALPHA_MAP
uniform sampler2D Alpha;
#endif
#ifdef LIGHTMAP
uniform sampler2D Lightmap;
#endif
#ifdef BUMP
uniform sampler2D Bump;
#endif
#ifdef ENV_ALPHA
uniform sampler2D EnvAlpha;
#endif
#ifdef ENVIRONMENT
uniform sampler2D Environment;
uniform mat4 view;
#endif

uniform vec4 surfaceDiffuse;
uniform vec4 ambient;
uniform vec4 emissive;
uniform float shininess;
uniform vec4 lightPosition[3];
uniform vec4 lightDiffuse[3];
uniform vec4 lightSpecular[3];
uniform vec4 lightAttenuation[3];
uniform vec3 cameraPosition;
uniform vec4 fogParams;
uniform vec4 fogColour;
uniform float alphaRejection;

out vec4 fragColour;

vec3 ApplyFog(vec3 colour)
{
    // The engine's unset fog (start 0, end 1) means no fog: scene fog ends far
    // beyond one unit.
    if (fogParams.z - fogParams.y <= 1.0)
        return colour;
    float distance = length(cameraPosition - worldPosition);
    float visibility = clamp((fogParams.z - distance) * fogParams.w, 0.0, 1.0);
    return mix(fogColour.rgb, colour, visibility);
}

void main()
{
    vec3 albedo = vec3(1.0);
    float alpha = surfaceDiffuse.a;
#ifdef DIFFUSE_MAP
    vec4 texel = texture(Diffuse, texCoord0);
    albedo = texel.rgb;
#ifdef DIFFUSE_ALPHA
    alpha *= texel.a;
#endif
#endif
#ifdef ALPHA_MAP
    vec4 mask = texture(Alpha, texCoord0);
    alpha *= mask.r * mask.a;
#endif
    // The engine's comparison "greater than": pass when alpha exceeds the value.
    if (alphaRejection > 0.0 && alpha <= alphaRejection)
        discard;

    // Leaves are seen from both sides: light the side that faces the viewer.
    // The view decides the side, not the winding: the engine flips the winding
    // for render textures only.
    vec3 toEye = normalize(cameraPosition - worldPosition);
    vec3 n = normalize(worldNormal);
    if (dot(n, toEye) < 0.0)
        n = -n;
#ifdef BUMP
    vec3 bump = texture(Bump, texCoord0).xyz * 2.0 - 1.0;
    n = normalize(mat3(normalize(worldTangent), normalize(worldBinormal), n) * bump);
#endif

    // As fixed-function lighting: self-illumination is part of the lit colour,
    // clamped like a vertex colour, which the textures then modulate.
    vec3 diffuse = ambient.rgb + emissive.rgb;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 3; ++i)
    {
        // w is 0 for a directional light, whose position is its direction.
        vec3 toLight = lightPosition[i].xyz - worldPosition * lightPosition[i].w;
        float distance = length(toLight);
        vec3 l = toLight / max(distance, 1e-4);
        float attenuation = 1.0;
        if (lightPosition[i].w != 0.0)
        {
            vec4 a = lightAttenuation[i];
            attenuation = distance > a.x ? 0.0 : 1.0 / max(a.y + a.z * distance + a.w * distance * distance, 1e-4);
        }
        float lambert = max(dot(n, l), 0.0);
        diffuse += lightDiffuse[i].rgb * lambert * attenuation;
        if (lambert > 0.0 && shininess > 0.0)
            specular += lightSpecular[i].rgb * pow(max(dot(n, normalize(l + toEye)), 0.0), shininess) * attenuation;
    }
    vec3 colour = albedo * min(diffuse, 1.0);
#ifdef LIGHTMAP
    colour *= texture(Lightmap, texCoord1).rgb;
#endif
    colour += specular;

#ifdef ENVIRONMENT
    // Sphere map of the reflected view ray, taken in view space.
    vec3 r = mat3(view) * reflect(-toEye, n);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    vec3 reflection = texture(Environment, r.xy / m + 0.5).rgb;
    float strength = 1.0;
#ifdef ENV_ALPHA
    vec4 envMask = texture(EnvAlpha, texCoord0);
    strength = envMask.r * envMask.a;
#endif
    colour += reflection * strength;
#endif

    fragColour = vec4(ApplyFog(colour), alpha);
}
