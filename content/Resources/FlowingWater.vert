#version 150
// The waterfall's sheet (FlowingWater.material): three layers of the bump map
// scrolled along the flow at their own speeds and scales, the screen position
// of the view under the water, the way to the eye and the place across the
// sheet (u).

in vec4 vertex;
in vec3 normal;
in vec2 uv0;

uniform mat4 worldViewProj;
uniform mat4 world;
uniform vec3 cameraPosition;
uniform float time;
uniform float bumpTile;
uniform vec2 bump1_speed;
uniform vec2 bump2_speed;
uniform vec2 bump3_speed;

out vec4 screenPosition;
out vec2 bumpUv1;
out vec2 bumpUv2;
out vec2 bumpUv3;
out vec3 worldNormal;
out vec3 toEye;
out float across;

void main()
{
    gl_Position = worldViewProj * vertex;
    screenPosition = gl_Position;
    vec2 uv = uv0 * bumpTile;
    // Unlike scales keep the layers from lining up into one pattern.
    bumpUv1 = uv + bump1_speed * time;
    bumpUv2 = uv * 1.37 + bump2_speed * time;
    bumpUv3 = uv * 0.71 + bump3_speed * time;
    worldNormal = mat3(world) * normal;
    toEye = cameraPosition - (world * vertex).xyz;
    across = uv0.x;
}
