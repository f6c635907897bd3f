#pragma once

#include <span>

// What the map page may use of the browser engine besides drawing itself, running its script and
// fetching from the addresses its policy names. Script in the page is outside input, and the map
// needs none of these: each is refused unless the table below grants it.
enum class TPagePower
{
    ppFileChooser,     // <input type=file>: a file dialog, and the file's content for the page
    ppDownload,        // saving an answer as a file
    ppClipboardWrite,  // copy and cut, by script (execCommand, navigator.clipboard) or menu
    ppClipboardRead,   // paste, and reading the clipboard by script
    ppNewWindow,       // a window of the page's own (window.open, target=_blank)
    ppFullScreen,      // the page in full screen
    ppPointerLock,     // the mouse pointer taken by the page
    ppGeolocation,     // where the computer is
    ppCamera,          // the camera
    ppMicrophone,      // the microphone
    ppScreenCapture,   // pictures of the screen or a window
    ppNotifications,   // the desktop's notifications
    ppLocalStorage,    // storage kept between runs
    ppProtocolHandler, // the page as the handler of a kind of address
    ppFileSystem,      // the folders and files of the computer (File System Access)
    ppPlugins,         // plug-ins and the built-in PDF viewer
    ppAuthentication,  // a box asking for a user name and password of a server
};

// The powers the page is granted, one row each; everything else is refused.
std::span<const TPagePower> PagePowers();

// True when the table grants the power.
bool PageMay(TPagePower power);
