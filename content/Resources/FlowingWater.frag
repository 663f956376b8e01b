#version 150
#extension GL_ARB_shading_language_420pack : require
// The waterfall's sheet (FlowingWater.material): the view under the water and
// the mirrored sky, both bent by the summed bump layers, the sky stronger at
// glancing angles, white water where the layers' crests meet and where it
// falls steeply, thinning out at its edges. The
// samplers name their units (see Water.frag).

in vec4 screenPosition;
in vec2 bumpUv1;
in vec2 bumpUv2;
in vec2 bumpUv3;
in vec3 worldNormal;
in vec3 toEye;
in float across;

layout(binding = 0) uniform sampler2D Diffuse;
layout(binding = 1) uniform sampler2D Bump;
layout(binding = 2) uniform samplerCube Environment;
layout(binding = 3) uniform samplerCube Specular;
uniform float bumpLevel;
uniform float fresnelPower;

out vec4 fragColour;

void main()
{
    vec4 b1 = texture(Bump, bumpUv1);
    vec4 b2 = texture(Bump, bumpUv2);
    vec4 b3 = texture(Bump, bumpUv3);
    vec2 bend = (b1.xy + b2.xy + b3.xy - 1.5) * bumpLevel;
    vec3 n = normalize(normalize(worldNormal) + vec3(bend, 0.0));
    vec3 e = normalize(toEye);
    // White water where the layers' crests meet, and more of it where the
    // sheet falls steeply.
    float steep = 1.0 - abs(normalize(worldNormal).z);
    float foam = clamp((b1.a + b2.a + b3.a) * 0.7 - 0.3 + steep * 1.2, 0.0, 1.0);

    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5 + bend * 0.04;
    vec3 below = texture(Diffuse, screen).rgb;
    vec3 r = reflect(-e, n);
    vec3 sky = texture(Environment, r).rgb;
    vec3 shine = texture(Specular, r).rgb;
    float fresnel = pow(1.0 - clamp(dot(n, e), 0.0, 1.0), fresnelPower);

    vec3 water = below * vec3(0.6, 0.78, 0.76) + sky * (0.08 + 0.5 * fresnel) + shine * shine * 0.2;
    vec3 colour = mix(water, vec3(0.9, 0.95, 0.97), foam);
    // Thin at the edges, where the stream spills over the stones.
    float edge = smoothstep(0.0, 0.2, across) * smoothstep(1.0, 0.8, across);
    fragColour = vec4(colour, (0.55 + 0.45 * foam) * edge);
}
