#version 150
// Vertex stage of the caustic on materials that came without shaders
// (BottomCaustic.program): the caustic texture's coordinates, the caustic's
// weight (1 near, 0 beyond the attenuation range or the pass's fog) and a
// simple light, so that such a material still draws on a render system
// without fixed function.

in vec4 vertex;
in vec3 normal;
in vec2 uv0;
in vec2 uv1;

uniform mat4 model_matrix;
uniform mat4 viewproj_matrix;
uniform vec3 camera_position;
uniform vec4 lightPosition;
// (start, end, 0, 0) of the distance to the camera.
uniform vec4 causticAttenParameters;
// The engine's fog: (density, start, end, 1 / (end - start)); unset is none.
uniform vec4 fogParameters;
// The set the copied alpha texture reads.
uniform int texCoordSet;
// Written transposed: a row vector times the matrix.
uniform mat4 matCausticProjection;

out vec2 texCoord;
out vec2 causticCoord;
out float causticWeight;
out float light;

void main()
{
    vec4 world = model_matrix * vertex;
    gl_Position = viewproj_matrix * world;
    texCoord = texCoordSet == 1 ? uv1 : uv0;
    causticCoord = (world * matCausticProjection).xy;

    float distance = length(camera_position - world.xyz);
    float span = causticAttenParameters.y - causticAttenParameters.x;
    causticWeight = 1.0 - clamp((distance - causticAttenParameters.x) / max(span, 1e-3), 0.0, 1.0);
    if (fogParameters.z - fogParameters.y > 1.0)
        causticWeight *= clamp((fogParameters.z - distance) * fogParameters.w, 0.0, 1.0);

    vec3 n = normalize(mat3(model_matrix) * normal);
    vec3 toLight = normalize(lightPosition.xyz - world.xyz * lightPosition.w);
    light = 0.5 + 0.5 * max(dot(n, toLight), 0.0);
}
