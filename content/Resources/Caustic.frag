#version 150
// Fragment stage of the material "Caustic": the light that falls through one
// water triangle spread over the patch of bed it lands on. Its brightness is
// the triangle's area through flat water over its area as the ripples bend it,
// so squeezed light shines brighter, spread light dimmer, and the light on the
// bed adds up to what flat water lets through (the pass adds where folded
// triangles overlap). Flat water gives level 0 of the bright texture.
// Written so that receivers read: light = rgb / base colour + 1 - alpha. Only
// the share "Contrast" of the light is moved about (alpha), the rest lies
// evenly, so the lines stay within what a byte holds.

in vec3 stillLight;
in vec2 landing;
in vec2 flatLanding;

uniform float Contrast;

out vec4 fragColour;

void main()
{
    // Each derivative is constant over the triangle: exact areas.
    float bent = abs(dFdx(landing).x * dFdy(landing).y - dFdx(landing).y * dFdy(landing).x);
    float still = abs(dFdx(flatLanding).x * dFdy(flatLanding).y - dFdx(flatLanding).y * dFdy(flatLanding).x);
    float squeeze = still / max(bent, 1e-3 * still);
    fragColour = vec4(stillLight * Contrast * squeeze, Contrast);
}
