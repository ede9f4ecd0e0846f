#pragma once

// The fax and SMS composers, opened on documents, a text and recipients.

#include "AnsiString.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace orv::services {

// One recipient handed to a composer (the fax subsystem's destination record carries the same four
// texts).
struct TComposeDest {
    AnsiString Number;
    AnsiString Label;
    AnsiString Recipient;
    AnsiString Attention;
};

struct TNewFaxRequest {
    std::int32_t AccountID = 0;
    std::vector<std::string> Documents;  // files (UTF-8); one is the main document
    std::vector<TComposeDest> Destinations;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
    AnsiString ParentHwnd;
};

struct TNewSmsRequest {
    std::int32_t AccountID = 0;
    AnsiString Text;
    std::vector<TComposeDest> Destinations;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
};

class IMsgComposer {
public:
    virtual ~IMsgComposer() = default;
    // Modal; true when the message was handed over for sending.
    virtual bool NewFax(const TNewFaxRequest& request, QWidget* owner) = 0;
    virtual bool NewSMS(const TNewSmsRequest& request, QWidget* owner) = 0;
};

} // namespace orv::services
