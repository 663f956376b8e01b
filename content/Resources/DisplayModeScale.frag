#version 150
// The display mode's full-window quad (DisplayModeScale.material): the picture
// rendered at the mode's size, filtered up to the window.

in vec2 pictureUv;

uniform sampler2D picture;

out vec4 fragColour;

void main()
{
    fragColour = vec4(texture(picture, pictureUv).rgb, 1.0);
}
