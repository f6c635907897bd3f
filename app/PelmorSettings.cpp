#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "common/NumberFormat.h"
#include "settings/SignalNowSetting.h"

void TPelmorForm::ConnectSettingHandlers()
{
    connect(FUi->BtnUpdateSetting, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            BtnUpdateSettingClick();
        });
    });
}

void TPelmorForm::BtnUpdateSettingClick()
{
    // Express first: a failure there (a coordinate that is not a number, a missing file) leaves
    // the Professional file untouched.
    if (FUi->ExpressCheckBox->isChecked()) {
        UpdateSignalNowSetting(apExpress);
    }
    if (FUi->ProfessionalCheckBox->isChecked()) {
        UpdateSignalNowSetting(apProfessional);
    }
}

void TPelmorForm::UpdateSignalNowSetting(TAppType appType)
{
    const QString latitudeText = FUi->LatitudeBox->text();
    const QString longitudeText = FUi->LongitudeBox->text();
    if (latitudeText.isEmpty() || longitudeText.isEmpty()) {
        return;
    }
    // Both editions parse the coordinates, so a text that is not a number stops before any file.
    const long double longitude = StrToFloat(longitudeText);
    const long double latitude = StrToFloat(latitudeText);
    if (appType == apExpress) {
        WriteSettingFile(apExpress,
                         longitudeText,
                         latitudeText,
                         FUi->AreaCodeBox->text(),
                         FUi->AmplificationBox->text(),
                         FUi->PrefBox->text(),
                         FUi->CityBox->text());
        return;
    }
    const TLonLatRec tokyo = ConvertToTokyoDatum(TLonLatRec{longitude, latitude});
    WriteSettingFile(appType,
                     FloatToStr(tokyo.Longitude),
                     FloatToStr(tokyo.Latitude),
                     FUi->AreaCodeBox->text(),
                     FUi->AmplificationBox->text(),
                     FUi->PrefBox->text(),
                     FUi->CityBox->text());
}
