#pragma once
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ui/Popup.h"

// Every language with its flag; a tap switches the game's language and keeps the list open.
class Popup_Language : public Popup {
public:
    struct LanguageButton {
        engine::Ref<engine::Image> flag;
        engine::Ref<engine::Button> button;
        engine::Ref<engine::Text> label;
    };

    engine::Ref<engine::Button> buttonTemplate;
    std::vector<LanguageButton> languageButtons;
    std::vector<std::string> languages; // list form: upper case, "-" as "_"

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnDisable() override;

    void OnClickLanguage(engine::GameObject* button);
    void OnClickClose();
    void ToggleButtons(int selectedIndex);

    // "pt-BR" -> "PT_BR".
    static std::string ListForm(const std::string& code);
    // "PT_BR" -> "PT-BR", which the localization takes without regard to case.
    static std::string CodeOf(const std::string& listForm);


private:
    std::vector<std::string> m_loadedFlags;
};
