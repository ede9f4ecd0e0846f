/*
 * Opens the fax print queue when that service is registered.
 */
#include "FormMain.h"

#include "AppServices.h"

void TFrmMain::mnvcToolsCodaFaxClick()
{
    if (auto* queue = orv::services::appServices().FaxPrintQueue)
        queue->OpenFaxPrintQueue(this);
}
