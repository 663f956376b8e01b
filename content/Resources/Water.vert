#version 150
#extension GL_ARB_shading_language_420pack : require
// Material "Water": the surface's simulated normals bend the view under it and
// mirror the sky. Per vertex, since a software rasteriser pays for every
// pixel's instructions: where the view under the surface is looked up, the
// direction the surface mirrors, how strongly it mirrors, and the fog. With
// SKY_PER_VERTEX (software GL) the sky is looked up here as well, so that a
// pixel takes only the view under the water and the sun's small, sharp glint.

in vec4 vertex;
// (height difference x, height difference y) x normal scale, and 1.
in vec3 normal;

uniform mat4 worldViewProj;
uniform mat4 worldView;
uniform mat4 world;
uniform vec3 cameraPosition;
uniform vec4 fogParams;
// (1, -bottom depth, 1 - expansion factor, displacement factor)
uniform vec4 RefractPerVertexParams;

// Clip x and y, magnified about the centre, and w: divided per pixel.
out vec3 screenPosition;
// The slope's push on the lookup, in texture units.
out vec2 refractShift;
#ifdef SKY_PER_VERTEX
// The unit is bound here, as in the fragment program, so that the program
// validates at link time. The engine reads what follows a binding in a vertex
// program as an attribute's location when three words follow it on its line,
// and writes outside its table for a name it does not know: the name starts a
// line of its own.
layout(binding = 1) uniform samplerCube
Environment;
uniform vec4 fogColour;
// What the view under the water is multiplied by, and what is added to it:
// the mirrored sky and the fog; and what the sun's glint is multiplied by.
out vec3 belowScale;
out vec3 added;
out float glintScale;
// How near the mirrored direction comes to the sun (the cosine of the angle).
out float sunNearness;
#endif
out vec3 skyDirection;
#ifndef SKY_PER_VERTEX
// Fresnel reflectance.
out float fresnel;
// How much more or less of the sun's light the tilted surface lets through
// than flat water: the ripples' light and shade on what lies under them.
out float sunlight;
// 1 where the fog leaves the colour alone.
out float fogVisibility;
#endif

void main()
{
    gl_Position = worldViewProj * vertex;
    screenPosition = vec3(gl_Position.xy * RefractPerVertexParams.z, gl_Position.w);
    // The slope turned into the view: the picture moves across the screen
    // the way the surface tilts.
    vec2 viewSlope = (mat3(worldView) * vec3(normal.xy / normal.z, 0.0)).xy;
    refractShift = vec2(viewSlope.x, -viewSlope.y) * RefractPerVertexParams.w;

    vec3 worldPosition = (world * vertex).xyz;
    vec3 n = normalize(mat3(world) * normal);
    vec3 toEye = cameraPosition - worldPosition;
    float eyeDistance = length(toEye);
    toEye /= max(eyeDistance, 1e-4);
    skyDirection = reflect(-toEye, n);
#ifdef SKY_PER_VERTEX
    float fresnel;
    float sunlight;
    float fogVisibility;
#endif
    fresnel = 0.06 + 0.94 * pow(1.0 - clamp(dot(n, toEye), 0.0, 1.0), 5.0);
    // The sun stands towards (-0.25, 0.25, 1), as in the specular cube map.
    const vec3 sun = vec3(-0.239, 0.239, 0.941);
    sunlight = clamp(1.0 + 2.5 * (dot(n, sun) - sun.z), 0.5, 1.5);
    // The engine's unset fog (start 0, end 1) means none.
    fogVisibility = 1.0;
    if (fogParams.z - fogParams.y > 1.0)
        fogVisibility = clamp((fogParams.z - eyeDistance) * fogParams.w, 0.0, 1.0);
#ifdef SKY_PER_VERTEX
    // As the per-pixel form: mix(fog, mix(below, sky, fresnel) + sun, visibility).
    // Clear water takes only a little red out of what lies under it.
    belowScale = vec3(0.92, 0.98, 0.97) * (sunlight * (1.0 - fresnel) * fogVisibility);
    vec3 sky = textureLod(Environment, skyDirection, 0.0).rgb;
    added = sky * (fresnel * fogVisibility) + fogColour.rgb * (1.0 - fogVisibility);
    glintScale = fogVisibility;
    sunNearness = dot(normalize(skyDirection), sun);
#endif
}
