#version 150
// Fragment stage of the caustic on a material that had one texture and no
// shaders (BottomCaustic.program): unit 0 the caustic, unit 1 the material's
// texture at twice its colour over it, so the base colour leaves it as it was.

in vec2 texCoord;
in vec2 causticCoord;
in float causticWeight;
in float light;

uniform sampler2D causticMap;
uniform sampler2D diffuseMap;
uniform vec4 causticBaseColor;

out vec4 fragColour;

void main()
{
    // The caustic's light (see Caustic.frag) times the base colour.
    vec4 causticTexel = texture(causticMap, causticCoord);
    vec3 caustic = mix(causticBaseColor.rgb, causticTexel.rgb + causticBaseColor.rgb * (1.0 - causticTexel.a), causticWeight);
    vec4 diffuse = texture(diffuseMap, texCoord);
    fragColour = vec4(2.0 * diffuse.rgb * caustic * light, diffuse.a);
}
