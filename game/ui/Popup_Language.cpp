/*
 * Builds one button per language the localization offers and switches the game's language on a
 * tap. Initialize clones the buttons from a template; Setup loads their flags at each opening and
 * OnDisable unloads them again. languages and languageButtons run in parallel, so an index into
 * one is valid for the other once the buttons exist. Codes are kept in list form, which also names
 * the terms and flag sprites, and go back through CodeOf for the localization.
 */
#include "game/ui/Popup_Language.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Sprite.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/ui/ScreenText.h"
#include "platform/Localization.h"
#include "platform/Platform.h"

std::string Popup_Language::ListForm(const std::string& code) {
    std::string out = code;
    // The cast to unsigned char is required: toupper is undefined for negative char values.
    for (char& c : out) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Popup_Language::CodeOf(const std::string& listForm) {
    std::string out = listForm;
    for (char& c : out)
        if (c == '_') c = '-';
    return out;
}

void Popup_Language::Initialize() {
    Popup::Initialize();
    languages.clear();
    languageButtons.clear();
    if (Platform::localization)
        for (const std::string& code : Platform::localization->GetAllLanguages()) languages.push_back(ListForm(code));
    // languageButtons stays empty in this case, so the loops over it elsewhere do nothing.
    if (!buttonTemplate) {
        if (!languages.empty()) engine::Log::Warning("Popup_Language: no button template; the language list stays empty");
        return;
    }
    engine::GameObject* templateObject = buttonTemplate->gameObject();
    engine::Transform* parent = templateObject->transform()->parent();
    for (const std::string& code : languages) {
        engine::GameObject* copy = engine::Object::Instantiate(templateObject, parent);
        copy->name = "Language_" + code;
        copy->transform()->localScale = templateObject->transform()->localScale;
        LanguageButton entry;
        entry.button = copy->GetComponent<engine::Button>();
        entry.label = copy->GetComponentInChildren<engine::Text>(true);
        // The flag child is optional; without it entry.flag stays null and later code skips it.
        if (engine::Transform* f = copy->transform()->Find("Flag")) entry.flag = f->gameObject()->GetComponent<engine::Image>();
        ScreenText::Set(entry.label.get(), ScreenText::Term("LANGUAGE_" + code));
        engine::Ref<engine::GameObject> self = copy;
        if (entry.button)
            entry.button->onClick.AddListener([this, self] {
                if (self) OnClickLanguage(self.get());
            });
        // Added even when the copy lacks a button, label or flag, or the indices would drift from
        // languages.
        languageButtons.push_back(entry);
    }
    // The template goes once the copies exist, so it does not show up as an extra button. This
    // makes Initialize a one-time step: a second run would clear the list and find no template.
    engine::Object::Destroy(templateObject);
    buttonTemplate = nullptr;
}

void Popup_Language::Setup() {
    Popup::Setup();
    // Converted to list form to compare equal with the entries, "pt-BR" as "PT_BR". If nothing
    // matches, no button is marked as current.
    const std::string current = Platform::localization ? ListForm(Platform::localization->GetCurrentLanguage()) : std::string();
    for (std::size_t i = 0; i < languageButtons.size(); ++i) {
        if (languages[i] == current) ToggleButtons(static_cast<int>(i));
        const std::string path = "UI/Languages/" + languages[i];
        if (engine::Image* flag = languageButtons[i].flag.get()) {
            flag->sprite = engine::Resources::Load<engine::Sprite>(path);
            // Records successful loads alone, so OnDisable makes one Unload for each of them.
            if (flag->sprite) m_loadedFlags.push_back(path);
        }
    }
}

void Popup_Language::OnDisable() {
    // The images let go of their sprites before the unload, so none still points at a released
    // one.
    for (LanguageButton& b : languageButtons)
        if (b.flag) b.flag->sprite = nullptr;
    for (const std::string& path : m_loadedFlags) engine::Resources::Unload(path);
    m_loadedFlags.clear();
}

void Popup_Language::ToggleButtons(int selectedIndex) {
    for (std::size_t i = 0; i < languageButtons.size(); ++i) {
        LanguageButton& b = languageButtons[i];
        const bool selected = static_cast<int>(i) == selectedIndex;
        if (b.button) b.button->interactable = !selected;
        // The names are looked up again because the language may just have changed.
        ScreenText::Set(b.label.get(), ScreenText::Term("LANGUAGE_" + languages[i]));
        const float alpha = selected ? 0.5f : 1.0f;
        if (b.flag) b.flag->color.a = alpha;
        if (b.label) b.label->color.a = alpha;
    }
}

void Popup_Language::OnClickLanguage(engine::GameObject* button) {
    for (std::size_t i = 0; i < languageButtons.size(); ++i) {
        engine::Button* b = languageButtons[i].button.get();
        if (!b || !button || b->gameObject() != button) continue;
        // A refused language leaves buttons and game as they were. The switch has to precede
        // ToggleButtons, whose terms would otherwise still come from the old language; the game is
        // told last.
        if (Platform::localization && !Platform::localization->SetCurrentLanguage(CodeOf(languages[i]))) {
            engine::Log::Warning("Popup_Language: language " + languages[i] + " is not enabled");
            return;
        }
        ToggleButtons(static_cast<int>(i));
        if (GameManager::Instance) GameManager::Instance->SwitchedLanguage();
        return;
    }
}

void Popup_Language::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

void Popup_Language::OnClickClose() {
    if (currentState != State::popOut) PopOut();
}

ENGINE_COMPONENT(Popup_Language) {
    type.Base<Popup>()
        .Field("buttonTemplate", &Popup_Language::buttonTemplate)
        .Method("OnClickLanguage", &Popup_Language::OnClickLanguage)
        .Method("OnClickClose", &Popup_Language::OnClickClose);
}
