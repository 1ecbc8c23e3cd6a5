#version 330 core
in vec3 vNormal;
in vec2 vUv;
in float vFog;
in vec4 vColor;
in float vHeight;
in vec3 vLight;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform int uTexMode;
uniform sampler2D uTex;
uniform vec4 uRim;
uniform vec2 uBands;
uniform vec4 uTop;
out vec4 oColor;
void main() {
    vec4 c = uColor * vColor;
#ifdef GRADIENT
    if (uTop.a > 0.0) c.rgb = mix(c.rgb, uTop.rgb, smoothstep(0.0, 0.6, vHeight));
#endif
#ifdef TEXTURED
    if (uTexMode == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
#endif
#ifdef BANDS
    if (uBands.y > 0.0) c.rgb *= 0.8 + 0.35 * step(0.5, fract(vUv.y * 3.0 + uBands.x));
#endif
    if (uLit == 1) {
        float d = max(dot(normalize(vNormal), uToLight), 0.0);
        c.rgb *= min(uAmbient + uLightColor * d, vec3(1.0));
    } else if (uLit == 2) {
        c.rgb *= vLight;
    }
#ifdef RIM
    if (uRim.a > 0.0) {
        vec2 e = abs(vUv - 0.5) * 2.0;
        float edge = smoothstep(0.84, 0.9, max(e.x, e.y));
        c.rgb = mix(c.rgb, uRim.rgb, edge * uRim.a);
    }
#endif
    if (uFogMode != 0) c.rgb = mix(uFogColor, c.rgb, vFog);
    oColor = c;
}
