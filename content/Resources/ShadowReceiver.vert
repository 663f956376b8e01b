#version 150
// Vertex stage of the shadow pass of receivers without programs of their own
// (Shadow.material). matShadowProjection is the projector's projection x view;
// its clip space becomes texture space with v downwards, as the engine keeps
// render textures on GL.

in vec4 vertex;
in vec2 uv0;

uniform mat4 worldViewProj;
uniform mat4 world;
uniform mat4 matShadowProjection;

out vec2 texCoord;
out vec4 shadowCoord;

void main()
{
    gl_Position = worldViewProj * vertex;
    texCoord = uv0;
    vec4 clip = matShadowProjection * (world * vertex);
    shadowCoord = vec4(0.5 * (clip.x + clip.w), 0.5 * (clip.w - clip.y), clip.z, clip.w);
}
