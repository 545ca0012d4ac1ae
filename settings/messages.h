#pragma once

#include "base/error.h"

#include <QString>

namespace settings {

// The errors raised while reading and writing settings values, worded in one place.
base::Error conversionUnavailable(const char* from, const char* to);
base::Error noGbkCode(char32_t code);            // a character the settings file cannot hold
base::Error zeroByteInValue(qsizetype position); // counted from 1

} // namespace settings
