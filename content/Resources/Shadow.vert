#version 150
// Vertex stage of a caster's silhouette (Shadow.material): drawn into a render
// texture, so the clip position comes from the engine's matrices.

in vec4 vertex;
in vec2 uv0;

uniform mat4 worldViewProj;

out vec2 texCoord;

void main()
{
    gl_Position = worldViewProj * vertex;
    texCoord = uv0;
}
