#version 150
// The water surface: world position for the view and the sky, and the screen
// position at which the view under the surface is looked up, pushed aside by
// the surface's tilt as light bends through it.

in vec4 vertex;
in vec3 normal;

uniform mat4 worldViewProj;
uniform mat4 world;
// (1, -bottom depth, 1 - expansion factor, displacement factor)
uniform vec4 RefractPerVertexParams;

out vec3 worldPosition;
out vec3 worldNormal;
out vec4 screenPosition;

void main()
{
    gl_Position = worldViewProj * vertex;
    worldPosition = (world * vertex).xyz;
    worldNormal = normalize(mat3(world) * normal);
    vec4 refracted = gl_Position;
    refracted.xy += worldNormal.xy * RefractPerVertexParams.w * -RefractPerVertexParams.y * RefractPerVertexParams.x;
    screenPosition = refracted;
}
