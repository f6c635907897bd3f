#pragma once

#include "settings/ClientFiles.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QWidget;
class TAreaCode;

namespace Ui {
class PelmorForm;
}

// Which Setting.xml of each edition the form works on: found at every show, chosen by the user
// when several are found or by hand from the check box's context menu (or the line shown while
// none is found), and set in use so that everything that reads or writes the client's file takes
// the same one. The edition check boxes show it: ticked when their edition has its file, their
// tooltips naming it.
class TClientFilesView
{
    Q_DISABLE_COPY_MOVE(TClientFilesView)

public:
    // filesFolder: where the user's choices are remembered. shown: runs after the check boxes
    // were shown anew (their tooltips may say more); changed: runs when another file came into use.
    TClientFilesView(QWidget& form,
                     Ui::PelmorForm& ui,
                     QString filesFolder,
                     const TAreaCode& areas,
                     std::function<void()> shown,
                     std::function<void()> changed);
    ~TClientFilesView();

    // Each edition's file found or chosen, set in use; several found and none chosen: the user
    // is asked once.
    void Resolve();
    // The check boxes and the first-run line as the files are now.
    void Show();
    // Before a write: an edition to write with several files found is asked about now. False
    // when the user did not choose.
    bool Chosen(const QList<TAppType>& editions);
    // What the check box's tooltip says of the edition's file.
    QString ToolTip(TAppType appType) const;
    // Several files of the edition were found and none is chosen: none is in use.
    bool Undecided(TAppType appType) const;
    // Neither edition has a file that could be written.
    bool NoneToWrite() const;
    // Neither edition's file was found: says where it looked, offers to choose a file.
    void ShowNotFound();
    // The files found or chosen here are no longer in use.
    void Release();

private:
    // The line on the form while neither edition's file is found, its link opening the choice.
    void MakeFirstRunLine();
    bool Has(TAppType appType) const;
    // Opens the file dialog; the file chosen is checked, remembered and used from now on.
    void Choose(TAppType appType);
    void Forget(TAppType appType);
    // Which of several files the user wants; none when the question was cancelled.
    std::optional<QString> AskWhich(TAppType appType, const QStringList& candidates) const;
    // The file is used from now on (and remembered when the user chose it).
    void Use(TAppType appType, const QString& path, bool chosen);

    QWidget& FForm;
    Ui::PelmorForm& FUi;
    const QString FFilesFolder;
    const TAreaCode& FAreas;
    const std::function<void()> FShown;
    const std::function<void()> FChanged;
    QLabel* FFirstRunLine = nullptr;
    QMenu* FFirstRunMenu = nullptr;
    TClientFileRec FClientFiles[2];
    bool FClientFilesResolved = false;
    bool FClientFileAsked[2] = {false, false};
    QMenu* FClientFileMenus[2] = {nullptr, nullptr};
};
