#pragma once

#include <QtGlobal>

class QLineEdit;
class QWidget;
class TPlace;
enum class TPlaceField;

namespace Ui {
class PelmorForm;
}

// The detail boxes are views of the place: each shows one of its texts (from its start) and
// hands it what is typed, the address cleaned and full-width digits made ASCII on the way.
class TPlaceBoxes
{
    Q_DISABLE_COPY_MOVE(TPlaceBoxes)

public:
    // The place takes the boxes' texts as they are now.
    TPlaceBoxes(QWidget& form, Ui::PelmorForm& ui, TPlace& place);
    ~TPlaceBoxes();

    // Linked to the map, the boxes are read-only: the map gives the place.
    void SetLinked(bool linked);
    // After J-SHIS gave no factor the user may type one, even linked; normal again otherwise.
    void AllowTypedAmplification(bool allowed);

private:
    QLineEdit* Box(TPlaceField field) const;
    void Changed(TPlaceField field, QLineEdit* box);
    void CleanAddress();
    void ToAsciiDigits(QLineEdit* box);

    Ui::PelmorForm& FUi;
    TPlace& FPlace;
};
