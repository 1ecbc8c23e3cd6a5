#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vLight;
uniform vec4 uColor;
uniform int uTexMode;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = uColor * vColor;
    c.rgb *= vLight;
#ifdef TEXTURED
    if (uTexMode == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
#endif
    oColor = c;
}
