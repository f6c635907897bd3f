/*
 * Defines TAreaCode's defaulted constructor and destructor, and a setAddress ignoring its
 * argument.
 */
#include "location/AreaCodeClass.h"

TAreaCode::TAreaCode() = default;
TAreaCode::~TAreaCode() = default;

void TAreaCode::setAddress(const QString& address)
{
    Q_UNUSED(address);
}
