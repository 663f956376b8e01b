#version 150
// Fragment stage of the added pass "Caustic" (BottomCaustic.program): the
// caustic where the material's alpha texture is solid, the base colour
// elsewhere; the pass blends it in at twice its colour, which leaves the
// square of twice the caustic (see Caustic.frag): mid grey is no change.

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
    vec3 caustic = mix(causticBaseColor.rgb, texture(causticMap, causticCoord).rgb, alpha);
    fragColour = vec4(2.0 * caustic * caustic, 1.0);
}
