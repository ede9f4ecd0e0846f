#pragma once

// The cover list of the fax covers.

class QWidget;

namespace orv::services {

class IFaxCovers {
public:
    virtual ~IFaxCovers() = default;
    // "Copertine fax", modal over `owner`: returns once it is closed; every change is stored from
    // inside it.
    virtual void OpenFaxCovers(QWidget* owner) = 0;
};

} // namespace orv::services
