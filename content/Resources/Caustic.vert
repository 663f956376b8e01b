#version 150
// Vertex stage of the material "Caustic", drawn into the caustic texture from
// the sun by an orthographic camera: each water vertex goes down the sun ray,
// refracted through its normal, to the bottom plane. It also says where the
// ray would land through flat water, so that the fragment stage can tell how
// much the ripples squeezed or spread the light that falls through each
// triangle.
// The water's node sits at the origin unturned: object space is world space.

in vec4 vertex;
in vec3 normal;
in vec2 uv0;

uniform mat4 worldViewProj;
// The sun camera's view: its forward axis is the sun's direction.
uniform mat4 view;
// (scale, scale, 1, 1) on the water normals.
uniform vec4 vNormalScale;
// (1, bottom height, refraction index ratio, 1).
uniform vec4 RefractPerVertexParams;

out vec2 texCoord0;
// Where the light lands, and where it would land through flat water, on the
// caustic texture (clip space: the same units for both).
out vec2 landing;
out vec2 flatLanding;

vec3 Landing(vec3 sun, vec3 n)
{
    vec3 ray = refract(sun, n, RefractPerVertexParams.z);
    // Total reflection gives no ray: the light goes straight on.
    if (dot(ray, ray) == 0.0)
        ray = sun;
    float along = (RefractPerVertexParams.y - vertex.z) / min(ray.z, -1e-3);
    return vertex.xyz + along * ray;
}

void main()
{
    vec3 sun = -vec3(view[0][2], view[1][2], view[2][2]);
    vec4 position = worldViewProj * vec4(Landing(sun, normalize(normal * vNormalScale.xyz)), 1.0);
    gl_Position = position;
    landing = position.xy;
    flatLanding = (worldViewProj * vec4(Landing(sun, vec3(0.0, 0.0, 1.0)), 1.0)).xy;
    texCoord0 = uv0;
}
