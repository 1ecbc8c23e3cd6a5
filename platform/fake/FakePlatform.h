/*
 * Owns a set of fakes and points the global Platform pointers at them, so code that reaches
 * services through Platform finds the fakes while the object lives. The pointers are shared by the
 * whole program, so two of these objects must not overlap: the later one takes over the pointers,
 * and whichever ends first clears them for both.
 */
#pragma once
// Every outside kind faked at once, installed in Platform for the object's lifetime: what tests
// and benchmarks that run the whole start-up scene share.
#include "platform/Platform.h"
#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeAudioPlayer.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeGameService.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakePrefs.h"
#include "platform/fake/FakeShareSheet.h"
#include "platform/fake/FakeWebLinks.h"

struct FakePlatform {
    FakePrefs prefs;
    FakeCloudStore cloud;
    FakeLocalization localization;
    FakeAnalytics analytics;
    FakeAudioPlayer audio;
    FakeNotifications notifications;
    FakeGameService gameService;
    FakeWebLinks webLinks;
    FakeShareSheet shareSheet;

    // The members are already built when this body runs, so no pointer is set to an unfinished
    // fake.
    FakePlatform() {
        Platform::prefs = &prefs;
        Platform::cloud = &cloud;
        Platform::localization = &localization;
        Platform::analytics = &analytics;
        Platform::audio = &audio;
        Platform::notifications = &notifications;
        Platform::gameService = &gameService;
        Platform::webLinks = &webLinks;
        Platform::shareSheet = &shareSheet;
    }
    // This body runs before the members are destroyed, so Platform never points at a dead fake.
    ~FakePlatform() {
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        Platform::localization = nullptr;
        Platform::analytics = nullptr;
        Platform::audio = nullptr;
        Platform::notifications = nullptr;
        Platform::gameService = nullptr;
        Platform::webLinks = nullptr;
        Platform::shareSheet = nullptr;
    }
    // A copy would leave Platform pointing at the original, yet clear the pointers when it died.
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
};
