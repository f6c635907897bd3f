#pragma once

#include "common/TextFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One preset: nine texts, held exactly as taken from the detail fields or the file.
struct TCurrentPlaceRec
{
    QString Name;
    QString Longitude;
    QString Latitude;
    QString Address;
    QString Prefname;
    QString CityName;
    QString AreaName;
    QString AreaCode;
    QString Amplification;
};

// The in-memory INI store of CurrentPlace.ini. Reading: lines trimmed; empty lines skipped; lines
// beginning with ";" are comments; "[name]" opens a section; other lines belong to the current
// section, key and value trimmed at the first "=". Section and key names match regardless of
// letter case. Writing: the lines before the first section, then each section as its header, its
// lines and one empty line, every line ended by CR LF; a line that was not changed is written as
// it was read, comments included.
class TPlaceIni
{
public:
    // Reads the file (its encoding decided by its bytes); a missing file gives an empty store.
    // Raises EPelmorError "ファイル <path> は開けません。 <reason> " when the file is there but
    // cannot be read.
    explicit TPlaceIni(const QString& path);
    ~TPlaceIni();
    TPlaceIni(const TPlaceIni&) = default;
    TPlaceIni& operator=(const TPlaceIni&) = default;

    // A store over a file that is there but could not be read: it holds nothing and refuses to be
    // written, so the user's presets are never replaced by an empty list.
    static TPlaceIni Unreadable(const QString& path);
    bool IsUnreadable() const { return FUnreadable; }
    // Raises EPelmorError naming the file when the store is Unreadable.
    void CheckChangeable() const;

    const QString& FileName() const { return FFileName; }
    // The file was there when read, or has been written since (and not removed again).
    bool FileExists() const { return FFileExists; }

    // Replaces the content by that of the INI text lines.
    void SetStrings(const QStringList& lines);
    // The text as UpdateFile writes it, one entry per line.
    QStringList GetStrings() const;

    // Present only when the section holds at least one line that is not a comment.
    bool SectionExists(const QString& section) const;
    QStringList ReadSections() const;
    // The value of the first line with that key; defaultValue when there is none.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue = QString()) const;
    // Sets the first line with that key, or appends one; creates the section when missing.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void EraseSection(const QString& section);
    // Puts the section after all others, its lines unchanged.
    void MoveSectionToEnd(const QString& section);

    // The encoding the file was read in (code page 932 without a mark for a new file).
    TTextEncoding Encoding() const { return FEncoding; }
    bool HasBom() const { return FHasBom; }

    // Writes the store to its file at once (a failure leaves the old file whole), in the
    // encoding it was read in. Code page 932 that cannot hold a character gives way to UTF-8
    // with a byte-order mark, which the reader recognises, so no text is lost. A store whose file
    // was not there when it was read writes no file while it holds nothing, and removes the one
    // it has written since: presets added and deleted again leave no file behind. Raises
    // EPelmorError "ファイル "<path>" を作成できません。<reason>", or CheckChangeable's.
    void UpdateFile();

private:
    struct TLineRec
    {
        QString Key;
        QString Value;
        bool HasValue = false; // the line held "="
        bool Comment = false;  // a line beginning with ";"
        QString Read;          // the line as read; empty once changed
    };
    struct TSectionRec
    {
        QString Name;
        QString ReadHeader; // the header line as read
        QList<TLineRec> Lines;
    };

    const TSectionRec* findSection(const QString& section) const;
    TSectionRec* findSection(const QString& section);

    QString FFileName;
    QStringList FPreamble; // lines before the first section, as read
    QList<TSectionRec> FSections;
    TTextEncoding FEncoding = TTextEncoding::teCp932;
    bool FHasBom = false;
    bool FFileExists = false;
    bool FReadFromFile = false; // the file was there when the store was read
    bool FUnreadable = false;
    TTextFileRec FRead; // the file as read, so that unchanged lines keep their bytes
};

// Where the presets are read from at the start.
struct TPresetFileRec
{
    QString Path;        // the file to read, and to save to
    QString CopiedFrom;  // the file beside the program that was copied to Path; empty when none
    QString CopyFailure; // why that file could not be copied; Path is then that file itself
};

// The presets file in the folder the program keeps its files in (filesPath). When that has none
// and the program's own folder, if it is another one, holds one (besideProgramPath: left by an
// earlier run that kept its files there, or by whoever set the program up), that file is copied
// into the files folder, byte for byte, so that the presets are read and saved there from then
// on; the file beside the program is left as it is. A copy that cannot be written leaves the
// presets to be read where they are; a file that cannot be read is not copied (reading it then
// says why).
TPresetFileRec FindPresetFile(const QString& filesPath, const QString& besideProgramPath);

// A preset's text as the file keeps it, one line: each line break (CR LF, CR or LF) a space.
QString PresetLine(const QString& value);

// The section of the preset at position index (from 0) of the list: "CP0", "CP1", ...
QString CurrentPlaceSection(int index);

// The nine keys of a preset section in their written order.
const QStringList& CurrentPlaceKeys();

TCurrentPlaceRec ReadCurrentPlace(const TPlaceIni& ini, const QString& section);
void WriteCurrentPlace(TPlaceIni& ini, const QString& section, const TCurrentPlaceRec& place);

// Whether a section name is that of a preset: "CP" and a decimal number without leading zeros,
// in any letter case.
std::optional<int> CurrentPlaceIndex(const QString& section);

// Every preset section that is present, in order of its number, gaps or not.
QList<TCurrentPlaceRec> ReadCurrentPlaces(const TPlaceIni& ini);

// Replaces every preset section by the places as CP0, CP1, ... at the top; every other section
// follows, unchanged, in its order.
void WriteCurrentPlaces(TPlaceIni& ini, const QList<TCurrentPlaceRec>& places);
