#version 150
// The dragonflies (Dragonfly.material): one light per vertex direction, the
// rest per pixel.

in vec4 vertex;
in vec3 normal;
in vec2 uv0;

uniform mat4 worldViewProj;
uniform mat4 world;
uniform vec4 lightPosition;
uniform vec3 cameraPosition;

out vec3 oNormal;
out vec3 oToLight;
out vec3 oToEye;
out vec2 oUv;

void main()
{
    gl_Position = worldViewProj * vertex;
    vec3 worldPosition = (world * vertex).xyz;
    oNormal = mat3(world) * normal;
    oToLight = lightPosition.xyz - worldPosition * lightPosition.w;
    oToEye = cameraPosition - worldPosition;
    oUv = uv0;
}
