#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

void TPelmorForm::ConnectPresetHandlers() {}
void TPelmorForm::LoadCurrentPlaces() {}
void TPelmorForm::SaveCurrentPlaces() {}
void TPelmorForm::MapGotoHere(const QString& longitude, const QString& latitude)
{
    Q_UNUSED(longitude);
    Q_UNUSED(latitude);
}
void TPelmorForm::menuAddClick() {}
void TPelmorForm::MenuOverwriteClick() {}
void TPelmorForm::MenuDeleteClick() {}
void TPelmorForm::MenuEditClick() {}
void TPelmorForm::ListView1Edited(QTreeWidgetItem* item, QString& S)
{
    Q_UNUSED(item);
    Q_UNUSED(S);
}
void TPelmorForm::MenuDetailsClick() {}
