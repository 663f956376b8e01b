#version 150
// The engine's unlit fallback material: plain white.

in vec4 vertex;

uniform mat4 worldViewProj;

void main()
{
    gl_Position = worldViewProj * vertex;
}
