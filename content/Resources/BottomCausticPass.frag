#version 150
// Fragment stage of the added pass "Caustic" (BottomCaustic.program): the
// caustic where the material's alpha texture is solid, the base colour
// elsewhere; the pass blends it in at twice its colour.

in vec2 texCoord;
in vec2 causticCoord;
in float causticWeight;

uniform sampler2D alphaMap;
uniform sampler2D causticMap;
uniform vec4 causticBaseColor;

out vec4 fragColour;

void main()
{
    float alpha = texture(alphaMap, texCoord).a * causticWeight;
    // The caustic's light (see Caustic.frag) times the base colour.
    vec4 causticTexel = texture(causticMap, causticCoord);
    vec3 caustic = causticTexel.rgb + causticBaseColor.rgb * (1.0 - causticTexel.a);
    fragColour = vec4(mix(causticBaseColor.rgb, caustic, alpha), 1.0);
}
