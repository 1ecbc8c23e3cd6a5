#pragma once
#include <string>
#include <vector>

// Texts by term key in the player's language. Term keys are upper-case words joined by "_".
class ILocalization {
public:
    virtual ~ILocalization() = default;

    // Text of the term in the current language; the English text when the language lacks it;
    // the key itself when no table knows the term.
    virtual std::string GetTerm(const std::string& key) = 0;
    // Code of the current language as the tables spell it ("en", "pt-BR").
    virtual std::string GetCurrentLanguage() const = 0;
    // Switches to an enabled language (code compared without case) at once and for later launches;
    // false, and nothing changes, when the code is not enabled.
    virtual bool SetCurrentLanguage(const std::string& code) = 0;
    // Every enabled language code, regional variants included, in display order.
    virtual std::vector<std::string> GetAllLanguages() const = 0;
};
