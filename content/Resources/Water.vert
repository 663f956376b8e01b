#version 150
// The water surface: the screen position at which the view under the surface is
// looked up, pushed aside by the surface's tilt as light bends through it, and,
// per vertex since software rasterisers pay for every pixel's instructions, the
// direction of the sky it mirrors, how strongly it mirrors it and the fog.

in vec4 vertex;
in vec3 normal;

uniform mat4 worldViewProj;
uniform mat4 world;
uniform vec3 cameraPosition;
uniform vec4 fogParams;
// (1, -bottom depth, 1 - expansion factor, displacement factor)
uniform vec4 RefractPerVertexParams;

out vec4 screenPosition;
out vec3 skyDirection;
// Fresnel reflectance; 1 where the fog leaves the colour alone.
out float fresnel;
out float fogVisibility;

void main()
{
    gl_Position = worldViewProj * vertex;
    vec3 worldPosition = (world * vertex).xyz;
    vec3 n = normalize(mat3(world) * normal);
    vec4 refracted = gl_Position;
    refracted.xy += n.xy * RefractPerVertexParams.w * -RefractPerVertexParams.y * RefractPerVertexParams.x;
    screenPosition = refracted;

    vec3 toEye = cameraPosition - worldPosition;
    float eyeDistance = length(toEye);
    toEye /= max(eyeDistance, 1e-4);
    skyDirection = reflect(-toEye, n);
    fresnel = 0.04 + 0.96 * pow(1.0 - clamp(dot(n, toEye), 0.0, 1.0), 5.0);
    // The engine's unset fog (start 0, end 1) means no fog.
    fogVisibility = 1.0;
    if (fogParams.z - fogParams.y > 1.0)
        fogVisibility = clamp((fogParams.z - eyeDistance) * fogParams.w, 0.0, 1.0);
}
