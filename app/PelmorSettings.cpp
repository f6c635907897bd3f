#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

void TPelmorForm::ConnectSettingHandlers() {}
void TPelmorForm::BtnUpdateSettingClick() {}
void TPelmorForm::UpdateSignalNowSetting(TAppType appType)
{
    Q_UNUSED(appType);
}
