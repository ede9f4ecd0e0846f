#pragma once

#include "IContactEditor.h"

// The contact editor as the program registers it (AppServices::ContactEditor): the address-book
// window's new and edit commands, adding a message's sender and taking in a vCard attachment.
[[nodiscard]] orv::services::IContactEditor& contactEditorService();
