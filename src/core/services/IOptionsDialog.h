#pragma once

// The options dialog of the main window.

class QWidget;

namespace orv::services {

class IOptionsDialog {
public:
    virtual ~IOptionsDialog() = default;
    // The options dialog; true when closed with OK (the local settings are then written).
    virtual bool ShowOptionsDialog(QWidget* owner) = 0;
};

} // namespace orv::services
