/*
 * Looks texts up in the current language's table, then in the "en" table, and finally gives back
 * the key itself. Switching language ignores letter case.
 */
#include "platform/fake/FakeLocalization.h"

#include <algorithm>
#include <cctype>

namespace {
bool SameCode(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string FakeLocalization::GetTerm(const std::string& key) {
    lookups.push_back(key);
    for (const std::string& lang : {current, std::string("en")}) {
        auto t = tables.find(lang);
        if (t == tables.end()) continue;
        auto it = t->second.find(key);
        if (it != t->second.end()) return it->second;
    }
    return key;
}

bool FakeLocalization::SetCurrentLanguage(const std::string& code) {
    for (const std::string& l : languages) {
        if (SameCode(l, code)) {
            // Keeps the listed spelling, not the caller's: "EN" selects "en", which the exact
            // table lookup in GetTerm needs.
            current = l;
            return true;
        }
    }
    return false;
}
