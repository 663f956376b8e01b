#version 150
#extension GL_ARB_shading_language_420pack : require
// Fragment stage of the fish (Mirelfish.material): the skin lit by the pond's
// light "Omni01" with a highlight, the sky mirrored at glancing angles (the
// cube map is Z-up: looked up with world directions), caustics and shadow
// over the diffuse part, and fog. Only the see-through fins (SEE_THROUGH)
// reject pixels: what they reject must not hide the body behind it.

in vec3 worldNormal;
in vec2 texCoord0;
in vec3 toLight;
in vec3 toEye;
in vec2 causticCoord;
in float causticStrength;
in vec4 shadowCoord;
in float fogVisibility;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 1) uniform samplerCube Environment;
layout(binding = 2) uniform sampler2D Caustic;
layout(binding = 3) uniform sampler2D Shadow;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 fogColour;
uniform float specularPower;
uniform float causticFactor;
uniform float fresnelPower;
uniform vec4 ambientColor;
uniform vec4 specularColor;
uniform vec4 diffuseColor;
// (specular level, diffuse level, 0, 0)
uniform vec4 levels;
// The caustic picture's value that leaves the light as it is; the light is
// the square of the picture over it (see Caustic.frag).
uniform vec4 causticBaseColor;
#ifdef SEE_THROUGH
uniform float alphaRejection;
#endif

out vec4 fragColour;

void main()
{
    vec4 texel = texture(Diffuse, texCoord0);
#ifdef SEE_THROUGH
    if (texel.a <= alphaRejection)
        discard;
#endif
    vec3 n = normalize(worldNormal);
    vec3 v = normalize(toEye);
    vec3 l = normalize(toLight);

    float shadow = textureProj(Shadow, shadowCoord).r;
    vec3 caustic = texture(Caustic, causticCoord).rgb / max(causticBaseColor.rgb, vec3(1e-3));
    caustic = 1.0 + causticFactor * causticStrength * (caustic * caustic - 1.0);
    // Thin see-through fins let the light through: lit from either side.
    float facing = dot(n, l);
    float lambert = mix(max(facing, 0.0), 0.4 + 0.6 * abs(facing), clamp(3.0 * (1.0 - texel.a), 0.0, 1.0));
    vec3 diffuse = ambientColor.rgb + levels.y * diffuseColor.rgb * lightDiffuse.rgb * lambert * shadow * caustic;
    vec3 specular = levels.x * specularColor.rgb * lightSpecular.rgb * pow(max(dot(n, normalize(l + v)), 0.0), specularPower) * shadow;
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), fresnelPower);
    vec3 sky = texture(Environment, reflect(-v, n)).rgb;

    vec3 colour = texel.rgb * diffuse + specular + sky * fresnel * levels.x;
    fragColour = vec4(mix(fogColour.rgb, colour, fogVisibility), texel.a);
}
