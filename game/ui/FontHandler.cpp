/*
 * Keeps the main font's fallback list in step with the language: Start applies it once and
 * subscribes to language changes, each change applies it again, and OnDestroy ends the
 * subscription.
 */
#include "game/ui/FontHandler.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "game/frame/GameManager.h"
#include "platform/Localization.h"
#include "platform/Platform.h"

engine::Font* FontHandler::MainFont() {
    if (!fontAsset) fontAsset = engine::Font::Default();
    return fontAsset.get();
}

void FontHandler::Start() {
    if (GameManager::Instance && !m_subscribed) {
        // The callback captures this, so it must be unsubscribed before the object goes.
        m_token = GameManager::Instance->ChangedLanguage.Subscribe([this] { CheckFallbackFont(); });
        m_subscribed = true;
    }
    CheckFallbackFont();
}

void FontHandler::OnDestroy() {
    if (m_subscribed && GameManager::Instance) GameManager::Instance->ChangedLanguage.Unsubscribe(m_token);
    m_subscribed = false;
}

void FontHandler::CheckFallbackFont() {
    engine::Font* font = MainFont();
    if (!font) return;
    std::string code = Platform::localization ? Platform::localization->GetCurrentLanguage() : std::string();
    // Only the current code is raised ("pt-br" to "PT-BR"); a table entry in lower case would
    // never match. The cast matters because toupper is undefined for negative char values.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Cleared before the search, so a language without an entry ends with no fallback.
    font->fallbackFonts.clear();
    for (const FontFallback& f : fontFallbacks) {
        if (f.languageCode != code) continue;
        if (auto fallback = engine::Resources::Load<engine::Font>("UI/Fonts/" + f.languageFont))
            font->fallbackFonts.push_back(std::move(fallback));
        else
            engine::Log::Warning("FontHandler: no font \"UI/Fonts/" + f.languageFont + "\" for language " + code);
        // The first matching entry decides, even if its font failed to load.
        break;
    }
}

ENGINE_STRUCT_NAMED(FontHandler::FontFallback, "FontHandler.FontFallback") {
    type.Field("languageCode", &FontHandler::FontFallback::languageCode)
        .Field("languageFont", &FontHandler::FontFallback::languageFont);
}

ENGINE_COMPONENT(FontHandler) {
    type.Field("fontAsset", &FontHandler::fontAsset).Field("fontFallbacks", &FontHandler::fontFallbacks);
}
