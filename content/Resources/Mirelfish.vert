#version 150
// Vertex stage of the fish (Mirelfish.material): "Mirelfish" skins the body and
// the fins here (SKINNED, four bones a vertex), "MirelfishEyes" places the
// rigid eyes. Fog is linear over fogParameters (0, start, end, 0), none when
// unset; depthBias.x pushes a fish behind the one drawn over it.

in vec4 vertex;
in vec3 normal;
in vec2 uv0;
#ifdef SKINNED
in vec4 blendIndices;
in vec4 blendWeights;
// Three rows per bone: 29 bones with the root, room for 32.
uniform vec4 worldMatrix3x4Array[96];
#else
uniform mat4 world;
#endif
uniform mat4 viewProj;
uniform vec3 cameraPosition;
uniform vec4 lightPosition;
uniform vec4 fogParameters;
uniform vec4 depthBias;
// Only for drawing without shaders; declared so the same constants fit every fish material.
uniform vec4 fixedFunctionAmbient;
// Written transposed: a row vector times the matrix.
uniform mat4 matCausticProjection;
// (start, end, 0, 0): the caustic fades out over this distance from the
// camera, as on the bed.
uniform vec4 causticAttenParameters;
// The shadow projector's projection x view, as the engine gives it.
uniform mat4 matShadowProjection;

out vec3 worldNormal;
out vec2 texCoord0;
out vec3 toLight;
out vec3 toEye;
out vec2 causticCoord;
out float causticStrength;
out vec4 shadowCoord;
out float fogVisibility;

void main()
{
#ifdef SKINNED
    vec3 position = vec3(0.0);
    vec3 n = vec3(0.0);
    for (int i = 0; i < 4; ++i)
    {
        int row = int(blendIndices[i]) * 3;
        mat4 bone = mat4(worldMatrix3x4Array[row], worldMatrix3x4Array[row + 1], worldMatrix3x4Array[row + 2], vec4(0.0, 0.0, 0.0, 1.0));
        position += (vertex * bone).xyz * blendWeights[i];
        n += (vec4(normal, 0.0) * bone).xyz * blendWeights[i];
    }
#else
    vec3 position = (world * vertex).xyz;
    vec3 n = mat3(world) * normal;
#endif
    gl_Position = viewProj * vec4(position, 1.0);
    gl_Position.z += 2.0 * depthBias.x * gl_Position.w;
    worldNormal = n;
    texCoord0 = uv0;
    toLight = lightPosition.xyz - position * lightPosition.w;
    toEye = cameraPosition - position;

    causticCoord = (vec4(position, 1.0) * matCausticProjection).xy;
    float causticSpan = max(causticAttenParameters.y - causticAttenParameters.x, 1e-3);
    causticStrength = 1.0 - clamp((length(toEye) - causticAttenParameters.x) / causticSpan, 0.0, 1.0);
    // The projector's clip space as texture space, v downwards as the engine
    // keeps render textures on GL.
    vec4 shadowClip = matShadowProjection * vec4(position, 1.0);
    shadowCoord = vec4(0.5 * (shadowClip.x + shadowClip.w), 0.5 * (shadowClip.w - shadowClip.y), shadowClip.z, shadowClip.w);

    fogVisibility = 1.0;
    if (fogParameters.z - fogParameters.y > 1.0)
        fogVisibility = clamp((fogParameters.z - length(toEye)) / (fogParameters.z - fogParameters.y), 0.0, 1.0);
}
