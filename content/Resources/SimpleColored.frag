#version 150

uniform vec4 color;

out vec4 fragColour;

void main()
{
    fragColour = color;
}
