#version 150
// The particle sprites (Particle.material): the sprite tinted by the
// particle's colour and faded by its alpha.

in vec4 oColour;
in vec2 oUv;

uniform sampler2D Sprite;

out vec4 fragColour;

void main()
{
    fragColour = texture(Sprite, oUv) * oColour;
}
