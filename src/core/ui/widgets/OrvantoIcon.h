#pragma once

#include <QIcon>

// The program's icon (window, tray): a blue tile with a white envelope and an orange signal dot,
// drawn at each size so it stays sharp. apps/Orvanto/orvanto.svg is the same drawing for the
// desktop entries.
[[nodiscard]] QIcon OrvantoIcon();
