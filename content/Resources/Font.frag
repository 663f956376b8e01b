#version 150
// Glyph coverage is the texture's alpha. The outline pass draws it dark, with
// the text's own transparency.

in vec2 glyphCoord;
in vec4 textColour;

uniform sampler2D Glyphs;
uniform float shadow;

out vec4 fragColour;

void main()
{
    float coverage = texture(Glyphs, glyphCoord).a;
    vec3 colour = mix(textColour.rgb, vec3(0.0), shadow);
    fragColour = vec4(colour, coverage * textColour.a);
}
