#version 150
#extension GL_ARB_shading_language_420pack : require
// Fragment stage of a caster's silhouette (Shadow.material): the shadow colour
// where the caster's own diffuse texture is solid, nothing where it is clear.

in vec2 texCoord;

layout(binding = 0) uniform sampler2D Diffuse;
uniform vec4 ShadowColor;

out vec4 fragColour;

void main()
{
    float alpha = texture(Diffuse, texCoord).a;
    if (alpha < 0.5)
        discard;
    fragColour = vec4(ShadowColor.rgb, alpha);
}
