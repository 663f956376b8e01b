#version 150
// Fragment stage of the material "Caustic": the brightness of the bright
// texture's level that the squeeze of the refracted water picks.

in vec2 texCoord0;

uniform sampler2D Bright;
uniform float MipMapLODBias;

out vec4 fragColour;

void main()
{
    fragColour = vec4(texture(Bright, texCoord0, MipMapLODBias).rgb, 1.0);
}
