/*
 * Holds the player's settings in memory and writes each change through CloudManager. A setter
 * assigns its field first, so the new value counts even when there is no manager to store it.
 * Settings use ForceSave without cloud sync, because a merging save could not clear a flag or
 * lower a number. The session count instead goes through the manager's counter calls, which add up
 * the shares of several devices.
 */
#include "game/persistence/PlayerStats.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/frame/Accessibility.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"

namespace {

// Null when there is no manager, so callers test the result before saving.
CloudManager* Store(const char* key) {
    if (!CloudManager::Instance)
        engine::Log::Error(std::string("PlayerStats: no CloudManager; \"") + key + "\" is kept in memory only");
    return CloudManager::Instance;
}

} // namespace

void PlayerStats::qualitySetting(int value) {
    m_qualitySetting = value;
    if (auto* s = Store(qualitySettingKey)) s->ForceSave(value, qualitySettingKey, false);
}

void PlayerStats::frameRateTarget(int value) {
    m_frameRateTarget = value;
    if (auto* s = Store(frameRateTargetKey)) s->ForceSave(value, frameRateTargetKey, false);
}

void PlayerStats::lastLevelPlayed(int value) {
    m_lastLevelPlayed = value;
    if (auto* s = Store(lastLevelPlayedKey)) s->ForceSave(value, lastLevelPlayedKey, false);
}

void PlayerStats::soundMuted(bool value) {
    m_soundMuted = value;
    if (auto* s = Store(soundMutedKey)) s->ForceSave(value, soundMutedKey, false);
    // Runs whether or not the value could be stored.
    if (GameManager::Instance) GameManager::Instance->SetSoundMuteState(value);
}

void PlayerStats::musicMuted(bool value) {
    m_musicMuted = value;
    if (auto* s = Store(musicMutedKey)) s->ForceSave(value, musicMutedKey, false);
    if (GameManager::Instance) GameManager::Instance->SetMusicMuteState(value);
}

void PlayerStats::AddSession() {
    // The returned total covers other devices too, so it can rise by more than one: 5 in memory
    // becomes 8 if another device has added 2.
    if (auto* s = Store(sessionsKey)) m_sessions = s->AddToCounter(1, sessionsKey);
    else if (m_sessions < 2147483647) ++m_sessions;
}

void PlayerStats::ReloadSessions() {
    if (auto* s = Store(sessionsKey)) m_sessions = s->LoadCounter(sessionsKey);
}

void PlayerStats::hasSeenIntro(bool value) {
    m_hasSeenIntro = value;
    if (auto* s = Store(hasSeenIntroKey)) s->ForceSave(value, hasSeenIntroKey, false);
}

void PlayerStats::autoSignInToGPGS(bool value) {
    m_autoSignInToGPGS = value;
    if (auto* s = Store(autoSignInToGPGSKey)) s->ForceSave(value, autoSignInToGPGSKey, false);
}

void PlayerStats::audioOffset(int value) {
    // 400 becomes 250 and -300 becomes -250; the clamped field is what gets saved, not the
    // argument.
    m_audioOffset = std::clamp(value, -audioOffsetLimit, audioOffsetLimit);
    if (auto* s = Store(audioOffsetKey)) s->ForceSave(m_audioOffset, audioOffsetKey, false);
}

void PlayerStats::reducedMotion(bool value) {
    m_reducedMotion = value;
    if (auto* s = Store(reducedMotionKey)) s->ForceSave(value, reducedMotionKey, false);
}

void PlayerStats::colorVision(int value) {
    // An unknown value becomes 0, not the nearest valid one, and that 0 is stored.
    m_colorVision = value >= 0 && value < Accessibility::kColorVisionCount ? value : 0;
    if (auto* s = Store(colorVisionKey)) s->ForceSave(m_colorVision, colorVisionKey, false);
}

void PlayerStats::textSize(int value) {
    m_textSize = value >= 0 && value < Accessibility::kTextSizeCount ? value : 0;
    if (auto* s = Store(textSizeKey)) s->ForceSave(m_textSize, textSizeKey, false);
}

ENGINE_COMPONENT(PlayerStats) { type.Base<engine::Behaviour>(); }
