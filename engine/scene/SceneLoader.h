#pragma once
#include <string>
#include <string_view>

#include "engine/scene/Scene.h"

// Scene files: assets/scenes/<Name>.json (or the same path under the generated dir).
//
// {
//   "objects": [                                  root objects, in order
//     {
//       "name": "Gameplay",                       default "GameObject"
//       "tag": "Untagged", "layer": 0, "active": true,
//       "transform": { "position": [0, 0, 0],     local values; rotation is Euler degrees
//                      "rotation": [0, 90, 0], "scale": [1, 1, 1] },
//       "components": [
//         { "type": "Player",                     a registered component type
//           "speed": 3.5,                         every other key is a registered field
//           "enabled": false,                     (Behaviour)
//           "target": "Gameplay/PlayerRoot",      reference to an object by path from a root
//           "camera": "Gameplay/Cam:Camera",      reference to a component: path ":" type
//           "clip": "Sound/Music/Song_01",        asset: a resource path
//           "tint": "#FF8000",                    colour: "#RRGGBB(AA)", [r, g, b] or [r, g, b, a]
//           "levels": [ { "name": "A" } ] }       arrays; structs as objects of their fields
//       ],
//       "children": [ { "name": "PlayerRoot", ... } ]
//     },
//     {
//       "prefab": "prefabs/Hammer",               an instance of assets/prefabs/Hammer.json
//       "name": "Hammer_3", "active": true, "transform": { ... },   replace the prefab's values
//       "overrides": {
//         ".:Hammer": { "speed": 4 },             fields of a component of the instance root
//         "Head/Mesh:MeshRenderer": { ... },      fields of a component below it, by path
//         "Head": { "active": false }             name, tag, layer, active, transform of an object
//       },
//       "children": [ ... ]                       extra children under the instance root
//     }
//   ]
// }
//
// A prefab file is one object description as above. Inside a prefab, references are
// relative to the prefab's root ("." is the root itself, "Head/Mesh" below it); in a scene
// file, and in an instance's overrides, a path starts at a root object of the scene.
// Vectors may also be written as objects: { "x": 1, "y": 2, "z": 3 }.
// References resolve after every object of the file exists, and Awake/OnEnable run only
// once every field is set. Problems with one field, component or object (unknown type or
// field, wrong value type, dangling reference, missing prefab or asset) log one line naming
// the file, the object path and the field, and are skipped; a file that cannot be read or
// parsed fails the whole load and leaves no object behind.

namespace engine {

class GameObject;
class Prefab;
class Transform;

class SceneLoader {
public:
    // Builds the objects of a scene file into `scene`. False when the file cannot be read or is
    // not a scene file (one log line); the scene is then left as it was.
    static bool LoadFile(const std::string& filePath, Scene scene);
    // The same from text; `label` names the source in log lines.
    static bool LoadText(std::string_view text, const std::string& label, Scene scene);

    // A copy of a prefab under `parent` (its local values kept), or as a root of `scene`
    // (the active scene when invalid). Null when the prefab's root cannot be built.
    static GameObject* Instantiate(const Prefab& prefab, Transform* parent, Scene scene = Scene());
    // A copy of a live object's subtree with its registered components and fields.
    static GameObject* Clone(const GameObject* original, Transform* parent, Scene scene = Scene());
};

} // namespace engine
