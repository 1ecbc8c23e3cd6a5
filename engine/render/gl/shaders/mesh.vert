#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec4 uBend;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFogMode;
uniform vec3 uFogParams;
out vec3 vNormal;
out vec2 vUv;
out float vFog;
out vec4 vColor;
out float vHeight;
out vec3 vLight;
void main() {
    vColor = aColor;
    vec4 world = uModel * vec4(aPos, 1.0);
    if (uBend.w != 0.0) {
        float dz = world.z - uBend.z;
        world.y -= uBend.w * dz * dz;
    }
    vec4 view = uView * world;
    // Fog per vertex: the meshes are fine enough, and it spares a power per pixel.
    float distance = -view.z;
    vFog = 1.0;
    if (uFogMode == 1) vFog = clamp((uFogParams.z - distance) / max(uFogParams.z - uFogParams.y, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) vFog = exp(-uFogParams.x * distance);
    else if (uFogMode == 3) vFog = exp(-(uFogParams.x * distance) * (uFogParams.x * distance));
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    vHeight = normalize(aPos + vec3(0.0, 1e-6, 0.0)).y;
    vLight = vec3(1.0);
    if (uLit == 2) vLight = min(uAmbient + uLightColor * max(dot(normalize(vNormal), uToLight), 0.0), vec3(1.0));
    gl_Position = uProj * view;
}
