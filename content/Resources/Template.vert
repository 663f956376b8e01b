#version 150
// Vertex stage of the scene templates (Templates.material). The defines name the
// texture units a template has: BUMP needs tangents, LIGHTMAP the second
// texture-coordinate set, ENVIRONMENT the view-space normal for the sphere map.

in vec4 vertex;
in vec3 normal;
in vec2 uv0;
#ifdef LIGHTMAP
in vec2 uv1;
#endif
#ifdef BUMP
in vec3 tangent;
in vec3 binormal;
#endif

uniform mat4 worldViewProj;
uniform mat4 world;
uniform mat4 inverseTransposeWorld;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 texCoord0;
#ifdef LIGHTMAP
out vec2 texCoord1;
#endif
#ifdef BUMP
out vec3 worldTangent;
out vec3 worldBinormal;
#endif

void main()
{
    gl_Position = worldViewProj * vertex;
    worldPosition = (world * vertex).xyz;
    worldNormal = mat3(inverseTransposeWorld) * normal;
    texCoord0 = uv0;
#ifdef LIGHTMAP
    texCoord1 = uv1;
#endif
#ifdef BUMP
    worldTangent = mat3(world) * tangent;
    worldBinormal = mat3(world) * binormal;
#endif
}
