/*
 * Builds a TPlaceIni from a path, which the constructor only stores.
 */
#include "settings/PresetStore.h"

TPlaceIni::TPlaceIni(const QString& path)
    : FPath(path)
{
}

TPlaceIni::~TPlaceIni() = default;
