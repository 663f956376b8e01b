#version 150
// Vertex stage of the material "Caustic", drawn into the caustic texture from
// the sun by an orthographic camera: each water vertex goes down the sun ray,
// refracted through its normal, to the bottom plane, keeping its texture
// coordinates. Where refracted triangles squeeze together the rasteriser picks
// a higher mip level of the bright texture, which is brighter there.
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

void main()
{
    vec3 sun = -vec3(view[0][2], view[1][2], view[2][2]);
    vec3 n = normalize(normal * vNormalScale.xyz);
    vec3 ray = refract(sun, n, RefractPerVertexParams.z);
    // Total reflection gives no ray: the light goes straight on.
    if (dot(ray, ray) == 0.0)
        ray = sun;
    float along = (RefractPerVertexParams.y - vertex.z) / min(ray.z, -1e-3);
    gl_Position = worldViewProj * vec4(vertex.xyz + along * ray, 1.0);
    texCoord0 = uv0;
}
