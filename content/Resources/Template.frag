#version 150
// Fragment stage of the scene templates (Templates.material): the first light's
// diffuse part lit per pixel over what the vertices lit (Template.vert), the
// template's texture units and the fog. Only see-through templates (ALPHA_TEST)
// reject pixels, through "alphaRejection" (core GL has no alpha test): a
// program that may discard makes the rasteriser shade before it tests depth.
// CAUSTIC multiplies the lit colour by the square of the caustic over its base
// colour (see Caustic.frag; the base colour, mid grey: no change), faded to 1
// with distance.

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
in vec3 toLight;
in vec3 lightColour;
in vec3 vertexLight;
in vec3 vertexSpecular;
in float fogVisibility;
#ifdef CAUSTIC
in vec2 causticCoord;
in float causticWeight;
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
uniform vec3 cameraPosition;
#endif
#ifdef ALPHA_TEST
uniform float alphaRejection;
#endif
#ifdef CAUSTIC
uniform sampler2D Caustic;
uniform vec4 causticBaseColor;
#endif

uniform vec4 surfaceDiffuse;
uniform vec4 fogColour;

out vec4 fragColour;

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
#ifdef ALPHA_TEST
    // The engine's comparison "greater than": pass when alpha exceeds the value.
    if (alphaRejection > 0.0 && alpha <= alphaRejection)
        discard;
#endif

    // The vertices turned the normal towards the viewer.
    vec3 n = normalize(worldNormal);
#ifdef BUMP
    vec3 bump = texture(Bump, texCoord0).xyz * 2.0 - 1.0;
    n = normalize(mat3(normalize(worldTangent), normalize(worldBinormal), n) * bump);
#endif

    // As fixed-function lighting: self-illumination is part of the lit colour,
    // clamped like a vertex colour, which the textures then modulate.
    vec3 diffuse = vertexLight + lightColour * max(dot(n, toLight), 0.0);
    vec3 colour = albedo * min(diffuse, 1.0);
#ifdef LIGHTMAP
    colour *= texture(Lightmap, texCoord1).rgb;
#endif
#ifdef CAUSTIC
    vec3 caustic = texture(Caustic, causticCoord).rgb / max(causticBaseColor.rgb, vec3(1e-3));
    caustic *= caustic;
    colour *= mix(vec3(1.0), caustic, causticWeight);
#endif
    colour += vertexSpecular;

#ifdef ENVIRONMENT
    // Sphere map of the reflected view ray, taken in view space.
    vec3 toEye = normalize(cameraPosition - worldPosition);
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

    fragColour = vec4(mix(fogColour.rgb, colour, fogVisibility), alpha);
}
