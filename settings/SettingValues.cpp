#include "settings/SettingValues.h"

#include "common/PelmorError.h"
#include "settings/SettingXml.h"

#include <QFileInfo>
#include <QList>

QStringList SettingElementNames()
{
    QStringList names;
    for (const TSettingFieldRec& field : SettingFields) {
        names.append(field.NameText());
    }
    return names;
}

std::optional<TSettingValuesRec> SettingValuesOf(const QString& text)
{
    const QList<TSettingElementRec> elements = FindSettingElements(text, SettingElementNames());
    TSettingValuesRec values;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const TSettingFieldRec& field = SettingFields.at(size_t(i));
        const TSettingElementRec& element = elements.at(i);
        if (element.Found == TElementFound::efFound) {
            values.*field.Value = element.Value;
        } else if (field.Place) {
            return std::nullopt;
        }
    }
    return values;
}

std::optional<TSettingValuesRec> ReadSettingValuesAt(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QString text;
    try {
        // Read as the writer reads it, so that both see the same elements.
        text = ReadSettingText(path).Body.Text;
    } catch (const EPelmorError&) {
        // The client's file, perhaps being written: the next read sees it again, and an update
        // reports what is wrong with it.
        return std::nullopt;
    }
    return SettingValuesOf(text);
}

std::optional<TSettingValuesRec> ReadSettingValues(TAppType appType)
{
    return ReadSettingValuesAt(GetSettingFilePath(appType));
}
