// The detail boxes as views of the place.
#include "app/PlaceBoxes.h"

#include "ui_PelmorForm.h"

#include "app/Guarded.h"
#include "common/NumberFormat.h"
#include "common/TextRules.h"
#include "location/Place.h"

#include <algorithm>

QLineEdit* TPlaceBoxes::Box(TPlaceField field) const
{
    switch (field) {
    case TPlaceField::pfLongitude:
        return FUi.LongitudeBox;
    case TPlaceField::pfLatitude:
        return FUi.LatitudeBox;
    case TPlaceField::pfAddress:
        return FUi.AddressBox;
    case TPlaceField::pfPref:
        return FUi.PrefBox;
    case TPlaceField::pfCity:
        return FUi.CityBox;
    case TPlaceField::pfAreaName:
        return FUi.AreaNameBox;
    case TPlaceField::pfAreaCode:
        return FUi.AreaCodeBox;
    case TPlaceField::pfAmplification:
        return FUi.AmplificationBox;
    }
    return nullptr;
}

TPlaceBoxes::TPlaceBoxes(QWidget& form, Ui::PelmorForm& ui, TPlace& place)
    : FUi(ui)
    , FPlace(place)
{
    for (const TPlaceField field : AllPlaceFields) {
        QLineEdit* box = Box(field);
        FPlace.Edit(field, box->text());
        ConnectGuarded(box, &QLineEdit::textChanged, &form, [this, field, box] {
            Changed(field, box);
        });
    }
    QObject::connect(&FPlace, &TPlace::TextChanged, &form, [this](TPlaceField field, const QString& text) {
        QLineEdit* box = Box(field);
        if (box->text() != text) {
            box->setText(text);
            // A value longer than its box is read from its start (北佐久郡軽井沢町), not its end.
            box->setCursorPosition(0);
        }
    });
}

void TPlaceBoxes::Changed(TPlaceField field, QLineEdit* box)
{
    if (field == TPlaceField::pfAddress) {
        CleanAddress();
    } else if (!IsPlaceDetail(field)) {
        ToAsciiDigits(box);
    }
    FPlace.Edit(field, box->text());
}

void TPlaceBoxes::CleanAddress()
{
    QLineEdit* box = FUi.AddressBox;
    const QString text = box->text();
    const QString clean = CleanAddressText(text);
    if (clean == text) {
        return;
    }
    // Keep the caret where the user was typing, less what was trimmed in front of it.
    // Blanks trimmed in front of the text: a non-blank end keeps the trim to the front only.
    const qsizetype leading = (text + u'x').size() - TrimText(text + u'x').size();
    const int caret = int(std::clamp<qsizetype>(box->cursorPosition() - leading, 0, clean.size()));
    box->setText(clean); // changes the text, so this handler runs once more and finds it clean
    box->setCursorPosition(caret);
}

void TPlaceBoxes::ToAsciiDigits(QLineEdit* box)
{
    // Digits typed with the input method's full-width forms; the client reads ASCII digits.
    const QString text = box->text();
    const QString ascii = ToAsciiNumberText(text);
    if (ascii != text) {
        const int caret = box->cursorPosition(); // the same length: the caret stays put
        box->setText(ascii);
        box->setCursorPosition(caret);
    }
}

TPlaceBoxes::~TPlaceBoxes() = default;

void TPlaceBoxes::SetLinked(bool linked)
{
    for (const TPlaceField field : {TPlaceField::pfAddress,
                                    TPlaceField::pfAreaName,
                                    TPlaceField::pfAreaCode,
                                    TPlaceField::pfLongitude,
                                    TPlaceField::pfLatitude,
                                    TPlaceField::pfAmplification,
                                    TPlaceField::pfPref,
                                    TPlaceField::pfCity}) {
        Box(field)->setReadOnly(linked);
    }
}

void TPlaceBoxes::AllowTypedAmplification(bool allowed)
{
    FUi.AmplificationBox->setReadOnly(!allowed && FUi.CheckBox1->isChecked());
}
