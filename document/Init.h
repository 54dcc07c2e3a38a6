// Start-up of the document library.
#pragma once

void InitDocument();
