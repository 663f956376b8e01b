#version 150
// Vertex stage of the shadow blur (Blur.material). The rectangle is drawn into
// a render texture, so its clip position comes from the engine's matrices: a
// pass-through would turn the picture over at every iteration. Each unit's
// texture matrix carries the offset the blur scrolls it by.

in vec4 vertex;
in vec2 uv0;

uniform mat4 worldViewProj;
uniform mat4 texMatrix0;
uniform mat4 texMatrix1;
uniform mat4 texMatrix2;
uniform mat4 texMatrix3;
uniform mat4 texMatrix4;
uniform mat4 texMatrix5;
uniform mat4 texMatrix6;
uniform mat4 texMatrix7;

out vec2 texCoord[8];

void main()
{
    gl_Position = worldViewProj * vertex;
    vec4 uv = vec4(uv0, 0.0, 1.0);
    texCoord[0] = (texMatrix0 * uv).xy;
    texCoord[1] = (texMatrix1 * uv).xy;
    texCoord[2] = (texMatrix2 * uv).xy;
    texCoord[3] = (texMatrix3 * uv).xy;
    texCoord[4] = (texMatrix4 * uv).xy;
    texCoord[5] = (texMatrix5 * uv).xy;
    texCoord[6] = (texMatrix6 * uv).xy;
    texCoord[7] = (texMatrix7 * uv).xy;
}
