#pragma once
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"

// Shows one localization term on the text of its scene object: set whenever the object is
// shown and again after every language change, so static captions follow the language.
class LocalizedLabel : public engine::Behaviour {
public:
    std::string term;

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;
    void Refresh();


private:
    engine::Event<>::Token m_token = 0;
    bool m_subscribed = false;
};
