#version 150
// Vertex stage of the scene templates (Templates.material). The defines name the
// texture units a template has: BUMP needs tangents, LIGHTMAP the second
// texture-coordinate set. Software rasterisers pay for every pixel's
// instructions, so only the first light's diffuse part is lit per pixel; the
// ambient and self-illumination, the further lights, the highlights and the
// fog are worked out here, per vertex. CAUSTIC (the caustic receivers,
// "DiffuseCaustic") places the caustic texture on the world position and fades
// it with the distance to the camera.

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
uniform vec4 ambient;
uniform vec4 emissive;
uniform float shininess;
uniform vec4 lightPosition[3];
uniform vec4 lightDiffuse[3];
uniform vec4 lightSpecular[3];
uniform vec4 lightAttenuation[3];
uniform vec3 cameraPosition;
uniform vec4 fogParams;
#ifdef CAUSTIC
// Written transposed: a row vector times the matrix.
uniform mat4 matCausticProjection;
// (start, end, 0, 0) of the distance over which the caustic fades out.
uniform vec4 causticAttenParameters;
#endif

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
// Towards the first light, and its colour where it arrives.
out vec3 toLight;
out vec3 lightColour;
// Ambient, self-illumination and the further lights; the highlights of all.
out vec3 vertexLight;
out vec3 vertexSpecular;
// 1 where the fog leaves the colour alone.
out float fogVisibility;
#ifdef CAUSTIC
out vec2 causticCoord;
// 1 near, 0 where the caustic has faded out.
out float causticWeight;
#endif

// Towards light i (unit length) and the light's attenuation there.
float Attenuation(int i, vec3 position, out vec3 l)
{
    // w is 0 for a directional light, whose position is its direction.
    vec3 towards = lightPosition[i].xyz - position * lightPosition[i].w;
    float distance = length(towards);
    l = towards / max(distance, 1e-4);
    if (lightPosition[i].w == 0.0)
        return 1.0;
    vec4 a = lightAttenuation[i];
    return distance > a.x ? 0.0 : 1.0 / max(a.y + a.z * distance + a.w * distance * distance, 1e-4);
}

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

    // Leaves are seen from both sides: light the side that faces the viewer.
    // The view decides the side, not the winding: the engine flips the winding
    // for render textures only.
    vec3 toEye = cameraPosition - worldPosition;
    float eyeDistance = length(toEye);
    toEye /= max(eyeDistance, 1e-4);
    vec3 n = normalize(worldNormal);
    if (dot(n, toEye) < 0.0)
        n = -n;
    worldNormal = n;

    vec3 l;
    lightColour = lightDiffuse[0].rgb * Attenuation(0, worldPosition, l);
    // The scene's light is far away: its direction changes little between
    // vertices, and the pixels take it as it comes.
    toLight = l;
    vertexLight = ambient.rgb + emissive.rgb;
    vertexSpecular = vec3(0.0);
    for (int i = 0; i < 3; ++i)
    {
        float attenuation = Attenuation(i, worldPosition, l);
        float lambert = max(dot(n, l), 0.0);
        if (i > 0)
            vertexLight += lightDiffuse[i].rgb * lambert * attenuation;
        if (lambert > 0.0 && shininess > 0.0)
            vertexSpecular += lightSpecular[i].rgb * pow(max(dot(n, normalize(l + toEye)), 0.0), shininess) * attenuation;
    }

    // The engine's unset fog (start 0, end 1) means no fog: scene fog ends far
    // beyond one unit.
    fogVisibility = 1.0;
    if (fogParams.z - fogParams.y > 1.0)
        fogVisibility = clamp((fogParams.z - eyeDistance) * fogParams.w, 0.0, 1.0);

#ifdef CAUSTIC
    causticCoord = (vec4(worldPosition, 1.0) * matCausticProjection).xy;
    float span = max(causticAttenParameters.y - causticAttenParameters.x, 1e-3);
    causticWeight = 1.0 - clamp((eyeDistance - causticAttenParameters.x) / span, 0.0, 1.0);
#endif
}
