#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int uTexMode;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = vColor;
    vec2 uv = vec2(vUv.x, 1.0 - vUv.y);
    if (uTexMode == 1) c *= texture(uTex, uv);
    else if (uTexMode == 2) c.a *= texture(uTex, uv).r;
    oColor = c;
}
