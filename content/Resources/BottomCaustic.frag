#version 150
// Fragment stage of the caustic on a material that had one texture and no
// shaders (BottomCaustic.program): unit 0 the caustic, unit 1 the material's
// texture lit by the square of twice the caustic (see Caustic.frag), so mid
// grey leaves it as it was.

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
    vec3 caustic = 2.0 * mix(causticBaseColor.rgb, texture(causticMap, causticCoord).rgb, causticWeight);
    vec4 diffuse = texture(diffuseMap, texCoord);
    fragColour = vec4(diffuse.rgb * caustic * caustic * light, diffuse.a);
}
