/*
 * Builds e-mail templates for tests and reduces a template list to its names or its default flags,
 * in list order, so that a test can compare them with a plain vector.
 */
#pragma once

#include "EMailTemplates.h"

#include <string>
#include <vector>

// A template of a list; its body names it unless one is given.
inline TEMailTemplate makeTemplate(const char* name, bool isDefault = false, std::uint8_t rule = 0,
                                   const AnsiString& text = {})
{
    TEMailTemplate t;
    t.Nome = name;
    t.Predefinito = isDefault;
    t.TipoConcatSubject = rule;
    // An empty `text` counts as not given, so a template with an empty body cannot be made here.
    t.Template = text.empty() ? std::string("<HTML>") + name + "</HTML>" : text;
    return t;
}

inline std::vector<AnsiString> templateNames(const TArEMailTemplate& list)
{
    std::vector<AnsiString> out;
    for (const TEMailTemplate& t : list)
        out.push_back(t.Nome);
    return out;
}

inline std::vector<bool> templateDefaults(const TArEMailTemplate& list)
{
    std::vector<bool> out;
    for (const TEMailTemplate& t : list)
        out.push_back(t.Predefinito);
    return out;
}
