#pragma once

#include "settings/ClientPlace.h"

#include <QList>
#include <QString>

class TAreaCode;
class TClientFilesView;
class TPlace;
struct TPlaceRec;

// Where the client is set now: read from each edition's Setting.xml in use (never written here),
// shown on the map as markers of their own, the place the map opens at, and the "before" of the
// question that "設定更新" asks.
class TClientPlacesView
{
    Q_DISABLE_COPY_MOVE(TClientPlacesView)

public:
    TClientPlacesView(const TAreaCode& areas, const TClientFilesView& files);
    ~TClientPlacesView();

    // Reads the places from the files in use now.
    void ReadNow();
    // Fills the empty fields of shown with the client's place (Express first), so the map opens
    // there; raises EPelmorError for a value the boxes cannot hold whole.
    void OpenAt(TPlace& shown) const;
    // The markers as the page's showClientPlaces takes them, and the script that shows them.
    QString MarkersJson() const;
    QString MarkersScript() const;
    // For each edition, its current place beside the one about to be written.
    QString Comparison(const TPlaceRec& place, const QList<TAppType>& editions) const;

private:
    const TAreaCode& FAreas;
    const TClientFilesView& FFiles;
    QList<TClientPlaceRec> FClientPlaces;
};
