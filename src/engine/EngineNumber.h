#pragma once

#include <QString>

// How a number is written when it goes to the engine as text: the shortest decimal that reads
// back as the same double, with ".0" on whole numbers (90 is "90.0").
QString engineNumber(double value);
