#pragma once

// The fax print queue window.

class QWidget;

namespace orv::services {

class IFaxPrintQueue {
public:
    virtual ~IFaxPrintQueue() = default;
    // "Coda di stampa fax", modal over the program: returns at once; the window goes once closed.
    virtual void OpenFaxPrintQueue(QWidget* owner) = 0;
};

} // namespace orv::services
