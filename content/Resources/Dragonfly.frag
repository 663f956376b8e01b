#version 150
// The dragonflies (Dragonfly.material): the texture tinted by diffuseColor,
// a tight highlight for the shine of the body and the wings' glass. levels:
// x the specular level, y the diffuse level.

in vec3 oNormal;
in vec3 oToLight;
in vec3 oToEye;
in vec2 oUv;

uniform sampler2D Diffuse;
uniform vec4 diffuseColor;
uniform vec4 specularColor;
uniform vec4 ambientColor;
uniform vec4 levels;
uniform float specularPower;

out vec4 fragColour;

void main()
{
    vec4 texel = texture(Diffuse, oUv);
    vec3 n = normalize(oNormal);
    vec3 l = normalize(oToLight);
    vec3 e = normalize(oToEye);
    // Both sides of a wing catch the light.
    if (dot(n, e) < 0.0)
        n = -n;
    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(n, normalize(l + e)), 0.0), specularPower);
    vec3 base = texel.rgb * diffuseColor.rgb;
    vec3 colour = base * (ambientColor.rgb + diffuse * levels.y) + specularColor.rgb * specular * levels.x;
    fragColour = vec4(colour, texel.a * diffuseColor.a + specular * levels.x * (1.0 - texel.a));
}
