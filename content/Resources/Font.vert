#version 150
// Screen text: position is the text's anchor in reference-viewport pixels,
// uv1 the corner's offset from it in pixels (already scaled by the text size).

in vec4 vertex;
in vec4 colour;
in vec2 uv0;
in vec2 uv1;

uniform vec4 original_viewport_size;
uniform vec4 anchor_position;

out vec2 glyphCoord;
out vec4 textColour;

void main()
{
    vec2 pixel = vertex.xy + uv1;
    vec2 screen = pixel * original_viewport_size.zw;
    // Pixels run down the screen; clip space runs up. anchor_position.zw moves
    // the whole text in clip space.
    gl_Position = vec4(screen.x * 2.0 - 1.0 + anchor_position.z, 1.0 - screen.y * 2.0 + anchor_position.w, 0.0, 1.0);
    glyphCoord = uv0;
    textColour = colour;
}
