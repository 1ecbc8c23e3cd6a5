#pragma once
#include <optional>
#include <string>

struct GameOptions;

// A practice of a level: the tempo its runs go at and the checkpoint they start from. The whole
// run follows the tempo (the time scale of the run, the music stretched to it at the same
// pitch), and nothing of a practice run is recorded: not the level's record, unlocks,
// achievements, statistics or analytics.
struct Practice {
    // The tempos offered, as fractions of the level's own.
    static constexpr float kTempos[] = {0.5f, 0.75f, 1.0f};
    static constexpr int kTempoCount = 3;

    float tempo = 1;
    int fromCheckpoint = 0; // the checkpointIndex runs start at; 0: the level's start

    bool operator==(const Practice&) const = default;

    static bool IsTempo(float tempo);
    // A tempo in percent (50, 75, 100) as a fraction; empty when it is none of the offered ones.
    static std::optional<float> TempoFromPercent(int percent);
    // "50 %", "75 %", "100 %".
    static std::string PercentText(float tempo);
    // What the screens of a practice run say: "PRACTICE 50 %" in the player's language.
    std::string MarkerText() const;
    // The practice --practice-tempo and --practice-from ask for; empty when they are not given.
    static std::optional<Practice> FromOptions(const GameOptions& options);
};
