#pragma once

#include <cstdint>

class QWidget;
class TMySQLClient;
struct TArIDMsgEle;

// Opens the message of a row of a search list by its kind, through the registered windows: e-mail,
// e-mail drafts and SMS in the editor (an SMS with its text as the body) owned by `editorOwner`, a
// fax in a new viewer owned by `faxOwner` (the desktop when null), an SMS draft in its editor over
// `smsOwner`. A row found through a virtual folder opens in that folder. Nothing for a message gone
// meanwhile or a service that is not there.
void OpenListedMsg(TMySQLClient* conn, const TArIDMsgEle& row, QWidget* editorOwner, QWidget* faxOwner,
                   QWidget* smsOwner);
