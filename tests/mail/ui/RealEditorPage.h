// The e-mail editor on Qt WebEngine's real page, as the tests that judge what the page makes of a
// message set it up: the office's default templates on account 1 and a page whose waits are the
// tests' patience.
#pragma once

#include "FormDHTMLEd.h"
#include "TestDatabase.h"
#include "WebEngineHtmlEditControl.h"
#include "Waits.h"

#include <string>
#include <string_view>

namespace orv::test {

// The account's new-message, reply and forward templates, all the given stored message.
inline void insertOfficeTemplates(TestDatabase& db, std::string_view stored)
{
    const std::string text(stored);
    db.exec("INSERT INTO EMailTemplates (IDAccount, Tipo, Predefinito, Nome, TipoConcatSubject, Template) VALUES"
            " (1, 'N', 'S', 'Modello1', '0', '" + text + "'),"
            " (1, 'R', 'S', 'Modello1', '0', '" + text + "'),"
            " (1, 'I', 'S', 'Modello1', '0', '" + text + "')");
}

// Editors opened from now on show the real page.
inline void useRealEditorPage()
{
    TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) {
        auto* control = new orv::htmledit::WebEngineHtmlEditControl(parent);
        control->setScriptTimeout(patience());
        control->setLoadTimeout(patience());
        return control;
    };
}

} // namespace orv::test
