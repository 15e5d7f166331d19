#pragma once

// The shared routines of the program, in one include: running SQL, the current time and date
// presets, look-ups, settings, document numbering and the export writers. Widget routines are in
// untGlobalUI.h.
#include "untDates.h"
#include "untExport.h"
#include "untLookups.h"
#include "untMessages.h"
#include "untNumbering.h"
#include "untQuery.h"
#include "untSettings.h"
