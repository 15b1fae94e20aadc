#pragma once
// The model's colours (RGB values or system colour indices) as Qt colours.

#include <QColor>

#include "platform/forms/types.h"

namespace qtview {

QColor ToQColor(const forms::Color& color);

}  // namespace qtview
