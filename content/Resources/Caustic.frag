#version 150
// Fragment stage of the material "Caustic": the light that falls through one
// water triangle onto the patch of bed it lands on, read from the bright
// texture. The squeeze is the triangle's area through flat water over its area
// as the ripples bend it: squeezed light climbs to brighter levels, spread
// light sinks to dimmer ones, and flat water reads FlatLevel. The mip-map bias
// moves every read by as many levels. A texel holds the square root of the
// light (receivers square it over the base colour), so a byte holds lines up
// to four times as bright as flat water's light; read in steps of the root of
// the squeeze, the light is the squeeze itself, so the lines only move light
// about and the bed's mean brightness holds.

in vec2 texCoord0;
in vec2 landing;
in vec2 flatLanding;

uniform sampler2D Bright;
uniform float MipMapLODBias;
uniform float FlatLevel;
uniform float LevelsPerRootSqueeze;
uniform float SpreadLimit;

out vec4 fragColour;

void main()
{
    // Each derivative is constant over the triangle: exact areas.
    float bent = abs(dFdx(landing).x * dFdy(landing).y - dFdx(landing).y * dFdy(landing).x);
    float still = abs(dFdx(flatLanding).x * dFdy(flatLanding).y - dFdx(flatLanding).y * dFdy(flatLanding).x);
    float squeeze = still / max(bent, 1e-3 * still);
    float level = FlatLevel + LevelsPerRootSqueeze * (sqrt(squeeze) - 1.0) + MipMapLODBias;
    // A texel keeps one layer of light where the bent water folds over
    // itself: squeezed light covers what lies under it, spread light only in
    // part, so the brighter layer stays where a dimmer one is drawn over it
    // and less of the folded light is lost. Triangles that rays near grazing
    // flung far and wide fade out: their light is spread too thin to count.
    float cover = clamp((squeeze - SpreadLimit) / SpreadLimit, 0.0, 1.0) * min(squeeze, 1.0);
    fragColour = vec4(textureLod(Bright, texCoord0, level).rgb, cover);
}
