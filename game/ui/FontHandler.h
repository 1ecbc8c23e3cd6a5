#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/ui/Font.h"

// Gives the main UI font the one fallback font the current language needs, or none.
class FontHandler : public engine::Behaviour {
public:
    struct FontFallback {
        std::string languageCode; // upper case, as the tables spell it ("JA", "PT-BR")
        std::string languageFont; // font name under "UI/Fonts/"
    };

    std::shared_ptr<engine::Font> fontAsset; // null: the default UI font
    std::vector<FontFallback> fontFallbacks;

    void Start() override;
    void OnDestroy() override;
    // Swaps the fallback list of the main font for the current language.
    void CheckFallbackFont();

    engine::Font* MainFont();

private:
    engine::Event<>::Token m_token = 0;
    bool m_subscribed = false;
};
