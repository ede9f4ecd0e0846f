#include "FormMain.h"

#include "CurrentUser.h"
#include "FormCodaFax.h"
#include "MySqlLayer.h"

void TFrmMain::mnvcToolsCodaFaxClick()
{
    TFrmCodaFax::Env env;
    env.conn = SharedMySQLClient();
    env.userId = CurrUserIDValue();
    env.programAdmin = CurrUserIsAdmin;
    env.makePrintDialog = MakePrintDialog;
    TFrmCodaFax window(this, std::move(env));
    window.ShowModal();
}
