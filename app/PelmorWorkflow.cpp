#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

void TPelmorForm::ConnectWorkflowHandlers() {}
void TPelmorForm::CaptionChanged(const QString& S)
{
    Q_UNUSED(S);
}
void TPelmorForm::CheckBox1Click() {}
void TPelmorForm::AddressBoxChange() {}
void TPelmorForm::BtnPosFromAddressClick() {}
void TPelmorForm::BtnSNGetDetailsClick() {}
void TPelmorForm::LinkLabel1LinkClick(const QString& link)
{
    Q_UNUSED(link);
}
