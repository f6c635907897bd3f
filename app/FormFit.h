#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;
class TWebBrowser;

namespace Ui {
class PelmorForm;
}

// How the designed form meets a screen: Zoom scales the whole design (geometry and font), then
// the map gives up MapShrink pixels of its width.
struct TScreenFitRec
{
    double Zoom;
    int MapShrink;
};

// The fit of a form designed at designed (its map mapWidth wide) into room (the screen's
// available area less the window's frame): grown by fontGrowth (at least 1) as a whole; where it
// does not fit, the map gives up width down to minimumMapWidth, and what is still too large is
// scaled down as a whole.
TScreenFitRec FitDesignToScreen(QSize designed, int mapWidth, double fontGrowth, QSize room, int minimumMapWidth);

// The design's geometry scaled by zoom, edges rounded, so that neighbours stay neighbours.
QRect ScaledRect(const QRect& rect, double zoom);

// How much larger the application's font is than the form's designed one (1 when it is not
// larger). Qt's own font where no desktop setting reaches it ("Sans Serif", 9 points) is no
// one's choice: it leaves the design as it is.
double DesktopFontGrowth(const QFont& application, const QFont& designed);

// The form's design fitted to this system: captions to the font, the whole to the screen the
// window is on (grown with the desktop's font, the map giving up width first), the window kept on
// its screen.
class TFormFit
{
    Q_DISABLE_COPY_MOVE(TFormFit)

public:
    // Records the design as the form holds it now: the geometry of every component, its font
    // and the list's columns, so that it can be fitted anew (another screen, another frame).
    // mapNote: the note in the middle of the map panel.
    TFormFit(QWidget& form, Ui::PelmorForm& ui, QWidget& mapNote);
    ~TFormFit();

    // The design grown with the desktop's font and fitted to the screen the window is on.
    void FitToScreen();
    void CentreOnScreen();
    // At each show: the window kept on its screen once its frame is known, and fitted anew
    // whenever it moves to another screen.
    void Shown();
    // The browser in the map panel at the form's zoom; it follows the fit from now on.
    void PlaceBrowser(TWebBrowser& browser);

private:
    void RecordDesign();
    void FitCaptionsToFont();
    void ApplyZoom(double zoom);
    // Where the browser stands in the map panel: the panel less its sunken frame.
    QRect BrowserGeometry() const;
    void ShrinkMap(int shrink);
    void KeepOnScreen();

    QWidget& FForm;
    Ui::PelmorForm& FUi;
    QWidget& FMapNote;
    QPointer<TWebBrowser> FBrowser;
    struct TDesignedRec
    {
        QPointer<QWidget> Widget;
        QRect Geometry;
    };
    QList<TDesignedRec> FDesigned;
    QList<int> FDesignedColumns;
    QFont FDesignedFont;
    QSize FDesignedSize;
    double FZoom = 1.0;
    int FMapShrink = -1; // none applied yet
    // The window manager's borders and title bar; an allowance until the window shows its own.
    QSize FFrameExtra;
    bool FWatchingScreen = false;
};
