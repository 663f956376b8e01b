#version 150
// The particle sprites (Particle.material): each corner placed from the
// sprite's centre along the view's right and up vectors.

in vec4 vertex;
in vec4 colour;
in vec2 uv0;
in vec2 uv1;

uniform mat4 worldViewProj;
uniform mat4 view;

out vec4 oColour;
out vec2 oUv;

void main()
{
    // The first two rows of the view's turn are its right and up in the world.
    vec3 right = vec3(view[0][0], view[1][0], view[2][0]);
    vec3 up = vec3(view[0][1], view[1][1], view[2][1]);
    gl_Position = worldViewProj * vec4(vertex.xyz + right * uv0.x + up * uv0.y, 1.0);
    oColour = colour;
    oUv = uv1;
}
