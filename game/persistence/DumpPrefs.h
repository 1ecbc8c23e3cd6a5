#pragma once
#include <nlohmann/json.hpp>

class IPrefs;
class ICloudStore;

// Every local preference and every cloud value, typed as stored:
// {"local": {key: value, ...}, "cloud": {key: value, ...}}. A missing store gives an empty object.
nlohmann::json DumpPrefs(const IPrefs* prefs, const ICloudStore* cloud);

// `--dump-prefs`: the installed platform's stores as one line of that JSON on stdout; the exit code.
int PrintPrefs();
